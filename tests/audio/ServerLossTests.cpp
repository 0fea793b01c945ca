/*
 * Takes the sound server away from a live ServerView and PulseAudioHardware, by killing, freezing
 * or stopping it, and checks which calls throw, which still answer and which changes are reported.
 * The fixture builds the hardware on the view and the view on a private server's address, so they
 * are taken down in the opposite order. Changes are delivered through the queue, so the tests run
 * it with runUntil or runFor while they wait.
 */
#include "SharedSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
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
        // The skip leaves SetUp with all three pointers null; GoogleTest still calls TearDown,
        // which therefore checks the server before using it.
        if (!isInstalled(GetParam()))
            GTEST_SKIP() << name(GetParam()) << " is not installed";
        server = std::make_unique<PrivateSoundServer>(GetParam());
        ServerView::Options options;
        options.server = server->serverAddress();
        options.firstReconnectDelay = 50ms;
        options.longestReconnectDelay = 400ms;
        view = std::make_unique<ServerView>(options);
        hardware = std::make_unique<PulseAudioHardware>(queue, *view, PulseAudioHardware::Options{700ms});
    }

    void TearDown() override
    {
        // The hardware was built on a reference to the view, so it must go first. The server is
        // resumed last, in case a test ended while it was frozen.
        hardware.reset();
        view.reset();
        if (server)
            server->resume();
    }

    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    std::unique_ptr<PrivateSoundServer> server;
    std::unique_ptr<ServerView> view;
    std::unique_ptr<PulseAudioHardware> hardware;
};

} // namespace

TEST_P(ServerLossTest, ALostServerIsReportedAndMonitoringResumesWhenItReturns)
{
    server->loadSink(VirtualSink::plain("before_crash"));
    std::vector<AudioChange> changes;
    hardware->startMonitoring([&](AudioChange change) { changes.push_back(change); });
    // Reads changes by reference, so clearing the vector arms the same condition for the next
    // wait.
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

    // Otherwise the report of the loss would already satisfy the wait for the return.
    changes.clear();
    server->start();
    EXPECT_TRUE(queue->runUntil(devicesReported, 10s)) << "the server's return is a device change";
    EXPECT_NO_THROW(hardware->outputDevices());

    changes.clear();
    // Nothing calls startMonitoring again, so the report of this sink must come from the
    // monitoring begun before the kill.
    server->loadSink(VirtualSink::usbHeadset("after_restart"));
    EXPECT_TRUE(queue->runUntil(devicesReported, 5s)) << "monitoring resumed by itself";
    hardware->stopMonitoring();
}

// A frozen server holds no read: the view answers with what it last saw.
TEST_P(ServerLossTest, AHungServerHoldsNoRead)
{
    server->loadSink(VirtualSink::plain("before_freeze"));
    // The view must have seen the sink before the freeze, since afterwards it can answer only from
    // what it holds.
    ASSERT_TRUE(queue->runUntil(
        [&] {
            const auto devices = hardware->outputDevices();
            return std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.uid == "before_freeze"; });
        },
        5s));
    server->suspend();
    const auto start = std::chrono::steady_clock::now();
    const auto devices = hardware->outputDevices();
    EXPECT_NO_THROW(hardware->startMonitoring([](AudioChange) {}));
    // The clock covers both the read and startMonitoring, so neither may wait for the frozen
    // server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.uid == "before_freeze"; }));
    server->resume();
    EXPECT_NO_THROW(hardware->outputDevices());
    hardware->stopMonitoring();
}

// Without a server every call fails with the usual error, and monitoring waits for one
// for as long as it runs: a server that starts late is followed from its first moment.
TEST_P(ServerLossTest, WithoutAServerCallsFailCleanlyAndALateServerIsFollowed)
{
    // Replaces the fixture's pair with one that has never seen a server, so no remembered state
    // can answer the reads.
    hardware.reset();
    view.reset();
    server->stop();
    ServerView::Options options; // the program's own delays
    options.server = server->serverAddress();
    view = std::make_unique<ServerView>(options);
    hardware = std::make_unique<PulseAudioHardware>(queue, *view);
    try {
        hardware->outputDevices();
        FAIL() << "expected an error without a server";
    } catch (const AudioHardwareError& error) {
        EXPECT_EQ(error.errorDescription(), "Couldn't read audio devices (PulseAudio 6).");
    }
    EXPECT_THROW(hardware->defaultOutputID(), AudioHardwareError);
    EXPECT_THROW(hardware->setOutput(AudioDevice{1, "gone", "Gone", DeviceTransport::usb, std::nullopt}, false),
                 AudioHardwareError);
    std::vector<AudioChange> changes;
    EXPECT_NO_THROW(hardware->startMonitoring([&](AudioChange change) { changes.push_back(change); }));

    // Gives the reconnect attempts time to fail and back off before the server appears.
    queue->runFor(3s);
    server->start();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(queue->runUntil([&] { return !changes.empty(); }, 10s)) << "the server's arrival is a device change";
    // The wait above allows 10 s but the limit is 2 s, so an arrival noticed after 4 s fails here
    // as late, not there as missing.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_NO_THROW(hardware->outputDevices());
    hardware->stopMonitoring();
}

QUILLMERE_ON_BOTH_SERVERS(ServerLossTest);
