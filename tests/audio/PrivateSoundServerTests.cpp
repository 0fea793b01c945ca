/*
 * Exercises the private sound server that other tests rely on, once per server kind. One pass
 * loads a sink, plays a stream to it, restarts the server and lets everything go out of scope.
 * What must be gone is checked after that scope, from a process id and a folder path noted inside
 * it.
 */
#include "PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace quillmere::testsupport;

namespace {

class PrivateSoundServerTest : public ::testing::TestWithParam<SoundServerKind> {
protected:
    void SetUp() override
    {
        if (!isInstalled(GetParam()))
            GTEST_SKIP() << name(GetParam()) << " is not installed";
    }
};

bool processExists(pid_t pid)
{
    // Signal 0 delivers nothing and just tests the pid. An ended child that has not been reaped
    // still counts as existing, so a pass also shows that the stream's process was waited for.
    return ::kill(pid, 0) == 0;
}

} // namespace

// The harness itself: sinks with properties, a real stream, and nothing left behind.
TEST_P(PrivateSoundServerTest, LoadsSinksPlaysStreamsAndLeavesNothingRunning)
{
    pid_t streamPid = 0;
    std::filesystem::path folder;
    {
        PrivateSoundServer server(GetParam());
        folder = server.directory();
        const auto module = server.loadSink(VirtualSink::usbHeadset("usb_headset"));
        EXPECT_TRUE(server.sinkIndex("usb_headset").has_value());
        EXPECT_NE(server.pactl({"list", "sinks"}).find("device.bus = \"usb\""), std::string::npos);

        auto stream = server.play({.sink = "usb_headset", .applicationName = "Harness Player"});
        streamPid = stream->pid();
        EXPECT_EQ(server.streamSinks().at("Harness Player"), "usb_headset");

        server.restart();
        EXPECT_TRUE(server.isRunning());
        EXPECT_FALSE(server.sinkIndex("usb_headset").has_value()) << "a restarted server starts empty";
        (void)module;
    }
    EXPECT_FALSE(processExists(streamPid));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(Servers, PrivateSoundServerTest,
                         ::testing::Values(SoundServerKind::pulseAudio, SoundServerKind::pipeWire),
                         [](const auto& info) { return std::string(name(info.param)); });
