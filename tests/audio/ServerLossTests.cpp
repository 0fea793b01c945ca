#include "SharedSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

// Each test here has a server of its own: it kills or freezes it.
class ServerLossTest : public ::testing::TestWithParam<SoundServerKind> {
protected:
    void SetUp() override
    {
        if (!isInstalled(GetParam()))
            GTEST_SKIP() << name(GetParam()) << " is not installed";
        server = std::make_unique<PrivateSoundServer>(GetParam());
        PulseAudioHardware::Options options;
        options.server = server->serverAddress();
        options.timeout = 700ms;
        options.firstReconnectDelay = 50ms;
        options.longestReconnectDelay = 400ms;
        hardware = std::make_unique<PulseAudioHardware>(queue, options);
    }

    void TearDown() override
    {
        hardware.reset();
        if (server)
            server->resume();
    }

    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    std::unique_ptr<PrivateSoundServer> server;
    std::unique_ptr<PulseAudioHardware> hardware;
};

} // namespace

TEST_P(ServerLossTest, ALostServerIsReportedAndMonitoringResumesWhenItReturns)
{
    server->loadSink(VirtualSink::plain("before_crash"));
    std::vector<AudioChange> changes;
    hardware->startMonitoring([&](AudioChange change) { changes.push_back(change); });
    const auto devicesReported = [&] { return std::count(changes.begin(), changes.end(), AudioChange::devices) > 0; };

    server->kill();
    EXPECT_TRUE(queue->runUntil(devicesReported, 5s)) << "losing the server is a device change";
    try {
        hardware->outputDevices();
        FAIL() << "expected an error while the server is gone";
    } catch (const AudioHardwareError& error) {
        EXPECT_EQ(error.message(), "Couldn't read audio devices");
    }
    EXPECT_THROW(hardware->defaultOutputID(), AudioHardwareError);

    changes.clear();
    server->start();
    EXPECT_TRUE(queue->runUntil(devicesReported, 10s)) << "the server's return is a device change";
    EXPECT_NO_THROW(hardware->outputDevices());

    changes.clear();
    server->loadSink(VirtualSink::usbHeadset("after_restart"));
    EXPECT_TRUE(queue->runUntil(devicesReported, 5s)) << "monitoring resumed by itself";
    hardware->stopMonitoring();
}

TEST_P(ServerLossTest, AHungServerGivesAnErrorInsteadOfAHang)
{
    hardware->outputDevices(); // connected
    server->suspend();
    try {
        hardware->outputDevices();
        FAIL() << "expected an error from a hung server";
    } catch (const AudioHardwareError& error) {
        EXPECT_EQ(error.errorDescription(), "Couldn't read audio devices (PulseAudio 8)."); // timeout
    }
    EXPECT_THROW(hardware->startMonitoring([](AudioChange) {}), AudioHardwareError);
    server->resume();
    EXPECT_NO_THROW(hardware->outputDevices());
}

TEST_P(ServerLossTest, WithoutAServerEveryCallFailsCleanly)
{
    server->stop();
    EXPECT_THROW(hardware->outputDevices(), AudioHardwareError);
    EXPECT_THROW(hardware->defaultOutputID(), AudioHardwareError);
    EXPECT_THROW(hardware->setOutput(AudioDevice{1, "gone", "Gone", DeviceTransport::usb, std::nullopt}, false),
                 AudioHardwareError);
    try {
        hardware->startMonitoring([](AudioChange) {});
        FAIL() << "expected an error";
    } catch (const AudioHardwareError& error) {
        EXPECT_EQ(error.message(), "Couldn't watch audio device changes");
    }
    hardware->stopMonitoring();
}

QUILLMERE_ON_BOTH_SERVERS(ServerLossTest);
