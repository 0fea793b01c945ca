#pragma once

#include "PrivateSoundServer.h"
#include "RoutingHarness.h"
#include "SharedSoundServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Routing tests on the shared server: each test has three sinks and media roles
// of its own, prefix_speakers_N, prefix_headset_N and prefix_display_N, so what
// one test leaves in the server's memory never meets another. Speakers are the default.
class SharedServerRoutingTest : public SharedSoundServerTest, public quillmere::testsupport::RoutingHarness {
protected:
    explicit SharedServerRoutingTest(std::string prefix)
        : prefix_(std::move(prefix))
    {
    }

    std::string suffix;
    std::string speakers;
    std::string headset;
    std::string third;
    std::uint32_t headsetModule = 0;
    std::uint32_t thirdModule = 0;

    void SetUp() override
    {
        SharedSoundServerTest::SetUp();
        if (IsSkipped())
            return;
        attach(server());
        suffix = std::to_string(++counter_);
        speakers = prefix_ + "_speakers_" + suffix;
        headset = prefix_ + "_headset_" + suffix;
        third = prefix_ + "_display_" + suffix;
        load(quillmere::testsupport::VirtualSink::builtInSpeakers(speakers));
        headsetModule = load(quillmere::testsupport::VirtualSink::usbHeadset(headset));
        thirdModule = load(quillmere::testsupport::VirtualSink::hdmiDisplay(third));
        ASSERT_TRUE(makeDefault(speakers));
    }

    void TearDown() override
    {
        quit(); // returns every stream before the sinks go
        SharedSoundServerTest::TearDown();
    }

    std::string role(const std::string& name) { return name + suffix; }

private:
    std::string prefix_;
    static inline int counter_ = 0;
};

// Routing tests on a server of each test's own, which they stall, restart or
// drop: speakers prefix_speakers, the default, and a headset prefix_headset.
class OwnServerRoutingTest : public ::testing::TestWithParam<quillmere::testsupport::SoundServerKind>,
                             protected quillmere::testsupport::RoutingHarness {
protected:
    explicit OwnServerRoutingTest(std::string prefix)
        : prefix_(std::move(prefix))
    {
    }

    std::unique_ptr<quillmere::testsupport::PrivateSoundServer> server;

    void SetUp() override
    {
        if (!quillmere::testsupport::isInstalled(GetParam()))
            GTEST_SKIP() << quillmere::testsupport::name(GetParam()) << " is not installed";
        server = std::make_unique<quillmere::testsupport::PrivateSoundServer>(GetParam());
        attach(*server);
        loadSinks();
    }

    void TearDown() override
    {
        if (server)
            server->resume();
        quit();
    }

    void loadSinks()
    {
        server->loadSink(quillmere::testsupport::VirtualSink::builtInSpeakers(prefix_ + "_speakers"));
        server->loadSink(quillmere::testsupport::VirtualSink::usbHeadset(prefix_ + "_headset"));
        ASSERT_TRUE(makeDefault(prefix_ + "_speakers"));
    }

private:
    std::string prefix_;
};
