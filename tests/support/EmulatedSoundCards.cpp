/*
 * Builds emulated ALSA cards on a private PipeWire stack and lets tests plug and unplug their
 * jacks. A second private server, running PulseAudio, starts first; prepare() creates the two jack
 * devices on it and copies the card configuration into the PipeWire folder, filling in that folder
 * and the jack server's address. The PipeWire processes start only after that, and
 * waitForCardNodes() polls pactl until the cards' nodes match their active profiles. Plugging a
 * jack later is just a mute change on the PulseAudio side.
 */
#include "EmulatedSoundCards.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillmere::testsupport {

namespace {

using namespace std::chrono_literals;

// Applies to one waitUntil() call at a time, not to the whole construction.
constexpr auto startTimeout = 15s;

// Distribution library folders hold plugins under their multiarch triplet.
bool libraryInstalled(const std::string& relativePath)
{
    std::vector<std::filesystem::path> folders{"/usr/lib", "/usr/lib64"};
    std::error_code error;
    // With the error code, a missing /usr/lib gives an empty iteration instead of an exception. A
    // folder such as /usr/lib/x86_64-linux-gnu joins the list, so its alsa-lib subfolder is found
    // too.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error))
        if (entry.is_directory(error))
            folders.push_back(entry.path());
    for (const auto& folder : folders)
        if (std::filesystem::exists(folder / relativePath, error))
            return true;
    return false;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Tests the file stream, not the text stream: inserting an empty file's buffer sets the fail
    // bit of the text stream only, so an empty file gives an empty string while one that can't be
    // opened throws.
    if (!file)
        throw std::runtime_error("can't read " + path.string());
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path);
    file << text;
    if (!file)
        throw std::runtime_error("can't write " + path.string());
}

std::string replaced(std::string text, const std::string& token, const std::string& value)
{
    // The search resumes behind the inserted value, so a value that contains the token is not
    // expanded again. With token @X@ and value 12, a@X@b@X@ first becomes a12b@X@, the search goes
    // on at position 3, and the result is a12b12.
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

void waitUntil(const std::string& what, const std::function<bool()>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error(what + " did not appear in time");
        std::this_thread::sleep_for(10ms);
    }
}

// Whether the card is listed with as many sinks and sources as its active profile has.
bool cardNodesListed(const nlohmann::json& cards, const nlohmann::json& sinks, const nlohmann::json& sources,
                     const std::string& card)
{
    const auto listed = std::find_if(cards.begin(), cards.end(), [&](const auto& c) { return c.at("name") == card; });
    if (listed == cards.end())
        return false;
    const auto& profile = listed->at("profiles").at(listed->at("active_profile").template get<std::string>());
    // Nodes belong to the card through device.name. Monitors are left out because a profile's
    // source count does not include them: HiFi, with three sinks and one source, needs exactly 3
    // and 1.
    const auto count = [&](const nlohmann::json& nodes) {
        return std::count_if(nodes.begin(), nodes.end(), [&](const auto& node) {
            const auto& properties = node.at("properties");
            return properties.value("device.name", "") == card && properties.value("device.class", "") != "monitor";
        });
    };
    return count(sinks) == profile.at("sinks").template get<long>()
        && count(sources) == profile.at("sources").template get<long>();
}

constexpr const char* headphoneJackSink = "headphone_jack";
constexpr const char* hdmiJackSource = "hdmi_jack";

} // namespace

std::optional<std::string> EmulatedSoundCards::missingPart()
{
    if (!isInstalled(SoundServerKind::pipeWire))
        return "PipeWire, pipewire-pulse or WirePlumber is not installed";
    if (!isInstalled(SoundServerKind::pulseAudio))
        return "PulseAudio, whose switches stand for the jacks, is not installed";
    if (!std::filesystem::exists("/usr/share/wireplumber/main.lua.d"))
        return "the emulated cards need WirePlumber 0.4 and its Lua configuration";
    if (!libraryInstalled("spa-0.2/alsa/libspa-alsa.so"))
        return "PipeWire's ALSA plugin (libspa-alsa) is not installed";
    if (!libraryInstalled("alsa-lib/libasound_module_ctl_pulse.so"))
        return "ALSA's pulse plugin (libasound2-plugins) is not installed";
    return std::nullopt;
}

EmulatedSoundCards::EmulatedSoundCards()
    : EmulatedSoundCards(Options{})
{
}

// jacks_ is declared before server_, so it is already running when server_'s constructor calls
// prepare(), which uses jacks_ and no other member. The hook runs during that construction only,
// not on restarts.
EmulatedSoundCards::EmulatedSoundCards(Options options)
    : jacks_(SoundServerKind::pulseAudio)
    , server_(SoundServerKind::pipeWire,
              {.prepare = [this, options](const std::filesystem::path& folder) { return prepare(folder, options); }})
{
    // The server's own start-up ends once a default sink is known, which does not prove that both
    // cards have their nodes.
    waitForCardNodes();
}

// Runs before the PipeWire stack starts, in its folder.
std::vector<std::string> EmulatedSoundCards::prepare(const std::filesystem::path& folder, const Options& options)
{
    // The folder and the jack server's address go into quoted strings of ALSA's and Lua's configuration.
    for (const auto& text : {folder.string(), jacks_.serverAddress()})
        if (text.find_first_of("\"'\\\n") != std::string::npos)
            throw std::runtime_error("no emulated cards in a folder whose name has quotes or backslashes: " + text);

    // Both jacks start unplugged, before any card reads them.
    jacks_.loadSink(VirtualSink::plain(headphoneJackSink, "Headphone Jack"));
    jacks_.pactl({"load-module", "module-null-source", std::string("source_name=") + hdmiJackSource});
    setJack(Jack::headphones, false);
    setJack(Jack::hdmi2, false);

    if (options.dockProfile && options.lineInProfile)
        throw std::runtime_error("the emulated UCM card has either a Dock or a Recording profile, not both");
    // The chosen file is installed under one fixed name, emulated.conf, so a single variant is in
    // force: with dockProfile, emulated-with-dock.conf lands there. Dock.conf and Recording.conf
    // are copied in either case.
    const char* verbs = options.dockProfile ? "ucm2/emulated/emulated-with-dock.conf"
        : options.lineInProfile             ? "ucm2/emulated/emulated-with-line-in.conf"
                                            : "ucm2/emulated/emulated.conf";
    const std::filesystem::path source = QUILLMERE_EMULATED_CARDS_SOURCE;
    const struct {
        const char* from;
        std::filesystem::path to;
    } files[] = {
        {"asoundrc", "home/.asoundrc"},
        {"profile-set.conf", "cards/profile-set.conf"},
        {"ucm2/ucm.conf", "cards/ucm2/ucm.conf"},
        {verbs, "cards/ucm2/emulated/emulated.conf"},
        {"ucm2/emulated/HiFi.conf", "cards/ucm2/emulated/HiFi.conf"},
        {"ucm2/emulated/Dock.conf", "cards/ucm2/emulated/Dock.conf"},
        {"ucm2/emulated/Recording.conf", "cards/ucm2/emulated/Recording.conf"},
        {"emulated-cards.lua", "cfg/wireplumber/scripts/emulated-cards.lua"},
    };
    for (const auto& file : files) {
        auto text = replaced(readFile(source / file.from), "@FOLDER@", folder.string());
        writeFile(folder / file.to, replaced(std::move(text), "@JACK_SERVER@", jacks_.serverAddress()));
    }
    // The number sorts this after 51-private.lua, which server_ wrote to the same folder before
    // calling prepare().
    writeFile(folder / "cfg/wireplumber/main.lua.d/60-emulated-cards.lua", "load_script(\"emulated-cards.lua\")\n");
    // The profile set needs no path files; an empty folder keeps the packaged ones out.
    std::filesystem::create_directories(folder / "cards/paths");
    // server_ keeps these for restarts and adds them in serverEnvironment(); clientEnvironment()
    // does not include them.
    return {
        "ALSA_CONFIG_UCM2=" + (folder / "cards/ucm2").string(),
        "ACP_PATHS_DIR=" + (folder / "cards/paths").string(),
    };
}

// The copied configuration stays in the folder, so prepare() need not run again.
void EmulatedSoundCards::restart()
{
    server_.restart();
    waitForCardNodes();
}

void EmulatedSoundCards::waitForCardNodes() const
{
    waitUntil("the emulated cards", [&] {
        const auto list = [&](const char* kind) {
            return nlohmann::json::parse(server_.pactl({"-f", "json", "list", kind}));
        };
        // The three lists come from separate calls and may disagree while a profile changes; a
        // mismatch just leads to another round.
        const auto cards = list("cards"), sinks = list("sinks"), sources = list("sources");
        return cardNodesListed(cards, sinks, sources, profileSetCard)
            && cardNodesListed(cards, sinks, sources, ucmCard);
    });
}

void EmulatedSoundCards::plug(Jack jack)
{
    setJack(jack, true);
}

void EmulatedSoundCards::unplug(Jack jack)
{
    setJack(jack, false);
}

void EmulatedSoundCards::setJack(Jack jack, bool plugged)
{
    // Inverted: a muted device is an unplugged jack, so plug() sends 0 and unplug() sends 1.
    // Sending a state rather than a toggle lets a call be repeated without effect.
    const char* mute = plugged ? "0" : "1";
    if (jack == Jack::headphones)
        jacks_.pactl({"set-sink-mute", headphoneJackSink, mute});
    else
        jacks_.pactl({"set-source-mute", hdmiJackSource, mute});
}

} // namespace quillmere::testsupport
