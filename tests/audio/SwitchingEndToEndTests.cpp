#include "SharedSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

class SwitchingEndToEndTest : public SharedSoundServerTest {};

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

    auto queue = std::make_shared<RunLoopMainQueue>();
    PulseAudioHardware::Options options;
    options.server = server().serverAddress();
    auto hardware = std::make_shared<PulseAudioHardware>(queue, options);
    auto model = SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(preferences), queue);
    model->start();
    EXPECT_EQ(server().defaultSinkName(), "speakers") << "the start enforces the list";

    const auto headphones = load(VirtualSink::usbHeadset("headphones", "Headphones"));
    EXPECT_TRUE(queue->runUntil([&] { return server().defaultSinkName() == "headphones"; }, 5s));
    EXPECT_EQ(model->currentOutputID(), server().sinkIndex("headphones"));
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();

    unload(headphones);
    EXPECT_TRUE(queue->runUntil(
        [&] { return model->currentOutputID() == server().sinkIndex("speakers") && server().defaultSinkName() == "speakers"; },
        5s));
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
    model->stop();
}

QUILLMERE_ON_BOTH_SERVERS(SwitchingEndToEndTest);
