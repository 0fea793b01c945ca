// The whole engine over the real device layer, for inputs: the input list
// decides the default source as microphones come and go, and one plug of a
// headset switches its output and its microphone.
#include "SharedSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

// Adds nothing to the shared fixture but gives these tests a suite name of their own, which the
// instantiation at the end refers to.
class InputSwitchingEndToEndTest : public SharedSoundServerTest { };

// The output list, and the input list kept beside it.
class BothListsStore final : public InMemoryPreferencesStore {
public:
    BothListsStore(SwitchPreferences outputs, SwitchPreferences inputs)
        : InMemoryPreferencesStore(std::move(outputs))
        , inputs_(std::move(inputs))
    {
    }
    // Each call makes a new store that starts from the list given at construction and belongs to
    // the caller, so what is saved in one store doesn't reach the next.
    std::unique_ptr<PreferencesStoring> inputStore() override
    {
        return std::make_unique<InMemoryPreferencesStore>(inputs_);
    }

private:
    SwitchPreferences inputs_;
};

// The order of the rows is the priority: with the headset before the webcam, the headset wins
// while both are connected. The uid also serves as the display name.
SwitchPreferences listOf(const std::vector<std::pair<std::string, DeviceTransport>>& rows)
{
    SwitchPreferences preferences;
    for (const auto& [uid, transport] : rows)
        preferences.devices.emplace_back(uid, uid, transport, true);
    preferences.automaticSwitching = true;
    return preferences;
}

struct Engine {
    // The model starts inside the constructor, so the devices and defaults it should find at its
    // start have to be set up before an Engine is made.
    Engine(const std::string& address, SwitchPreferences outputs, SwitchPreferences inputs)
        : view(viewOf(address))
        , model(SwitcherModel::create(std::make_shared<PulseAudioHardware>(queue, view),
                                      std::make_unique<BothListsStore>(std::move(outputs), std::move(inputs)), queue))
    {
        model->start();
    }

    // Static because it runs in the initializer list, before the object is complete.
    static ServerView::Options viewOf(const std::string& address)
    {
        ServerView::Options options;
        options.server = address;
        return options;
    }

    // Members are built in this order and destroyed in reverse: the hardware handed to the model
    // uses the queue and the view, so both must exist before the model and outlive it.
    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    ServerView view;
    std::shared_ptr<SwitcherModel> model;
};

} // namespace

TEST_P(InputSwitchingEndToEndTest, PlugAndUnplugSwitchTheDefaultSourceByTheList)
{
    load(VirtualSink::builtInSpeakers("e2e_in_speakers"));
    load(VirtualSource::webcamMicrophone("e2e_in_webcam"));
    // Starts on the speakers' monitor source, so the webcam can become the default only through a
    // switch.
    server().setDefaultSource("e2e_in_speakers.monitor");
    // The output preferences are default-constructed and list no device; this test is about the
    // input list.
    Engine engine(server().serverAddress(), {},
                  listOf({{"e2e_in_headset", DeviceTransport::usb}, {"e2e_in_webcam", DeviceTransport::usb}}));
    // Waiting runs the engine's queue; a plain sleep would leave the work posted there undone.
    const auto defaultSourceBecomes = [&](const std::string& name) {
        return engine.queue->runUntil([&] { return server().defaultSourceName() == name; }, 5s);
    };
    EXPECT_TRUE(defaultSourceBecomes("e2e_in_webcam")) << "the list's first connected input, never the monitor";

    const auto headset = load(VirtualSource::usbHeadsetMicrophone("e2e_in_headset"));
    EXPECT_TRUE(defaultSourceBecomes("e2e_in_headset")) << "plugged";
    ASSERT_TRUE(engine.model->inputs().currentDevice());
    EXPECT_EQ(engine.model->inputs().currentDevice()->uid, "e2e_in_headset");

    unload(headset);
    EXPECT_TRUE(defaultSourceBecomes("e2e_in_webcam")) << "unplugged";
    engine.queue->runFor(2s); // past every debounced refresh
    EXPECT_EQ(server().defaultSourceName(), "e2e_in_webcam");
    // The streamed message is evaluated only when the expectation fails, which is when there is an
    // error to dereference.
    EXPECT_FALSE(engine.model->inputs().errorMessage()) << *engine.model->inputs().errorMessage();
    engine.model->stop();
}

TEST_P(InputSwitchingEndToEndTest, AHeadsetsOutputAndInputAreSwitchedTogetherByOnePlug)
{
    load(VirtualSink::builtInSpeakers("e2e_both_speakers"));
    load(VirtualSource::webcamMicrophone("e2e_both_webcam"));
    server().setDefaultSink("e2e_both_speakers");
    server().setDefaultSource("e2e_both_webcam");
    Engine engine(
        server().serverAddress(),
        listOf({{"e2e_both_headset_out", DeviceTransport::usb}, {"e2e_both_speakers", DeviceTransport::builtIn}}),
        listOf({{"e2e_both_headset_mic", DeviceTransport::usb}, {"e2e_both_webcam", DeviceTransport::usb}}));
    // Lets the engine settle on the speakers and the webcam first, so that the plug is a change
    // and not part of its start.
    engine.queue->runFor(300ms);

    auto output = VirtualSink::usbHeadset("e2e_both_headset_out");
    // Replaces the sink's properties with a headset microphone's, so that output and input
    // describe the same kind of device. Only the properties are taken, so the name passed here
    // doesn't matter.
    output.properties = VirtualSource::usbHeadsetMicrophone("unused").properties;
    load(output);
    load(VirtualSource::usbHeadsetMicrophone("e2e_both_headset_mic"));
    // Both defaults must hold in the same try; one that switched and then went back before the
    // other followed wouldn't pass.
    EXPECT_TRUE(engine.queue->runUntil(
        [&] {
            return server().defaultSinkName() == "e2e_both_headset_out"
                && server().defaultSourceName() == "e2e_both_headset_mic";
        },
        5s))
        << server().defaultSinkName() << " / " << server().defaultSourceName();
    EXPECT_FALSE(engine.model->errorMessage()) << *engine.model->errorMessage();
    EXPECT_FALSE(engine.model->inputs().errorMessage()) << *engine.model->inputs().errorMessage();
    engine.model->stop();
}

// Without an instantiation googletest runs none of the TEST_P bodies above.
QUILLMERE_ON_BOTH_SERVERS(InputSwitchingEndToEndTest);
