#include "PrivateSoundServer.h"
#include "SharedSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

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

        ServerView::Options options;
        options.server = server->serverAddress();
        options.firstReconnectDelay = 50ms;
        options.longestReconnectDelay = 400ms;
        view = std::make_unique<ServerView>(options);
        hardware = std::make_shared<PulseAudioHardware>(queue, *view);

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
        view.reset();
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
    std::unique_ptr<ServerView> view;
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

// Reads answer from the live view, frozen server or not. A switch the frozen
// server can't answer costs the main thread one short deadline, and the next
// ones none; when the server continues, the engine finds out by itself and
// follows a new device without Retry.
TEST_P(FrozenAndRestartedServerTest, AFrozenServerHoldsNoCallAndTheEngineRecoversByItself)
{
    ASSERT_TRUE(settlesOn("headphones"));
    const auto headphones = server->sinkIndex("headphones");
    const auto devices = hardware->outputDevices();
    const auto speakers =
        std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.uid == "speakers"; });
    ASSERT_NE(speakers, devices.end());

    server->suspend();
    const auto reads = timed([&] {
        for (int call = 0; call < 10; ++call) {
            EXPECT_EQ(hardware->outputDevices().size(), devices.size());
            EXPECT_EQ(hardware->defaultOutputID(), headphones);
        }
    });
    EXPECT_LT(reads, 100ms) << "reads never wait on the server";
    EXPECT_LT(timed([&] { hardware->setOutput(*speakers, false); }), 1s) << "the first switch waits one deadline";
    EXPECT_LT(timed([&] {
                  for (int call = 0; call < 5; ++call)
                      hardware->setOutput(*speakers, false);
              }),
              100ms)
        << "a server that left a switch unanswered is not waited for again";
    EXPECT_LT(timed([&] { model->retry(); }), 1s) << "Retry against a frozen server";

    server->resume();
    // The switches sent during the freeze arrive; then the engine puts its first choice back.
    EXPECT_TRUE(settlesOn("headphones")) << "default " << server->defaultSinkName();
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
        EXPECT_TRUE(settlesOn("headphones"))
            << "default " << server->defaultSinkName() << ", shown " << model->errorMessage().value_or("no error");
    }
}

QUILLMERE_ON_BOTH_SERVERS(FrozenAndRestartedServerTest);
