#include "SharedSoundServer.h"
#include "StreamWatch.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

class SwitchingEndToEndTest : public SharedSoundServerTest { };

ServerView::Options viewOf(const std::string& address)
{
    ServerView::Options options;
    options.server = address;
    return options;
}

// The switching engine as the program assembles it, on a view of its own, started.
struct Engine {
    Engine(const std::string& address, const SwitchPreferences& preferences)
        : view(viewOf(address))
        , model(SwitcherModel::create(std::make_shared<PulseAudioHardware>(queue, view),
                                      std::make_unique<InMemoryPreferencesStore>(preferences), queue))
    {
        model->start();
    }

    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    ServerView view;
    std::shared_ptr<SwitcherModel> model;
};

} // namespace

// The whole engine over the real device layer: plugging the top-ranked
// device in makes it the default after the debounced refresh, and unplugging
// it falls back to the next enabled device.
TEST_P(SwitchingEndToEndTest, FollowsThePriorityListAsDevicesComeAndGo)
{
    load(VirtualSink::plain("spare_out", "Spare Output"));
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server().setDefaultSink("spare_out");

    SwitchPreferences preferences;
    preferences.devices = {
        DevicePreference("headphones", "Headphones", DeviceTransport::usb, true),
        DevicePreference("spare_out", "Spare Output", DeviceTransport::virtual_, false),
        DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true),
    };
    preferences.automaticSwitching = true;

    Engine engine(server().serverAddress(), preferences);
    const auto& queue = engine.queue;
    const auto& model = engine.model;
    EXPECT_EQ(server().defaultSinkName(), "speakers") << "the start enforces the list";

    const auto headphones = load(VirtualSink::usbHeadset("headphones", "Headphones"));
    EXPECT_TRUE(queue->runUntil([&] { return server().defaultSinkName() == "headphones"; }, 5s));
    EXPECT_EQ(model->currentOutputID(), server().sinkIndex("headphones"));
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();

    unload(headphones);
    EXPECT_TRUE(queue->runUntil(
        [&] {
            return model->currentOutputID() == server().sinkIndex("speakers")
                && server().defaultSinkName() == "speakers";
        },
        5s));
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
    model->stop();
}

// The list is [USB Headset, TV, Speakers] and a player plays on the headset.
// Unplugging the headset moves the sound to the TV by itself, without the
// main thread running at all, so without waiting for any debounced refresh:
// the server's own fallback (the speakers, where PulseAudio moves the stream
// before it tells anyone of the unplug) is left at once and never comes back.
// The model then counts the move as its own automatic switch. Plugging the
// headset back in brings the sound back after the debounce. Every sink the
// stream visits is seen, however briefly.
TEST_P(SwitchingEndToEndTest, AnUnpluggedOutputIsReplacedByTheListsNextWithoutWaiting)
{
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    load(VirtualSink::hdmiDisplay("tv", "TV"));
    auto headset = load(VirtualSink::usbHeadset("headset", "USB Headset"));
    server().setDefaultSink("headset");

    SwitchPreferences preferences;
    preferences.devices = {DevicePreference("headset", "USB Headset", DeviceTransport::usb, true),
                           DevicePreference("tv", "TV", DeviceTransport::display, true),
                           DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)};
    preferences.automaticSwitching = true;
    Engine engine(server().serverAddress(), preferences);
    const auto& queue = engine.queue;
    const auto& model = engine.model;
    ASSERT_EQ(server().defaultSinkName(), "headset");

    StreamWatch watch(server().serverAddress());
    const auto player = server().play();
    const std::string playerName = "Quillmere Test Player";
    const auto playsOn = [&](const std::string& sink) { return watch.playsOn(playerName, sink); };
    ASSERT_TRUE(queue->runUntil([&] { return playsOn("headset"); }, 5s));

    for (int unplug = 0; unplug < 3; ++unplug) {
        SCOPED_TRACE(unplug);
        const auto since = StreamWatch::Clock::now();
        unload(headset);
        // The main thread stands still: only the device layer's own replacement can move the stream.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!playsOn("tv") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_TRUE(playsOn("tv"));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(queue->runUntil([&] { return model->currentDevice() && model->currentDevice()->uid == "tv"; }, 5s));
        ASSERT_TRUE(model->lastOutputChange().has_value());
        EXPECT_EQ(model->lastOutputChange()->body, "USB Headset disconnected \u00b7 now TV");
        queue->runFor(400ms); // the first enforcing refresh finds nothing to switch
        EXPECT_EQ(server().defaultSinkName(), "tv");
        EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();

        // Before the TV: at most the server's own fallback, for a moment; from the TV on, nothing else.
        std::vector<std::string> visited;
        for (const auto& visit : watch.visits(playerName))
            if (visit.at >= since && !visit.sink.empty())
                visited.push_back(visit.sink);
        const auto tv = std::find(visited.begin(), visited.end(), "tv");
        ASSERT_NE(tv, visited.end());
        EXPECT_LE(tv - visited.begin(), 1);
        EXPECT_EQ(std::count(tv, visited.end(), "tv"), visited.end() - tv) << "the stream left the TV again";

        headset = load(VirtualSink::usbHeadset("headset", "USB Headset"));
        EXPECT_TRUE(queue->runUntil([&] { return playsOn("headset") && server().defaultSinkName() == "headset"; }, 5s));
        queue->runFor(100ms);
    }
    model->stop();
}

namespace {

std::vector<std::string> uids(const std::vector<DevicePreference>& list)
{
    std::vector<std::string> result;
    for (const auto& entry : list)
        result.push_back(entry.uid);
    return result;
}

// One of a Bluetooth headset's sinks, named and described as the server names it.
VirtualSink headsetSink(const std::string& name, const std::string& protocol)
{
    auto sink = VirtualSink::bluetoothHeadphones(name, "WH-1000XM4");
    sink.properties["device.form_factor"] = "headset";
    sink.properties["device.string"] = "00:1B:66:AA:BB:CC";
    sink.properties["bluetooth.protocol"] = protocol;
    return sink;
}

} // namespace

// A call application switches a Bluetooth headset to its headset profile and
// back. PulseAudio names the sink after the profile, so the headset shows up
// under another name each time; PipeWire removes the node and makes it again
// under the same name. Either way the headset keeps its row and the default.
TEST_P(SwitchingEndToEndTest, ABluetoothHeadsetKeepsItsRowAndTheDefaultAcrossProfileChanges)
{
    const bool pulseAudio = GetParam() == SoundServerKind::pulseAudio;
    const std::string music =
        pulseAudio ? "bluez_sink.00_1B_66_AA_BB_CC.a2dp_sink" : "bluez_output.00_1B_66_AA_BB_CC.1";
    const std::string call = pulseAudio ? "bluez_sink.00_1B_66_AA_BB_CC.handsfree_head_unit" : music;
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    auto headset = load(headsetSink(music, "a2dp_sink"));

    SwitchPreferences preferences;
    preferences.devices = {
        DevicePreference(music, "WH-1000XM4", DeviceTransport::bluetooth, true),
        DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true),
    };
    preferences.automaticSwitching = true;
    Engine engine(server().serverAddress(), preferences);
    const auto& queue = engine.queue;
    const auto& model = engine.model;
    ASSERT_EQ(server().defaultSinkName(), music);

    // The profile's sink goes first, then the other profile's comes.
    const auto changeProfile = [&](const std::string& from, const std::string& to, const std::string& protocol) {
        unload(headset);
        ASSERT_TRUE(queue->runUntil([&] { return !server().sinkIndex(from).has_value(); }, 5s));
        headset = load(headsetSink(to, protocol));
        EXPECT_TRUE(queue->runUntil(
            [&] {
                return server().defaultSinkName() == to && model->currentOutputID() == server().sinkIndex(to)
                    && uids(model->preferences().devices) == std::vector<std::string>{to, "speakers"};
            },
            5s))
            << "default " << server().defaultSinkName();
        EXPECT_EQ(uids(model->preferences().devices), (std::vector<std::string>{to, "speakers"}));
        EXPECT_TRUE(model->preferences().devices.front().isEnabled);
        EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
    };
    changeProfile(music, call, "handsfree_head_unit");
    changeProfile(call, music, "a2dp_sink");
    model->stop();
}

QUILLMERE_ON_BOTH_SERVERS(SwitchingEndToEndTest);
