/*
 * Runs a private PulseAudio or PipeWire stack in a temporary folder and drives it through
 * command-line tools. The constructor lays out the folder, calls the optional setup hook and
 * starts the server processes, waiting for one to answer before starting the next. After that,
 * queries and changes go through pactl, whose environment points at the private socket, and the
 * answers are parsed from JSON or plain text. Effects that show up late are polled with
 * waitUntil(), which also gives up when a server process has ended. Streams are separate player
 * processes owned by the caller, handed over once the server lists them.
 */
#include "PrivateSoundServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quillmere::testsupport {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The limit for one waitUntil() call; startPipeWire() makes four of them, each with its own 15
// seconds.
constexpr auto startTimeout = 15s;

std::filesystem::path makeTemporaryDirectory()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place and creates the folder
    // for its owner only, so pattern holds the real name afterwards, for example
    // /tmp/quillmere-sound-a1B2c3.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmere-sound-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("can't create a temporary folder");
    return pattern;
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path);
    file << text;
    if (!file)
        throw std::runtime_error("can't write " + path.string());
}

// Values reach the server inside quotes: keep them free of quoting characters.
const std::string& checkedValue(const std::string& value)
{
    // Throws before any command is sent. The reference returned is the argument itself, so a call
    // can stand inside a string expression.
    if (value.find_first_of("'\"\\\n") != std::string::npos)
        throw std::invalid_argument("quotes and backslashes are not allowed here: " + value);
    return value;
}

// Children get exactly the environment they are given, so PATH has to be passed on by hand; the
// fallback covers a test process that has none.
std::string pathVariable()
{
    const char* path = std::getenv("PATH");
    return std::string("PATH=") + (path ? path : "/usr/local/bin:/usr/bin:/bin");
}

} // namespace

const char* name(SoundServerKind kind)
{
    return kind == SoundServerKind::pulseAudio ? "PulseAudio" : "PipeWire";
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SoundServerKind for parameterised tests to print the server's name.
void PrintTo(SoundServerKind kind, std::ostream* stream)
{
    *stream << name(kind);
}

// Only looks for the programs in PATH and starts nothing. The pactl and pacat clients are needed
// for both kinds, since the PipeWire stack is also driven over the PulseAudio protocol.
bool isInstalled(SoundServerKind kind)
{
    std::vector<std::string> programs{"pactl", "pacat"};
    if (kind == SoundServerKind::pulseAudio)
        programs.push_back("pulseaudio");
    else
        programs.insert(programs.end(),
                        {"dbus-daemon", "pipewire", "pipewire-pulse", "wireplumber", "pw-cli", "pw-metadata"});
    for (const auto& program : programs)
        if (findProgram(program).empty())
            return false;
    return true;
}

// These factories only describe a device: loadSink() passes the properties to a null sink, so the
// result looks like USB hardware to a client that reads them but plays into nothing.
VirtualSink VirtualSink::usbHeadset(std::string name, std::string description)
{
    return {std::move(name),
            std::move(description),
            {{"device.bus", "usb"}, {"device.api", "alsa"}, {"device.form_factor", "headset"}}};
}

VirtualSink VirtualSink::bluetoothHeadphones(std::string name, std::string description)
{
    return {std::move(name),
            std::move(description),
            {{"device.bus", "bluetooth"}, {"device.api", "bluez5"}, {"device.form_factor", "headphone"}}};
}

VirtualSink VirtualSink::hdmiDisplay(std::string name, std::string description)
{
    return {std::move(name),
            std::move(description),
            {{"device.bus", "pci"}, {"device.api", "alsa"}, {"device.profile.name", "hdmi-stereo"}}};
}

VirtualSink VirtualSink::builtInSpeakers(std::string name, std::string description)
{
    return {std::move(name),
            std::move(description),
            {{"device.bus", "pci"},
             {"device.api", "alsa"},
             {"device.form_factor", "internal"},
             {"device.profile.name", "analog-stereo"}}};
}

// Carries no hardware properties, for a sink that tells a client nothing beyond its name and
// description.
VirtualSink VirtualSink::plain(std::string name, std::string description)
{
    return {std::move(name), std::move(description), {}};
}

// Vendor and product are fixed, so two microphones made here look like the same model and differ
// by the serial the caller gives.
VirtualSource VirtualSource::usbHeadsetMicrophone(std::string name, std::string description, std::string serial)
{
    return {std::move(name),
            std::move(description),
            {{"device.bus", "usb"},
             {"device.api", "alsa"},
             {"device.form_factor", "headset"},
             {"device.vendor.id", "0x046d"},
             {"device.product.id", "0x0a44"},
             {"device.serial", std::move(serial)}}};
}

// The serial is fixed here: two webcams differ only by name and description.
VirtualSource VirtualSource::webcamMicrophone(std::string name, std::string description)
{
    return {std::move(name),
            std::move(description),
            {{"device.bus", "usb"},
             {"device.api", "alsa"},
             {"device.form_factor", "webcam"},
             {"device.vendor.id", "0x046d"},
             {"device.product.id", "0x085e"},
             {"device.serial", "CAM-0001"}}};
}

// The address goes in under two keys, so a client can find it by either one.
VirtualSource VirtualSource::bluetoothHeadset(std::string name, std::string description, std::string address)
{
    return {std::move(name),
            std::move(description),
            {{"device.bus", "bluetooth"},
             {"device.api", "bluez5"},
             {"device.form_factor", "headset"},
             {"api.bluez5.address", address},
             {"device.string", address}}};
}

VirtualSource VirtualSource::plain(std::string name, std::string description)
{
    return {std::move(name), std::move(description), {}};
}

// The order matters: folders and base configuration first, then the setup hook, which may add
// files and environment entries, and only then the processes that read them.
PrivateSoundServer::PrivateSoundServer(SoundServerKind kind, const ServerSetup& setup)
    : kind_(kind)
    , directory_(makeTemporaryDirectory())
{
    for (const char* folder : {"run", "state", "cfg", "home"}) {
        std::filesystem::create_directories(directory_ / folder);
        // Set explicitly because create_directories() follows the umask, while the XDG rules want
        // a runtime folder that only its owner can enter.
        chmod((directory_ / folder).c_str(), 0700);
    }
    // Without this, a client that finds the private server down, as after kill(), could start a
    // PulseAudio of its own.
    writeFile(directory_ / "client.conf", "autospawn = no\n");
    // For PulseAudio this is the socket startPulseAudio() asks for by name; pipewire-pulse picks
    // its own, pulse/native below XDG_RUNTIME_DIR.
    serverAddress_ = kind_ == SoundServerKind::pulseAudio
        ? "unix:" + (directory_ / "native").string()
        : "unix:" + (directory_ / "run" / "pulse" / "native").string();
    if (kind_ == SoundServerKind::pipeWire) {
        // Only the tests' virtual devices, never the machine's own cards: these run after
        // the packaged settings and before the monitors are enabled.
        writeFile(directory_ / "cfg/wireplumber/main.lua.d/51-private.lua",
                  "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n");
        writeFile(directory_ / "cfg/wireplumber/bluetooth.lua.d/51-private.lua", "bluez_monitor.enabled = false\n");
    }
    // A constructor that throws gets no destructor call, so processes already started and the
    // folder have to be cleared away here before the exception goes on.
    try {
        // The hook may be empty. Its result is stored because serverEnvironment() needs it again
        // at every later start.
        if (setup.prepare)
            setupEnvironment_ = setup.prepare(directory_);
        start();
    } catch (...) {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }
}

// Processes go first, so that no server is still writing into the folder while it is removed. The
// error code keeps a failed removal from throwing out of the destructor.
PrivateSoundServer::~PrivateSoundServer()
{
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// A complete environment rather than additions to the caller's, so the user's own sound settings
// don't reach the tools. PULSE_SERVER leads pactl and pacat to the private server, XDG_RUNTIME_DIR
// does so for PipeWire's own tools, and LC_ALL=C keeps messages untranslated.
std::vector<std::string> PrivateSoundServer::clientEnvironment() const
{
    return {
        pathVariable(),
        "HOME=" + (directory_ / "home").string(),
        "XDG_CONFIG_HOME=" + (directory_ / "cfg").string(),
        "XDG_STATE_HOME=" + (directory_ / "state").string(),
        "XDG_RUNTIME_DIR=" + (directory_ / "run").string(),
        "PULSE_CLIENTCONFIG=" + (directory_ / "client.conf").string(),
        "PULSE_SERVER=" + serverAddress_,
        "LC_ALL=C",
    };
}

// Builds on the client environment, so servers and clients agree on folders and address. The setup
// hook's entries follow, and PulseAudio is also told to keep its state and runtime files in the
// private folder.
std::vector<std::string> PrivateSoundServer::serverEnvironment() const
{
    auto environment = clientEnvironment();
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (directory_ / "run" / "bus").string());
    environment.insert(environment.end(), setupEnvironment_.begin(), setupEnvironment_.end());
    if (kind_ == SoundServerKind::pulseAudio) {
        environment.push_back("PULSE_STATE_PATH=" + (directory_ / "state").string());
        environment.push_back("PULSE_RUNTIME_PATH=" + (directory_ / "run").string());
    }
    return environment;
}

// ready runs before the other checks, so it is called at least once and a success counts even at
// the deadline. An exception from ready passes straight through, which record(), play() and
// playNative() use to report a player that has ended.
void PrivateSoundServer::waitUntil(const std::string& what, const std::function<bool()>& ready)
{
    const auto deadline = Clock::now() + startTimeout;
    while (!ready()) {
        // A dead server can't answer any more, so this fails at once instead of using up the
        // timeout. During start-up it covers the processes started so far.
        for (auto& process : processes_)
            if (!process->isRunning())
                throw std::runtime_error(what + ": a server process ended; see " + directory_.string());
        if (Clock::now() >= deadline)
            throw std::runtime_error(what + " did not answer in time");
        std::this_thread::sleep_for(10ms);
    }
}

void PrivateSoundServer::start()
{
    // The list, not the processes' health, decides: after stop() or kill() it is empty and a start
    // goes ahead, but with entries still in it, even of exited processes, nothing happens.
    if (!processes_.empty())
        return;
    if (kind_ == SoundServerKind::pulseAudio)
        startPulseAudio();
    else
        startPipeWire();
}

void PrivateSoundServer::startPulseAudio()
{
    const auto socket = (directory_ / "native").string();
    // -n skips the default script, so only the modules named here are loaded. The server stays in
    // the foreground, where ChildProcess can watch it, and does not exit when idle. Anonymous
    // access spares clients the cookie, the cli socket is the one serverCommand() connects to, and
    // the restore modules keep their data in the state folder, which outlasts a restart.
    processes_.push_back(std::make_unique<ChildProcess>(
        "pulseaudio",
        std::vector<std::string>{"-n",
                                 "--daemonize=no",
                                 "--exit-idle-time=-1",
                                 "--use-pid-file=no",
                                 "--log-target=file:" + (directory_ / "pulseaudio.log").string(),
                                 "-L",
                                 "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                 "-L",
                                 "module-cli-protocol-unix socket=" + (directory_ / "cli").string(),
                                 "-L",
                                 "module-device-restore",
                                 "-L",
                                 "module-stream-restore",
                                 "-L",
                                 "module-default-device-restore",
                                 "-L",
                                 "module-always-sink",
                                 "-L",
                                 "module-intended-roles",
                                 "-L",
                                 "module-position-event-sounds"},
        serverEnvironment(), directory_ / "pulseaudio.out"));
    // The process exists before its socket does; a successful pactl info shows that the server
    // accepts clients.
    waitUntil("PulseAudio", [&] { return runCommand("pactl", {"info"}, clientEnvironment(), 5s).exitStatus == 0; });
}

// Starts the four processes in order of dependence: the bus, PipeWire itself, then pipewire-pulse
// and WirePlumber, which are both clients of PipeWire. stop() relies on this order and walks it
// backwards.
void PrivateSoundServer::startPipeWire()
{
    const auto environment = serverEnvironment();
    const auto run = [&](const std::string& program, const std::vector<std::string>& args) {
        return runCommand(program, args, environment, 5s);
    };
    processes_.push_back(std::make_unique<ChildProcess>(
        "dbus-daemon",
        std::vector<std::string>{"--session", "--address=unix:path=" + (directory_ / "run" / "bus").string(),
                                 "--nofork", "--nopidfile"},
        environment, directory_ / "dbus.log"));
    // No client is run for the bus: its socket file appearing is taken as the sign that it
    // listens.
    waitUntil("D-Bus", [&] { return std::filesystem::exists(directory_ / "run" / "bus"); });

    processes_.push_back(std::make_unique<ChildProcess>("pipewire", std::vector<std::string>{}, environment,
                                                        directory_ / "pipewire.log"));
    // Object 0 is PipeWire's core, present as soon as the daemon answers.
    waitUntil("PipeWire", [&] { return run("pw-cli", {"info", "0"}).exitStatus == 0; });

    processes_.push_back(std::make_unique<ChildProcess>("pipewire-pulse", std::vector<std::string>{}, environment,
                                                        directory_ / "pipewire-pulse.log"));
    waitUntil("pipewire-pulse", [&] { return run("pactl", {"info"}).exitStatus == 0; });

    processes_.push_back(std::make_unique<ChildProcess>("wireplumber", std::vector<std::string>{}, environment,
                                                        directory_ / "wireplumber.log"));
    // Exit status alone is not enough, since the query can succeed before a default is chosen. The
    // key default.audio.sink names the sink in force; default.configured.audio.sink, the user's
    // wish, does not contain this text and so does not end the wait.
    waitUntil("WirePlumber", [&] {
        const auto result = run("pw-metadata", {"-n", "default"});
        return result.exitStatus == 0 && result.output.find("default.audio.sink") != std::string::npos;
    });
}

// An entry is removed only after its process has been stopped. With an empty list nothing happens,
// so the destructor can follow kill() or an earlier stop().
void PrivateSoundServer::stop()
{
    // Reverse order: the session manager first, the bus last.
    while (!processes_.empty()) {
        processes_.back()->stop();
        processes_.pop_back();
    }
}

// Gives no process time to save or say goodbye, as in a crash. The folder stays, and clearing the
// list lets a later start() bring the server back at the same address.
void PrivateSoundServer::kill()
{
    for (auto& process : processes_)
        process->kill();
    processes_.clear();
}

// The folder and the state saved in it carry over, but modules loaded through pactl do not: sinks
// from loadSink() are gone and their module numbers no longer hold.
void PrivateSoundServer::restart()
{
    stop();
    start();
}

// True only when there is at least one process and none has exited, so a stopped or killed server
// gives false, as does a stack with one dead member.
bool PrivateSoundServer::isRunning() const
{
    for (auto& process : processes_)
        if (!process->isRunning())
            return false;
    return !processes_.empty();
}

// The sockets stay open but nobody answers: a pactl() call made now hangs until runCommand() ends
// it after 10 seconds, and then throws.
void PrivateSoundServer::suspend()
{
    for (auto& process : processes_)
        process->suspend();
}

void PrivateSoundServer::resume()
{
    for (auto& process : processes_)
        process->resume();
}

std::string PrivateSoundServer::pactl(const std::vector<std::string>& args) const
{
    const auto result = runCommand("pactl", args, clientEnvironment());
    // Covers timeouts and signals too, which runCommand() reports as -1. The command is joined
    // with spaces for the message only; the arguments were passed separately, without a shell.
    if (result.exitStatus != 0) {
        std::string command = "pactl";
        for (const auto& arg : args)
            command += " " + arg;
        throw std::runtime_error(command + " failed: " + result.errors);
    }
    return result.output;
}

// Creates a null sink dressed up with the given properties and returns its module number, the one
// unloadModule() takes; it is not the sink's index.
std::uint32_t PrivateSoundServer::loadSink(const VirtualSink& sink)
{
    std::string properties = "device.description=\"" + checkedValue(sink.description) + "\"";
    // Two levels of quotes are nested: a value sits in double quotes, the whole list in single
    // quotes. A description Desk with device.bus usb gives
    // sink_properties='device.description="Desk" device.bus="usb"', which is why checkedValue()
    // refuses both kinds.
    for (const auto& [key, value] : sink.properties)
        properties += " " + checkedValue(key) + "=\"" + checkedValue(value) + "\"";
    const auto output = pactl({"load-module", "module-null-sink", "sink_name=" + checkedValue(sink.name),
                               "channels=" + std::to_string(sink.channels), "sink_properties='" + properties + "'"});
    // pactl prints the module number and a newline; stoul stops at the newline, so 23 followed by
    // a line break gives 23.
    const auto module = static_cast<std::uint32_t>(std::stoul(output));
    // PipeWire creates the node a moment after the module answers.
    waitUntil("sink " + sink.name, [&] { return sinkIndex(sink.name).has_value(); });
    return module;
}

// Takes the number returned by loadSink() or loadSource(). It does not poll for the device to
// disappear, so a test that depends on that has to wait for it.
void PrivateSoundServer::unloadModule(std::uint32_t module)
{
    pactl({"unload-module", std::to_string(module)});
}

// Absent means that no sink of this name is listed at the moment, which is how loadSink() tells
// that it must keep waiting. The index is the server's own and changes when the sink is loaded
// anew.
std::optional<std::uint32_t> PrivateSoundServer::sinkIndex(const std::string& sinkName) const
{
    for (const auto& sink : nlohmann::json::parse(pactl({"-f", "json", "list", "sinks"})))
        if (sink.at("name").get<std::string>() == sinkName)
            return sink.at("index").get<std::uint32_t>();
    return std::nullopt;
}

// With no sink loaded, PulseAudio still lists one, supplied by module-always-sink.
std::vector<std::string> PrivateSoundServer::sinkNames() const
{
    std::vector<std::string> names;
    for (const auto& sink : nlohmann::json::parse(pactl({"-f", "json", "list", "sinks"})))
        names.push_back(sink.at("name").get<std::string>());
    return names;
}

std::string PrivateSoundServer::defaultSinkName() const
{
    auto name = pactl({"get-default-sink"});
    // pactl ends its answer with a newline, which would spoil a comparison with a plain sink name.
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    return name;
}

void PrivateSoundServer::setDefaultSink(const std::string& sinkName)
{
    pactl({"set-default-sink", sinkName});
}

// The two servers need different routes to the same result. For PipeWire all properties go in when
// the module is loaded; for PulseAudio the source is created first and must be listed before its
// properties can be updated by name.
std::uint32_t PrivateSoundServer::loadSource(const VirtualSource& source)
{
    std::string properties = "device.description=\"" + checkedValue(source.description) + "\"";
    for (const auto& [key, value] : source.properties)
        properties += " " + checkedValue(key) + "=\"" + checkedValue(value) + "\"";
    const auto channels = "channels=" + std::to_string(source.channels);
    if (kind_ == SoundServerKind::pipeWire) {
        // pipewire-pulse has no null source: its null sink of a source's class is one.
        const auto output = pactl({"load-module", "module-null-sink", "sink_name=" + checkedValue(source.name),
                                   channels, "sink_properties='media.class=Audio/Source/Virtual " + properties + "'"});
        waitUntil("source " + source.name, [&] { return sourceIndex(source.name).has_value(); });
        return static_cast<std::uint32_t>(std::stoul(output));
    }
    // PulseAudio's null source takes a description only: the rest comes through its command line.
    const auto output = pactl({"load-module", "module-null-source", "source_name=" + checkedValue(source.name),
                               channels, "description=\"" + checkedValue(source.description) + "\""});
    waitUntil("source " + source.name, [&] { return sourceIndex(source.name).has_value(); });
    // A plain source is finished already, since its description was set on loading. The name and
    // all values went through checkedValue() above, so they can't break the command line apart.
    if (!source.properties.empty())
        serverCommand("update-source-proplist " + source.name + " " + properties);
    return static_cast<std::uint32_t>(std::stoul(output));
}

// Talks to the cli socket that only startPulseAudio() opens, so it works for PulseAudio alone. It
// sends one line, reads the answer to its end and judges success by the text.
void PrivateSoundServer::serverCommand(const std::string& command) const
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        throw std::runtime_error("can't open a socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (directory_ / "cli").string();
    // The path has to fit into sun_path, 108 bytes on Linux, including the terminating zero.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    std::string answer;
    // sent collects the outcome of each step: after the first failure the later steps and the
    // reading are skipped, yet control still reaches the close below.
    bool sent = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const auto line = command + "\n";
    sent = sent && ::write(socket, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // Closing our side ends the session once the command ran ("exit" would end the server).
    sent = sent && ::shutdown(socket, SHUT_WR) == 0;
    char buffer[512];
    // Reads until the server closes its side, as the answer has no length or end mark.
    for (ssize_t got; sent && (got = ::read(socket, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(socket);
    // The command line protocol returns no status, so a failure is recognised by its wording. This
    // suits commands that print nothing on success; one whose normal output contains these words
    // would count as failed.
    if (!sent || answer.find("No ") != std::string::npos || answer.find("fail") != std::string::npos)
        throw std::runtime_error(command + " failed: " + answer);
}

// Monitors are sources too, so the name of a sink followed by .monitor can be looked up here as
// well.
std::optional<std::uint32_t> PrivateSoundServer::sourceIndex(const std::string& sourceName) const
{
    for (const auto& source : nlohmann::json::parse(pactl({"-f", "json", "list", "sources"})))
        if (source.at("name").get<std::string>() == sourceName)
            return source.at("index").get<std::uint32_t>();
    return std::nullopt;
}

std::string PrivateSoundServer::defaultSourceName() const
{
    auto name = pactl({"get-default-source"});
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    return name;
}

void PrivateSoundServer::setDefaultSource(const std::string& sourceName)
{
    pactl({"set-default-source", sourceName});
}

// Captures into /dev/null until stopped. Without a source, no device is named and the server
// chooses one.
std::unique_ptr<TestStream> PrivateSoundServer::record(const std::optional<std::string>& source,
                                                       const std::string& applicationName)
{
    std::vector<std::string> args{"--record",
                                  "--raw",
                                  "--format=s16le",
                                  "--rate=48000",
                                  "--channels=1",
                                  "--client-name=" + applicationName,
                                  "--stream-name=" + applicationName + " stream"};
    if (source)
        args.push_back("--device=" + *source);
    args.push_back("/dev/null");
    auto environment = clientEnvironment();
    // libpulse turns PULSE_PROP_ variables into client properties; recordingSource() finds the
    // stream by this name.
    environment.push_back("PULSE_PROP_application.name=" + applicationName);
    auto stream = std::unique_ptr<TestStream>(
        new TestStream(std::make_unique<ChildProcess>("pacat", args, environment, directory_ / "parec.log")));
    waitUntil("recording of " + applicationName, [&] {
        // The player is not among processes_, so waitUntil() would not notice its end; without
        // this check a failed pacat would cost the full timeout.
        if (!stream->isRunning())
            throw std::runtime_error("pacat --record ended; see " + (directory_ / "parec.log").string());
        return !recordingSource(applicationName).empty();
    });
    return stream;
}

// A recording refers to its source by index, so the source names are collected first and the index
// is looked up among them. The first stream with the application's name decides.
std::string PrivateSoundServer::recordingSource(const std::string& applicationName) const
{
    std::map<std::uint32_t, std::string> sourceNames;
    for (const auto& source : nlohmann::json::parse(pactl({"-f", "json", "list", "sources"})))
        sourceNames[source.at("index").get<std::uint32_t>()] = source.at("name").get<std::string>();
    for (const auto& output : nlohmann::json::parse(pactl({"-f", "json", "list", "source-outputs"}))) {
        const auto& properties = output.at("properties");
        if (properties.contains("application.name")
            && properties.at("application.name").get<std::string>() == applicationName) {
            const auto source = sourceNames.find(output.at("source").get<std::uint32_t>());
            // Empty when the source is not in the list read just before, for example because it
            // came or went between the two calls. Callers can't tell this from having no stream,
            // and record() waits through both.
            return source == sourceNames.end() ? std::string() : source->second;
        }
    }
    return {};
}

// Joins two lists in the same way as recordingSource(). The result has one entry per application
// name, so of several streams with one name the last listed remains; streams without a name are
// left out.
std::map<std::string, std::string> PrivateSoundServer::streamSinks() const
{
    std::map<std::uint32_t, std::string> sinkNamesByIndex;
    for (const auto& sink : nlohmann::json::parse(pactl({"-f", "json", "list", "sinks"})))
        sinkNamesByIndex[sink.at("index").get<std::uint32_t>()] = sink.at("name").get<std::string>();
    std::map<std::string, std::string> result;
    for (const auto& input : nlohmann::json::parse(pactl({"-f", "json", "list", "sink-inputs"}))) {
        const auto& properties = input.at("properties");
        if (!properties.contains("application.name"))
            continue;
        // A stream whose sink is not found is still reported, with an empty name, so play() sees
        // it as present.
        const auto sink = sinkNamesByIndex.find(input.at("sink").get<std::uint32_t>());
        result[properties.at("application.name").get<std::string>()] =
            sink != sinkNamesByIndex.end() ? sink->second : std::string();
    }
    return result;
}

// With several streams of one name this returns the first listed, whereas streamSinks() keeps the
// last.
std::optional<std::uint32_t> PrivateSoundServer::streamIndex(const std::string& applicationName) const
{
    for (const auto& input : nlohmann::json::parse(pactl({"-f", "json", "list", "sink-inputs"}))) {
        const auto& properties = input.at("properties");
        if (properties.contains("application.name")
            && properties.at("application.name").get<std::string>() == applicationName)
            return input.at("index").get<std::uint32_t>();
    }
    return std::nullopt;
}

// The index is looked up anew at each call, because it belongs to one stream and not to the
// application. The move is requested but not awaited; streamSinks() shows where the stream ends
// up.
void PrivateSoundServer::moveStream(const std::string& applicationName, const std::string& sinkName)
{
    const auto index = streamIndex(applicationName);
    if (!index)
        throw std::runtime_error("no stream of " + applicationName);
    pactl({"move-sink-input", std::to_string(*index), sinkName});
}

// Plays /dev/zero, which never ends, so the stream lasts until its process is stopped. Without a
// sink the server decides where it goes.
std::unique_ptr<TestStream> PrivateSoundServer::play(const TestStreamOptions& options)
{
    std::vector<std::string> args{"--playback",
                                  "--raw",
                                  "--format=s16le",
                                  "--rate=48000",
                                  "--channels=2",
                                  "--client-name=" + options.applicationName,
                                  "--stream-name=" + options.applicationName + " stream"};
    if (options.sink)
        args.push_back("--device=" + *options.sink);
    if (options.mediaRole)
        args.push_back("--property=media.role=" + *options.mediaRole);
    // Stream properties are passed as arguments and client properties through the environment
    // below, so a test can set the two apart.
    for (const auto& [key, value] : options.streamProperties)
        args.push_back("--property=" + key + "=" + value);
    args.push_back("/dev/zero");

    auto environment = clientEnvironment();
    environment.push_back("PULSE_PROP_application.name=" + options.applicationName);
    for (const auto& [key, value] : options.clientProperties)
        environment.push_back("PULSE_PROP_" + key + "=" + value);

    auto stream = std::unique_ptr<TestStream>(
        new TestStream(std::make_unique<ChildProcess>("pacat", args, environment, directory_ / "pacat.log")));
    waitUntil("stream of " + options.applicationName, [&] {
        if (!stream->isRunning())
            throw std::runtime_error("pacat ended; see " + (directory_ / "pacat.log").string());
        return streamSinks().count(options.applicationName) > 0;
    });
    return stream;
}

// A WAV file of silence, 16-bit stereo at 48 kHz, written once per server folder.
std::filesystem::path PrivateSoundServer::silenceFile()
{
    const auto path = directory_ / "silence.wav";
    // The file is reused by later streams, so it must keep the same content for the life of the
    // folder.
    if (std::filesystem::exists(path))
        return path;
    constexpr std::uint32_t rate = 48000, channels = 2, bytesPerSample = 2, seconds = 60;
    // 48000 * 2 * 2 * 60 = 11,520,000 bytes, well within the 32 bits a WAV size field has.
    constexpr std::uint32_t dataSize = rate * channels * bytesPerSample * seconds;
    std::ofstream out(path, std::ios::binary);
    // WAV numbers are little-endian, so the lowest byte goes out first whatever the machine's own
    // order: 48000, or 0xBB80, in 4 bytes becomes 80 BB 00 00.
    const auto word = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    out << "RIFF";
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for
    // the data header, 36 in all, plus the samples, making 11,520,036.
    word(36 + dataSize, 4);
    out << "WAVEfmt ";
    // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    word(16, 4);
    word(1, 2); // PCM
    word(channels, 2);
    word(rate, 4);
    // Bytes per second, 192,000; the next field is the size of one stereo frame, 4 bytes.
    word(rate * channels * bytesPerSample, 4);
    word(channels * bytesPerSample, 2);
    word(8 * bytesPerSample, 2);
    out << "data";
    word(dataSize, 4);
    const std::vector<char> zeros(1 << 16, 0);
    // Writes blocks of 65,536 bytes and cuts the last one short: 175 full blocks make 11,468,800
    // bytes and the final one adds 51,200.
    for (std::uint32_t written = 0; written < dataSize; written += zeros.size())
        out.write(zeros.data(), std::min<std::uint32_t>(zeros.size(), dataSize - written));
    return path;
}

// Plays through PipeWire's own protocol instead of pipewire-pulse, so it needs the PipeWire kind.
// The file holds 60 seconds of silence, so unlike a stream from play() this one ends by itself.
std::unique_ptr<TestStream> PrivateSoundServer::playNative(const TestStreamOptions& options)
{
    // pw-cat takes properties as one object in PipeWire's relaxed JSON, for example {
    // application.name = "Player" media.role = "Music" }, with no commas needed.
    std::string properties = "{ application.name = \"" + options.applicationName + "\"";
    if (options.mediaRole)
        properties += " media.role = \"" + *options.mediaRole + "\"";
    for (const auto& [key, value] : options.streamProperties)
        properties += " " + key + " = \"" + value + "\"";
    properties += " }";
    std::vector<std::string> args{"--playback", "-P", properties};
    if (options.sink)
        args.push_back("--target=" + *options.sink);
    args.push_back(silenceFile().string());

    auto stream = std::unique_ptr<TestStream>(
        new TestStream(std::make_unique<ChildProcess>("pw-cat", args, clientEnvironment(), directory_ / "pw-cat.log")));
    waitUntil("native stream of " + options.applicationName, [&] {
        if (!stream->isRunning())
            throw std::runtime_error("pw-cat ended; see " + (directory_ / "pw-cat.log").string());
        // pipewire-pulse lists native streams among its sink inputs, so the check used by play()
        // works here too.
        return streamSinks().count(options.applicationName) > 0;
    });
    return stream;
}

} // namespace quillmere::testsupport
