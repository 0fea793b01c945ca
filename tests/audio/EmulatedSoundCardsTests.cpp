/*
 * Checks emulated sound cards against a running sound server: one card whose profiles come without
 * ports, and one with ports that jacks make available. A test builds its cards with start(),
 * changes them through pactl or by plugging and unplugging jacks, and reads the outcome from
 * pactl's JSON listings. WirePlumber reacts in its own time, so such outcomes are polled with
 * eventually(), and the unpolled checks after a poll count on the state it waited for. The
 * fixture's cards pointer is null until start(), so every helper that asks the server has to come
 * after it.
 */
#include "EmulatedSoundCards.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Cards = EmulatedSoundCards;
using nlohmann::json;

namespace {

class EmulatedSoundCardsTest : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so no test gets as far as
    // start() when a part is missing.
    void SetUp() override
    {
        if (const auto missing = Cards::missingPart())
            GTEST_SKIP() << "no emulated sound cards: " << *missing;
    }

    void start(Cards::Options options = Cards::Options{}) { cards = std::make_unique<Cards>(options); }

    PrivateSoundServer& server() { return cards->server(); }

    // Runs pactl again on each call, so a result is a snapshot and a condition that polls has to
    // call this anew.
    json list(const std::string& kind) { return json::parse(server().pactl({"-f", "json", "list", kind})); }

    // Gives JSON null when no object has the name. Tests check is_null() for presence; calling
    // at() on that null throws, so a caller that goes straight on to at() needs the object to
    // exist.
    json find(const std::string& kind, const std::string& name)
    {
        for (auto& object : list(kind))
            if (object.at("name") == name)
                return object;
        return nullptr;
    }

    // A missing sink gives an empty string, so a polled comparison just stays false while the sink
    // is away. A sink that is present must have an active port, or the conversion to a string
    // throws.
    std::string activePort(const std::string& sink)
    {
        const auto found = find("sinks", sink);
        return found.is_null() ? std::string() : found.at("active_port").get<std::string>();
    }

    std::string portAvailability(const std::string& port)
    {
        return find("cards", Cards::ucmCard).at("ports").at(port).at("availability").get<std::string>();
    }

    std::string activeProfile(const std::string& card)
    {
        return find("cards", card).at("active_profile").get<std::string>();
    }

    // The condition is tried before the clock is read, so one that already holds returns without
    // sleeping, and a last try follows the last sleep even if the deadline passed during it. Time
    // spent inside the condition counts towards the five seconds but isn't cut short.
    static bool eventually(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // googletest makes a new fixture for each test, so the cards and their server last for one
    // test and no plugged jack or chosen profile carries over.
    std::unique_ptr<Cards> cards;
};

// A set drops the listing's order, so comparing it with an expected set fails on a missing or an
// extra key but not on a different order.
std::set<std::string> keys(const json& object)
{
    std::set<std::string> names;
    for (const auto& [key, value] : object.items())
        names.insert(key);
    return names;
}

} // namespace

TEST_F(EmulatedSoundCardsTest, ListsTheProfileSetCardsProfilesWithoutPorts)
{
    start();
    const auto card = find("cards", Cards::profileSetCard);
    ASSERT_FALSE(card.is_null());
    EXPECT_EQ(card.at("active_profile"), Cards::analogDuplexProfile);
    EXPECT_EQ(keys(card.at("profiles")),
              (std::set<std::string>{"off", "pro-audio", "input:analog-stereo", "output:analog-stereo",
                                     Cards::analogDuplexProfile, Cards::hdmiProfile, Cards::hdmiDuplexProfile,
                                     Cards::hdmi2Profile, Cards::hdmi2DuplexProfile}));
    // Refers into card, so card must stay alive for as long as this is used.
    const auto& hdmi2 = card.at("profiles").at(Cards::hdmi2DuplexProfile);
    EXPECT_EQ(hdmi2.at("description"), "Digital Stereo (HDMI 2) Output + Analog Stereo Input");
    EXPECT_EQ(hdmi2.at("sinks"), 1);
    EXPECT_EQ(hdmi2.at("sources"), 1);
    EXPECT_TRUE(hdmi2.at("available").get<bool>());
    EXPECT_TRUE(card.at("ports").empty()) << "null PCMs have no mixer, so no ports";
    EXPECT_EQ(card.at("properties").at("device.bus"), "pci");
    EXPECT_EQ(card.at("properties").at("api.alsa.card.name"), "HDA Intel PCH");
    EXPECT_EQ(find("sinks", Cards::analogSink).at("properties").at("device.profile.name"), "analog-stereo");
}

TEST_F(EmulatedSoundCardsTest, ListsTheUCMCardsPortsWithTheirJacksUnplugged)
{
    start();
    const auto card = find("cards", Cards::ucmCard);
    ASSERT_FALSE(card.is_null());
    EXPECT_EQ(card.at("active_profile"), Cards::ucmProfile);
    const struct {
        const char* port;
        const char* description;
        const char* availability;
        const char* sink; // the node the port belongs to
    } expected[] = {
        {Cards::speakerPort, "Speaker", "availability unknown", Cards::ucmSpeakerSink},
        {Cards::headphonesPort, "Headphones", "not available", Cards::ucmSpeakerSink},
        {Cards::hdmi1Port, "HDMI / DisplayPort 1 Output", "availability unknown", Cards::ucmHdmi1Sink},
        {Cards::hdmi2Port, "HDMI / DisplayPort 2 Output", "not available", Cards::ucmHdmi2Sink},
        {Cards::internalMicrophonePort, "Internal Microphone", "availability unknown", Cards::ucmMicrophoneSource},
        {Cards::headsetMicrophonePort, "Headset Microphone", "not available", Cards::ucmMicrophoneSource},
    };
    // The six names in the table differ, so an equal count here and a contains() for each row
    // together prove that the card has these ports and no others.
    EXPECT_EQ(card.at("ports").size(), std::size(expected));
    for (const auto& want : expected) {
        SCOPED_TRACE(want.port);
        ASSERT_TRUE(card.at("ports").contains(want.port));
        const auto& port = card.at("ports").at(want.port);
        EXPECT_EQ(port.at("description"), want.description);
        EXPECT_EQ(port.at("availability"), want.availability);
        EXPECT_EQ(port.at("profiles"), json::array({Cards::ucmProfile}));
        // The port's own name tells its direction: one starting with "[In]" is looked up among the
        // sources, where the table's sink field holds a source's name.
        const auto node = find(std::string(want.port).starts_with("[In]") ? "sources" : "sinks", want.sink);
        ASSERT_FALSE(node.is_null());
        EXPECT_TRUE(node.at("ports").is_array());
        const auto& ports = node.at("ports");
        EXPECT_TRUE(std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p.at("name") == want.port; }));
    }
    EXPECT_EQ(activePort(Cards::ucmSpeakerSink), Cards::speakerPort);
}

TEST_F(EmulatedSoundCardsTest, AProfileChangeToHDMI2BringsItsSinkAndKeepsTheInput)
{
    start();
    server().pactl({"set-card-profile", Cards::profileSetCard, Cards::hdmi2DuplexProfile});

    // The new sink is the sign that the profile change has gone through; the checks up to the
    // stream read the server once and rely on this wait.
    EXPECT_TRUE(eventually([&] { return !find("sinks", Cards::hdmi2Sink).is_null(); }));
    EXPECT_TRUE(find("sinks", Cards::analogSink).is_null());
    EXPECT_FALSE(find("sources", Cards::analogSource).is_null());
    EXPECT_EQ(find("cards", Cards::profileSetCard).at("active_profile"), Cards::hdmi2DuplexProfile);

    auto stream = server().play({.sink = std::string(Cards::hdmi2Sink), .applicationName = "Card Player"});
    EXPECT_EQ(server().streamSinks().at("Card Player"), Cards::hdmi2Sink);
    EXPECT_TRUE(eventually([&] { return find("sinks", Cards::hdmi2Sink).at("state") == "RUNNING"; }))
        << "the null PCM plays";

    // WirePlumber writes its state a second after a change, not when it stops.
    const auto state = server().directory() / "state/wireplumber/default-profile";
    // Restarting before the profile is in the state file would lose the choice and fail the check
    // after the restart. The file is opened again on each try, and one that doesn't exist yet
    // reads as empty, so polling goes on.
    EXPECT_TRUE(eventually([&] {
        std::ifstream file(state);
        return std::string(std::istreambuf_iterator<char>(file), {}).find(Cards::hdmi2DuplexProfile)
            != std::string::npos;
    }));
    // The player is a client of the server, so its stream ends before that server is restarted.
    stream.reset();
    cards->restart();
    EXPECT_EQ(activeProfile(Cards::profileSetCard), Cards::hdmi2DuplexProfile)
        << "WirePlumber restores the profile a client chose";
    EXPECT_FALSE(find("sinks", Cards::hdmi2Sink).is_null());
}

TEST_F(EmulatedSoundCardsTest, JacksMakePortsAvailableAndTheServerFollowsTheHeadphones)
{
    start();
    // Kept from before the plug: a sink made anew under the same name would get another index, so
    // the later comparison tells a port change from a replaced sink.
    const auto sinkIndex = server().sinkIndex(Cards::ucmSpeakerSink);
    auto stream = server().play({.sink = std::string(Cards::ucmSpeakerSink), .applicationName = "Jack Player"});

    cards->plug(Cards::Jack::headphones);
    EXPECT_TRUE(eventually([&] { return portAvailability(Cards::headphonesPort) == "available"; }));
    // Read once, without polling: the headphones jack makes the headset microphone's port
    // available together with the headphones' port.
    EXPECT_EQ(portAvailability(Cards::headsetMicrophonePort), "available");
    EXPECT_TRUE(eventually([&] { return activePort(Cards::ucmSpeakerSink) == Cards::headphonesPort; }))
        << "WirePlumber moves to a plugged port of higher priority";
    EXPECT_EQ(server().sinkIndex(Cards::ucmSpeakerSink), sinkIndex) << "a port change keeps the sink";
    EXPECT_EQ(server().streamSinks().at("Jack Player"), Cards::ucmSpeakerSink);

    cards->unplug(Cards::Jack::headphones);
    EXPECT_TRUE(eventually([&] { return portAvailability(Cards::headphonesPort) == "not available"; }));
    EXPECT_TRUE(eventually([&] { return activePort(Cards::ucmSpeakerSink) == Cards::speakerPort; }));

    // The headphones were unplugged just before, so their port must still be unavailable after
    // this plug; a jack that switched both would show here.
    cards->plug(Cards::Jack::hdmi2);
    EXPECT_TRUE(eventually([&] { return portAvailability(Cards::hdmi2Port) == "available"; }));
    EXPECT_EQ(portAvailability(Cards::headphonesPort), "not available") << "each jack is its own switch";
}

TEST_F(EmulatedSoundCardsTest, TheServerLeavesAProfileWhoseJackIsUnpluggedAndReturnsToIt)
{
    start({.dockProfile = true});
    // Lists the card again on each call. The plain return type copies the profiles out of the
    // temporary card; returning a reference would leave it dangling.
    const auto profiles = [&] { return find("cards", Cards::ucmCard).at("profiles"); };
    EXPECT_FALSE(profiles().at(Cards::dockProfile).at("available").get<bool>());

    cards->plug(Cards::Jack::hdmi2);
    EXPECT_TRUE(eventually([&] { return profiles().at(Cards::dockProfile).at("available").get<bool>(); }));
    EXPECT_EQ(activeProfile(Cards::ucmCard), Cards::ucmProfile) << "an available profile alone changes nothing";

    // Choosing the profile through a client matters for the last step: plugging the jack alone
    // left the active profile as it was, and only after this choice does WirePlumber return to the
    // dock profile.
    server().pactl({"set-card-profile", Cards::ucmCard, Cards::dockProfile});
    EXPECT_TRUE(eventually([&] { return !find("sinks", Cards::dockSink).is_null(); }));

    // The jack decides whether the dock profile is available, so unplugging it takes the active
    // profile away. The card's profile and the dock sink's removal are then waited for separately.
    cards->unplug(Cards::Jack::hdmi2);
    EXPECT_TRUE(eventually([&] { return activeProfile(Cards::ucmCard) == Cards::ucmProfile; }))
        << "WirePlumber moves the card to its best available profile";
    EXPECT_TRUE(eventually([&] { return find("sinks", Cards::dockSink).is_null(); }));

    cards->plug(Cards::Jack::hdmi2);
    EXPECT_TRUE(eventually([&] { return activeProfile(Cards::ucmCard) == Cards::dockProfile; }))
        << "and back to the profile a client chose, once it is available again";
}
