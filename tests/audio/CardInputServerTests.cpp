// Card inputs on a real PipeWire stack with emulated ALSA cards: the UCM
// card's source has two ports, Internal and Headset Microphone, the second on
// the headphone jack. PulseAudio can't run a card without hardware; its rules
// are the same code, covered from view records in DeviceRowsTests.
#include "EmulatedSoundCards.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/TaskQueue.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Cards = EmulatedSoundCards;

namespace {

class CardInputServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto missing = Cards::missingPart())
            GTEST_SKIP() << "no emulated sound cards: " << *missing;
        cards = std::make_unique<Cards>();
        ServerView::Options options;
        options.server = cards->server().serverAddress();
        view = std::make_unique<ServerView>(options);
        ASSERT_TRUE(view->waitFor([](const ServerState& state) { return state.ready; }, 5s));
        hardware = std::make_unique<PulseAudioHardware>(queue, *view);
    }

    // The UCM card's input row of that port, once the hardware lists it.
    std::optional<AudioDevice> ucmInput(const std::string& port, std::chrono::milliseconds wait = 5000ms)
    {
        std::optional<AudioDevice> found;
        view->waitFor(
            [&](const ServerState& state) {
                for (const auto& row : state.inputRows())
                    if (row.card && state.cards.at(*row.card).name == Cards::ucmCard && row.port == port)
                        found = row.device;
                return found.has_value();
            },
            wait);
        if (!found)
            return std::nullopt;
        for (const auto& device : hardware->inputDevices())
            if (device.uid == found->uid)
                return device;
        return std::nullopt;
    }

    std::string activeSourcePort(const std::string& source)
    {
        for (auto& each : nlohmann::json::parse(cards->server().pactl({"-f", "json", "list", "sources"})))
            if (each.at("name") == source)
                return each.at("active_port");
        return {};
    }

    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    std::unique_ptr<Cards> cards;
    std::unique_ptr<ServerView> view;
    std::unique_ptr<PulseAudioHardware> hardware;
};

} // namespace

TEST_F(CardInputServerTest, TheUCMSourcesPortsAreRowsAndTheHeadsetMicrophoneFollowsItsJack)
{
    std::string cardName;
    view->inspect([&](const ServerState& state) {
        for (const auto& [index, card] : state.cards)
            if (card.name == Cards::ucmCard)
                cardName = card.properties.at("device.description");
    });
    const auto internal = ucmInput(Cards::internalMicrophonePort);
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->name, "Internal Microphone \u2013 " + cardName);
    EXPECT_EQ(internal->transport, DeviceTransport::builtIn);
    EXPECT_FALSE(ucmInput(Cards::headsetMicrophonePort, 300ms)) << "its jack is unplugged";
    // The profile-set card records from one mapping: its source is a row of its own.
    const auto inputs = hardware->inputDevices();
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(),
                            [](const AudioDevice& device) { return device.uid == Cards::analogSource; }));

    cards->plug(Cards::Jack::headphones);
    const auto headset = ucmInput(Cards::headsetMicrophonePort);
    ASSERT_TRUE(headset) << "plugged";
    EXPECT_EQ(headset->name, "Headset Microphone \u2013 " + cardName);
    EXPECT_EQ(headset->uid.substr(headset->uid.rfind('/') + 1), Cards::headsetMicrophonePort);

    // WirePlumber moves the source to the port whose jack was plugged, a moment later.
    queue->runUntil([&] { return activeSourcePort(Cards::ucmMicrophoneSource) == Cards::headsetMicrophonePort; }, 2s);

    hardware->setInput(*internal);
    EXPECT_EQ(activeSourcePort(Cards::ucmMicrophoneSource), Cards::internalMicrophonePort);
    EXPECT_EQ(cards->server().defaultSourceName(), Cards::ucmMicrophoneSource);
    EXPECT_EQ(hardware->defaultInputID(), internal->id);

    hardware->setInput(*headset);
    EXPECT_EQ(activeSourcePort(Cards::ucmMicrophoneSource), Cards::headsetMicrophonePort);
    EXPECT_EQ(cards->server().defaultSourceName(), Cards::ucmMicrophoneSource);
    EXPECT_EQ(hardware->defaultInputID(), headset->id) << "the port's row is the current input";

    cards->unplug(Cards::Jack::headphones);
    EXPECT_TRUE(
        view->waitFor([&](const ServerState& state) { return !rowWithUID(state.inputRows(), headset->uid); }, 5s))
        << "unplugged again";
}
