/*
 * Runs the PulseAudio backend against live sound servers: listing sinks, reading and setting the
 * default output, taking event sounds along with a switch, and reporting changes. A test loads
 * virtual sinks, makes the hardware object and acts through it, and the switching tests then ask
 * the server itself whether the effect is there. Change notifications wait in the main queue, so
 * handlers hear of them while a test runs that queue with runUntil or runFor. Where the two kinds
 * of server differ, the tests branch on GetParam().
 */
#include "SharedServerHardware.h"

#include "core/BuildInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

class PulseAudioHardwareTest : public SharedServerHardwareTest {
protected:
    // Waits on the main queue for the server to name sink as the default.
    bool serverDefaultBecomes(const std::string& sink)
    {
        return queue->runUntil([&] { return server().defaultSinkName() == sink; }, 5s);
    }
};

} // namespace

TEST_P(PulseAudioHardwareTest, ListsSinksWithTheirTransportsInTheServersOrder)
{
    load(VirtualSink::usbHeadset("usb_headset"));
    load(VirtualSink::bluetoothHeadphones("bt_headphones"));
    load(VirtualSink::hdmiDisplay("hdmi_display"));
    load(VirtualSink::builtInSpeakers("builtin_speakers"));
    load(VirtualSink::plain("plain_null"));
    load(VirtualSink::plain(buildInfo::organisationPrefix() + ".route.1234", "Quillmere App Route"));

    const auto devices = makeHardware()->outputDevices();

    // Five rows for six loaded sinks: the .route.1234 sink is left out here and checked for
    // absence at the end.
    const struct {
        const char* uid;
        const char* name;
        DeviceTransport transport;
    } expected[] = {
        {"usb_headset", "USB Headset", DeviceTransport::usb},
        {"bt_headphones", "Bluetooth Headphones", DeviceTransport::bluetooth},
        {"hdmi_display", "HDMI Display", DeviceTransport::display},
        {"builtin_speakers", "Built-in Speakers", DeviceTransport::builtIn},
        {"plain_null", "Virtual Output", DeviceTransport::virtual_},
    };
    std::vector<std::string> order;
    for (const auto& want : expected) {
        SCOPED_TRACE(want.uid);
        const auto device = find(devices, want.uid);
        ASSERT_TRUE(device.has_value());
        EXPECT_EQ(device->name, want.name);
        EXPECT_EQ(device->transport, want.transport);
        EXPECT_EQ(device->id, server().sinkIndex(want.uid));
        // Linux sink names never have the USB audio UID form, so the rule can't tell.
        EXPECT_FALSE(device->canFollowUSBPortChanges.has_value());
    }
    for (const auto& device : devices)
        order.push_back(device.uid);
    // The server may name sinks the backend leaves out, such as the .route.1234 one, so those are
    // dropped first. What remains must match in order and in number, which also catches a device
    // listed twice.
    auto serverOrder = server().sinkNames();
    std::erase_if(serverOrder, [&](const auto& name) { return !find(devices, name); });
    EXPECT_EQ(order, serverOrder);
    EXPECT_FALSE(find(devices, buildInfo::organisationPrefix() + ".route.1234"))
        << "our own routing sinks are never listed";
}

TEST_P(PulseAudioHardwareTest, ReadsAndSetsTheDefaultOutput)
{
    load(VirtualSink::usbHeadset("first_out"));
    load(VirtualSink::plain("second_out"));
    server().setDefaultSink("first_out");
    auto hardware = makeHardware();
    ASSERT_EQ(hardware->defaultOutputID(), server().sinkIndex("first_out"));

    const auto target = find(hardware->outputDevices(), "second_out");
    ASSERT_TRUE(target);
    hardware->setOutput(*target, false);
    EXPECT_EQ(hardware->defaultOutputID(), target->id) << "the switch is visible as soon as setOutput returns";
    // Asked of the server, so a value merely remembered by the hardware object would not pass.
    EXPECT_EQ(server().defaultSinkName(), "second_out");

    // Already the default: succeeds without a change.
    EXPECT_NO_THROW(hardware->setOutput(*target, false));
    EXPECT_EQ(hardware->defaultOutputID(), target->id);
    EXPECT_EQ(hardware->serverKind(),
              GetParam() == SoundServerKind::pipeWire ? PulseAudioHardware::ServerKind::pipeWire
                                                      : PulseAudioHardware::ServerKind::pulseAudio);
}

TEST_P(PulseAudioHardwareTest, SwitchingToARemovedSinkSaysItIsNoLongerConnected)
{
    load(VirtualSink::plain("staying_out"));
    const auto leaving = load(VirtualSink::usbHeadset("leaving_out", "Desk Headset"));
    server().setDefaultSink("staying_out");
    auto hardware = makeHardware();
    // Fetched while the sink is still loaded, so setOutput below is handed a device whose sink has
    // gone since.
    const auto device = find(hardware->outputDevices(), "leaving_out");
    ASSERT_TRUE(device);
    unload(leaving);

    try {
        hardware->setOutput(*device, true);
        // FAIL() returns from the test, so without an exception the default-sink check after the
        // catch is not reached. An exception of another type is not caught here and fails the test
        // through GoogleTest.
        FAIL() << "expected an error";
    } catch (const AudioHardwareError& error) {
        EXPECT_EQ(error.message(), "Desk Headset is no longer connected");
        EXPECT_EQ(error.status(), 560227702);
        EXPECT_EQ(error.errorDescription(), "Desk Headset is no longer connected (PulseAudio 560227702).");
    }
    // A switch that fails must leave the earlier default in place.
    EXPECT_EQ(server().defaultSinkName(), "staying_out");
}

TEST_P(PulseAudioHardwareTest, EventSoundsFollowTheSwitchWhenAsked)
{
    load(VirtualSink::plain("alerts_before"));
    load(VirtualSink::usbHeadset("alerts_after"));
    server().setDefaultSink("alerts_before");
    auto hardware = makeHardware();
    const auto target = find(hardware->outputDevices(), "alerts_after");
    ASSERT_TRUE(target);
    // The handle is kept so that this stream is still playing when the switch happens; it tests
    // moving a live stream, while "Later Alert" tests where a new one starts.
    auto playing = server().play({.applicationName = "Playing Alert", .mediaRole = "event"});

    ASSERT_NO_THROW(hardware->setOutput(*target, true));

    auto later = server().play({.applicationName = "Later Alert", .mediaRole = "event"});
    const auto sinks = server().streamSinks();
    // at() throws if the stream is not listed, so a stream that never started fails the test too.
    EXPECT_EQ(sinks.at("Later Alert"), "alerts_after");
    if (GetParam() == SoundServerKind::pulseAudio) {
        EXPECT_EQ(sinks.at("Playing Alert"), "alerts_after") << "event sounds playing now move along";
        // Switching back without following leaves the event sounds where they are.
        const auto before = find(hardware->outputDevices(), "alerts_before");
        // With false only the default goes back to alerts_before. The third event sound must still
        // start on alerts_after, which shows that the output for event sounds is kept apart from
        // the default.
        hardware->setOutput(*before, false);
        auto third = server().play({.applicationName = "Third Alert", .mediaRole = "event"});
        EXPECT_EQ(server().streamSinks().at("Third Alert"), "alerts_after");
    }
}

// A PulseAudio without stream-restore keeps no system-sound output apart from
// the default: event sounds play where every stream does, so following it is
// done by the switch itself, and the switch says so.
TEST_P(PulseAudioHardwareTest, WithoutStreamRestoreEventSoundsFollowTheSwitchAlone)
{
    if (GetParam() != SoundServerKind::pulseAudio)
        GTEST_SKIP() << "PipeWire has no stream-restore module";
    load(VirtualSink::plain("plain_before"));
    load(VirtualSink::usbHeadset("plain_after"));
    server().setDefaultSink("plain_before");
    std::optional<std::string> restoreModule;
    std::istringstream modules(server().pactl({"list", "short", "modules"}));
    // Each line is tab-separated with the module's index first, and unload-module is given that
    // index: "7<tab>module-stream-restore" yields "7".
    for (std::string line; std::getline(modules, line);)
        if (line.find("module-stream-restore") != std::string::npos)
            restoreModule = line.substr(0, line.find('\t'));
    ASSERT_TRUE(restoreModule);
    server().pactl({"unload-module", *restoreModule});
    // Loads the module again when the test ends, even if an ASSERT returns early, because later
    // tests use the same server. It is declared before the hardware and the streams, so they are
    // destroyed first and the module comes back last.
    struct Reload {
        PrivateSoundServer& server;
        ~Reload() { server.pactl({"load-module", "module-stream-restore"}); }
    } reload{server()};

    auto hardware = makeHardware();
    // The view learns of the unloading through the queue. Until it has, its state still claims
    // restore entries, and the switch below would not be tested in the situation this case is
    // about.
    ASSERT_TRUE(queue->runUntil([&] { return !view->state().hasRestoreEntries; }, 5s));
    const auto target = find(hardware->outputDevices(), "plain_after");
    ASSERT_TRUE(target);
    auto playing = server().play({.applicationName = "Playing Alert", .mediaRole = "event"});
    EXPECT_NO_THROW(hardware->setOutput(*target, true));
    EXPECT_EQ(server().defaultSinkName(), "plain_after");
    auto later = server().play({.applicationName = "Later Alert", .mediaRole = "event"});
    // Polled, not read once, because the streams may reach the new default a moment after
    // setOutput returns. Both must be there in the same look.
    EXPECT_TRUE(queue->runUntil(
        [&] {
            const auto sinks = server().streamSinks();
            return sinks.at("Playing Alert") == "plain_after" && sinks.at("Later Alert") == "plain_after";
        },
        2s));
}

TEST_P(PulseAudioHardwareTest, MonitoringReportsSinksAndDefaultChangesOnTheMainThread)
{
    load(VirtualSink::plain("watched_first"));
    server().setDefaultSink("watched_first");
    auto hardware = makeHardware();
    std::vector<AudioChange> firstHandlerChanges;
    // This handler is replaced by the second startMonitoring below, and its list must still be
    // empty at the end.
    hardware->startMonitoring([&](AudioChange change) { firstHandlerChanges.push_back(change); });

    std::vector<AudioChange> changes;
    bool onMainThread = true;
    const auto mainThread = std::this_thread::get_id();
    hardware->startMonitoring([&](AudioChange change) {
        // Once false, the flag stays false, so a single call on another thread is enough to fail
        // the check at the end.
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
        changes.push_back(change);
    });
    // Captures the list by reference and counts anew on each call, so it can serve as a runUntil
    // condition while changes come in.
    const auto count = [&](AudioChange change) { return std::count(changes.begin(), changes.end(), change); };

    const auto module = load(VirtualSink::usbHeadset("watched_plugged"));
    EXPECT_TRUE(queue->runUntil([&] { return count(AudioChange::devices) > 0; }, 5s)) << "a sink came";

    changes.clear();
    server().setDefaultSink("watched_plugged");
    EXPECT_TRUE(queue->runUntil([&] { return count(AudioChange::defaultOutput) > 0; }, 5s))
        << "another client set the default";

    server().setDefaultSink("watched_first");
    // The list still holds the report of the previous switch, hence more than one. Waiting here
    // lets the switch back be reported before the clear, so that it does not mix with the reports
    // of the unplugging.
    queue->runUntil([&] { return count(AudioChange::defaultOutput) > 1; }, 5s);
    changes.clear();
    unload(module);
    EXPECT_TRUE(queue->runUntil([&] { return count(AudioChange::devices) > 0; }, 5s)) << "a sink went";

    // A stream starting and stopping is no device change.
    changes.clear();
    // The returned handle is not kept, so it is destroyed at the end of this statement and the
    // stream stops right after starting.
    server().play({.sink = "watched_first", .applicationName = "Quiet Player"});
    // Silence can only be shown by running the queue for a while: a report made in this time would
    // be delivered and counted.
    queue->runFor(300ms);
    EXPECT_EQ(count(AudioChange::devices), 0);

    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(firstHandlerChanges.empty()) << "a second start replaces the first handler";

    hardware->stopMonitoring();
    hardware->stopMonitoring(); // harmless twice
    // Emptied after the stop, so whatever turns up from here on was delivered to a handler that
    // should be gone.
    changes.clear();
    load(VirtualSink::plain("watched_after_stop"));
    server().setDefaultSink("watched_after_stop");
    queue->runFor(300ms);
    EXPECT_TRUE(changes.empty()) << "nothing arrives after stop";
}

TEST_P(PulseAudioHardwareTest, ChangesQueuedBeforeStopAreNotDelivered)
{
    auto hardware = makeHardware();
    int calls = 0;
    hardware->startMonitoring([&](AudioChange) { ++calls; });
    load(VirtualSink::plain("queued_sink"));
    // Let the notifications reach the queue without running it, then stop.
    for (int i = 0; i < 500 && queue->pendingCount() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // The loop above gives the notification up to 500 waits of 10 ms, about 5 s, and does not run
    // the queue. With nothing pending, zero calls at the end would prove nothing, so the test
    // stops here.
    ASSERT_GT(queue->pendingCount(), 0u);
    hardware->stopMonitoring();
    // Now the queued work does run, after the stop, and it must not reach the handler.
    queue->runFor(100ms);
    EXPECT_EQ(calls, 0);
}

QUILLMERE_ON_BOTH_SERVERS(PulseAudioHardwareTest);
