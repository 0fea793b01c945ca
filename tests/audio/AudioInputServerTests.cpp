// The server's inputs through the hardware: sources with real devices'
// properties, sinks' monitors left out, the default source, and its changes.
#include "SharedServerHardware.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

// Virtual sources and sinks are loaded into a running sound server, and what the hardware lists,
// reports as current and announces is compared with what the server says. A default set through
// server() reaches the hardware by way of view, so tests first wait with viewShowsDefaultSource or
// run queue, and only then read the hardware. Where a test checks right after setInput, without
// such a wait, the missing wait is part of what it tests. Unplugging is done by unloading the
// handle that load returned.
class AudioInputServerTest : public SharedServerHardwareTest {
protected:
    // The hardware's view shows the server's default source by that name.
    bool viewShowsDefaultSource(const std::string& name)
    {
        // Asking for ready as well keeps a name from counting while the view isn't ready. Five
        // seconds without a match give false.
        return view->waitFor(
            [&](const ServerState& state) { return state.ready && state.server.defaultSource == name; }, 5s);
    }
};

} // namespace

TEST_P(AudioInputServerTest, ListsSourcesWithTransportsAndIdentitiesButNoMonitors)
{
    // Loaded only so that the server has a monitor that must not turn up among the inputs.
    load(VirtualSink::builtInSpeakers("input_test_speakers"));
    auto headsetOutput = VirtualSink::usbHeadset("input_test_headset_out");
    // The sink takes over the microphone's property set, so both look like parts of one device;
    // the identity comparison below depends on it. The name "unused" goes to a temporary source
    // that is never loaded.
    headsetOutput.properties = VirtualSource::usbHeadsetMicrophone("unused").properties;
    load(headsetOutput);
    load(VirtualSource::usbHeadsetMicrophone("input_test_headset_mic"));
    load(VirtualSource::webcamMicrophone("input_test_webcam_mic"));
    load(VirtualSource::bluetoothHeadset("input_test_bt_mic"));
    load(VirtualSource::plain("input_test_noise_suppressed", "Noise Suppression"));

    // Made after all the loads, so the list can be read at once, without waiting for devices to
    // arrive.
    auto hardware = makeHardware();
    const auto inputs = hardware->inputDevices();
    const struct {
        const char* uid;
        const char* name;
        DeviceTransport transport;
        const char* identityPrefix;
    } expected[] = {
        {"input_test_headset_mic", "USB Headset Microphone", DeviceTransport::usb, "usb:"},
        {"input_test_webcam_mic", "Webcam Microphone", DeviceTransport::usb, "usb:"},
        {"input_test_bt_mic", "Bluetooth Headset", DeviceTransport::bluetooth, "bluetooth:"},
        {"input_test_noise_suppressed", "Noise Suppression", DeviceTransport::virtual_, "name:"},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.uid);
        const auto device = find(inputs, want.uid);
        ASSERT_TRUE(device.has_value());
        EXPECT_EQ(device->name, want.name);
        EXPECT_EQ(device->transport, want.transport);
        // The id is the server's index of the source, the same number that defaultInputID gives
        // for a source without port rows.
        EXPECT_EQ(device->id, server().sourceIndex(want.uid));
        // An empty identity passes here. For the headset that gap is closed below, where it must
        // equal an output identity known not to be empty.
        EXPECT_TRUE(device->identity.starts_with(want.identityPrefix) || device->identity.empty()) << device->identity;
    }
    // The headset's microphone is the same physical device as its output; the webcam is another.
    const auto output = find(hardware->outputDevices(), "input_test_headset_out");
    ASSERT_TRUE(output);
    // Checked before the comparisons, because two empty identities would count as equal.
    EXPECT_FALSE(output->identity.empty());
    EXPECT_EQ(find(inputs, "input_test_headset_mic")->identity, output->identity);
    EXPECT_NE(find(inputs, "input_test_webcam_mic")->identity, output->identity);

    // Goes over the whole list, so a monitor of a sink that this test didn't load would fail it
    // too.
    for (const auto& input : inputs)
        EXPECT_FALSE(input.uid.ends_with(".monitor")) << input.uid << ": a sink's monitor is no input";
    EXPECT_FALSE(find(inputs, "input_test_speakers"));
    // The server's order.
    std::vector<std::uint32_t> ids;
    for (const auto& input : inputs)
        ids.push_back(input.id);
    // Equal neighbours would pass: 41, 44, 44 is sorted, 44, 41 is not.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST_P(AudioInputServerTest, AMonitorAsTheDefaultSourceGivesNoCurrentInput)
{
    load(VirtualSink::plain("input_test_monitored"));
    load(VirtualSource::usbHeadsetMicrophone("input_test_real_mic"));
    auto hardware = makeHardware();

    server().setDefaultSource("input_test_monitored.monitor");
    ASSERT_TRUE(viewShowsDefaultSource("input_test_monitored.monitor"));
    // The server does have a default source here, but it is no row of the input list, so there is
    // no id to give.
    EXPECT_EQ(hardware->defaultInputID(), std::nullopt);

    // The second half shows that the empty answer came from the monitor, and not from hardware
    // that reports no default at all.
    server().setDefaultSource("input_test_real_mic");
    ASSERT_TRUE(viewShowsDefaultSource("input_test_real_mic"));
    EXPECT_EQ(hardware->defaultInputID(), server().sourceIndex("input_test_real_mic"));
}

TEST_P(AudioInputServerTest, SetInputMakesTheDefaultSourceThatRecordingsUse)
{
    load(VirtualSource::webcamMicrophone("input_test_webcam"));
    load(VirtualSource::usbHeadsetMicrophone("input_test_headset"));
    const auto leaving = load(VirtualSource::bluetoothHeadset("input_test_leaving", "Desk Headset"));
    // Starting on the webcam makes the switch to the headset a real change.
    server().setDefaultSource("input_test_webcam");
    auto hardware = makeHardware();
    ASSERT_TRUE(viewShowsDefaultSource("input_test_webcam"));

    const auto target = find(hardware->inputDevices(), "input_test_headset");
    ASSERT_TRUE(target);
    hardware->setInput(*target);
    // Nothing waits or runs the queue between the call and this line, so setInput may return only
    // once the new default can be read.
    EXPECT_EQ(hardware->defaultInputID(), target->id) << "the switch is visible as soon as setInput returns";
    EXPECT_EQ(server().defaultSourceName(), "input_test_headset");
    EXPECT_NO_THROW(hardware->setInput(*target)) << "already the default";
    // Held in a variable so that the recorder still exists when its source is asked for.
    const auto recording = server().record();
    EXPECT_EQ(server().recordingSource("Quillmere Test Recorder"), "input_test_headset");

    // The row is copied while the source is still there; after the unload it describes a device
    // that the server no longer has.
    const auto gone = find(hardware->inputDevices(), "input_test_leaving");
    ASSERT_TRUE(gone);
    unload(leaving);
    try {
        hardware->setInput(*gone);
        // FAIL returns from the test instead of throwing, so the handler below can't swallow it.
        FAIL() << "expected an error";
    } catch (const AudioHardwareError& error) {
        // The message uses the description given at load, not the uid.
        EXPECT_EQ(error.message(), "Desk Headset is no longer connected");
    }
    EXPECT_EQ(server().defaultSourceName(), "input_test_headset");
}

TEST_P(AudioInputServerTest, PlugUnplugAndDefaultChangesAreDeliveredAsInputChanges)
{
    load(VirtualSource::plain("input_test_watched"));
    server().setDefaultSource("input_test_watched");
    auto hardware = makeHardware();
    std::vector<AudioChange> changes;
    hardware->startMonitoring([&](AudioChange change) { changes.push_back(change); });
    // Counts since the last clear; each step below clears first, so that it sees its own changes
    // only.
    const auto count = [&](AudioChange change) { return std::count(changes.begin(), changes.end(), change); };

    const auto plugged = load(VirtualSource::usbHeadsetMicrophone("input_test_plugged"));
    EXPECT_TRUE(queue->runUntil([&] { return count(AudioChange::inputDevices) > 0; }, 5s)) << "a source came";

    changes.clear();
    server().setDefaultSource("input_test_plugged");
    EXPECT_TRUE(queue->runUntil([&] { return count(AudioChange::defaultInput) > 0; }, 5s));
    server().setDefaultSource("input_test_watched");
    // The result isn't checked. The wait lets the change back to the first source arrive before
    // the default output's count is read.
    queue->runUntil([&] { return count(AudioChange::defaultInput) > 1; }, 5s);
    EXPECT_EQ(count(AudioChange::defaultOutput), 0) << "the default output stayed";

    changes.clear();
    unload(plugged);
    EXPECT_TRUE(queue->runUntil([&] { return count(AudioChange::inputDevices) > 0; }, 5s)) << "a source went";

    // A sink brings its monitor: an output change, no input change.
    changes.clear();
    load(VirtualSink::plain("input_test_new_sink"));
    EXPECT_TRUE(queue->runUntil([&] { return count(AudioChange::devices) > 0; }, 5s));
    // That something doesn't happen can't be waited for, so a late input change gets 300 ms to
    // show itself.
    queue->runFor(300ms);
    EXPECT_EQ(count(AudioChange::inputDevices), 0);
    // The callback writes into changes, which is destroyed before hardware because it was declared
    // later, so monitoring has to end first.
    hardware->stopMonitoring();
}

// The server falls back to a source of its choosing (often a sink's monitor);
// the told replacement is asked for in the same loop turn.
TEST_P(AudioInputServerTest, AVanishedDefaultSourceIsReplacedAtOnceByTheToldReplacement)
{
    load(VirtualSink::plain("input_test_fallback_sink"));
    load(VirtualSource::webcamMicrophone("input_test_other_mic"));
    load(VirtualSource::plain("input_test_kept_mic"));
    const auto leaving = load(VirtualSource::usbHeadsetMicrophone("input_test_leaving_mic"));
    server().setDefaultSource("input_test_leaving_mic");
    auto hardware = makeHardware();
    ASSERT_TRUE(viewShowsDefaultSource("input_test_leaving_mic"));
    // The hardware must know a current input before the source goes, or there would be no default
    // to lose.
    ASSERT_TRUE(queue->runUntil([&] { return hardware->defaultInputID().has_value(); }, 5s));
    // The first name is not on the server, so it has to be passed over. Of the two that are there
    // the earlier one wins: input_test_kept_mic, not input_test_other_mic.
    hardware->setInputReplacement({{"input_test_not_here", "input_test_kept_mic", "input_test_other_mic"}, false});

    unload(leaving);
    EXPECT_TRUE(viewShowsDefaultSource("input_test_kept_mic"));
    // Leaves time for a later choice by the server or a second replacement, either of which would
    // change the name checked next.
    queue->runFor(300ms);
    EXPECT_EQ(server().defaultSourceName(), "input_test_kept_mic");
    EXPECT_EQ(hardware->defaultInputID(), server().sourceIndex("input_test_kept_mic"));
}

// TEST_P bodies run only once their suite is instantiated, which is done here.
QUILLMERE_ON_BOTH_SERVERS(AudioInputServerTest);
