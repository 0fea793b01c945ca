#include "PrivateSoundServer.h"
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

using Clock = std::chrono::steady_clock;

// The engine on a server of its own, with the device layer's default
// deadlines: each test here freezes or kills the server.
class FrozenAndRestartedServerTest : public ::testing::TestWithParam<SoundServerKind> {
protected:
    void SetUp() override
    {
        if (!isInstalled(GetParam()))
            GTEST_SKIP() << name(GetParam()) << " is not installed";
        server = std::make_unique<PrivateSoundServer>(GetParam());
        loadSinks();

        PulseAudioHardware::Options options;
        options.server = server->serverAddress();
        options.firstReconnectDelay = 50ms;
        options.longestReconnectDelay = 400ms;
        hardware = std::make_shared<PulseAudioHardware>(queue, options);

        SwitchPreferences preferences;
        preferences.devices = {
            DevicePreference("top", "Top Output", DeviceTransport::usb, true),
            DevicePreference("headphones", "Headphones", DeviceTransport::usb, true),
            DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true),
        };
        preferences.automaticSwitching = true;
        model = SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(preferences), queue);
        model->start();
    }

    void TearDown() override
    {
        if (server)
            server->resume();
        if (model)
            model->stop();
        model.reset();
        hardware.reset();
    }

    void loadSinks()
    {
        server->loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
        server->setDefaultSink("speakers");
        server->loadSink(VirtualSink::usbHeadset("headphones", "Headphones"));
    }

    // The engine plays on sink, as the server and the model both say, without an error.
    bool settlesOn(const std::string& sink, std::chrono::milliseconds timeout = 10s)
    {
        return queue->runUntil(
            [&] {
                return server->defaultSinkName() == sink && model->currentOutputID() == server->sinkIndex(sink)
                    && !model->errorMessage() && !model->monitoringError();
            },
            timeout);
    }

    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    std::unique_ptr<PrivateSoundServer> server;
    std::shared_ptr<PulseAudioHardware> hardware;
    std::shared_ptr<SwitcherModel> model;
};

template <typename Action>
Clock::duration timed(Action action)
{
    const auto start = Clock::now();
    action();
    return Clock::now() - start;
}

} // namespace

// A frozen server costs the main thread one short deadline, after which every
// call fails at once with the usual error; when the server continues, the
// engine finds out by itself and switches again.
TEST_P(FrozenAndRestartedServerTest, AFrozenServerHoldsNoCallAndTheEngineRecoversByItself)
{
    ASSERT_TRUE(settlesOn("headphones"));

    server->suspend();
    const auto start = Clock::now();
    try {
        hardware->outputDevices();
        ADD_FAILURE() << "expected an error from a frozen server";
    } catch (const AudioHardwareError& error) {
        EXPECT_EQ(error.errorDescription(), "Couldn't read audio devices (PulseAudio 8).");
    }
    EXPECT_LT(Clock::now() - start, 1s) << "the first call waits one short deadline";
    // Ten more calls, each of which would wait out the deadline again without the fail-fast.
    const auto further = timed([&] {
        for (int call = 0; call < 5; ++call) {
            EXPECT_THROW(hardware->defaultOutputID(), AudioHardwareError);
            EXPECT_THROW(hardware->outputDevices(), AudioHardwareError);
        }
    });
    EXPECT_LT(further, 1s) << "calls after a missed deadline fail at once";
    const auto retry = timed([&] { model->retry(); });
    EXPECT_LT(retry, 1s) << "Retry against a frozen server";
    EXPECT_TRUE(model->errorMessage().has_value());

    EXPECT_TRUE(model->monitoringError().has_value()) << "Retry could not watch a frozen server";

    server->resume();
    // No Retry: the server's answer arrives as a device change, and monitoring
    // asked for during the freeze is in place, so a new device is followed.
    EXPECT_TRUE(queue->runUntil([&] { return !model->monitoringError(); }, 5s)) << "recovered by itself";
    server->loadSink(VirtualSink::usbHeadset("top", "Top Output"));
    EXPECT_TRUE(settlesOn("top")) << "switches again after the freeze";
}

// Killed and started again with the engine running: it reconnects, reads the
// devices again and applies the priority each time.
TEST_P(FrozenAndRestartedServerTest, TheEngineFollowsTheServerAcrossRestarts)
{
    ASSERT_TRUE(settlesOn("headphones"));
    for (int restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart + 1));
        server->kill();
        EXPECT_TRUE(queue->runUntil([&] { return model->errorMessage().has_value(); }, 5s)) << "the lost server shows";
        server->start();
        loadSinks();
        EXPECT_TRUE(settlesOn("headphones")) << "default " << server->defaultSinkName();
    }
}

QUILLMERE_ON_BOTH_SERVERS(FrozenAndRestartedServerTest);
