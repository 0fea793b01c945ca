#include "SharedSoundServer.h"
#include "StreamWatch.h"

#include "ChildProcess.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "audio/SilentOutput.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <thread>

#include <unistd.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

SwitchPreferences monitorThenSpeakers(bool automaticSwitching)
{
    SwitchPreferences preferences;
    preferences.devices = {DevicePreference("monitor", "Monitor", DeviceTransport::display, true),
                           DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)};
    preferences.automaticSwitching = automaticSwitching;
    return preferences;
}

} // namespace

namespace quillmere::testsupport {

// The test binary's helper mode: switches with the monitor first until the silent
// output is there, says "ready", and waits to be killed. Argument: the server.
int waitForDisplaysUntilKilled(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
        return 2;
    auto queue = std::make_shared<RunLoopMainQueue>();
    ServerView::Options options;
    options.server = arguments[0];
    ServerView view(options);
    auto model = SwitcherModel::create(std::make_shared<PulseAudioHardware>(queue, view),
                                       std::make_unique<InMemoryPreferencesStore>(monitorThenSpeakers(true)), queue);
    model->start();
    if (!queue->runUntil([&] { return view.state().sinkNamed(silentOutput::sinkName()) != nullptr; }, 5s))
        return 3;
    std::cout << "ready" << std::endl;
    for (;;)
        pause();
}

} // namespace quillmere::testsupport

namespace {

class DisplaySleepServerTest : public SharedSoundServerTest {
protected:
    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    std::unique_ptr<ServerView> view;
    std::shared_ptr<SwitcherModel> model;

    void startModel(bool waitsForSleepingDisplay, bool automaticSwitching = true)
    {
        const auto preferences = monitorThenSpeakers(automaticSwitching);
        ServerView::Options options;
        options.server = server().serverAddress();
        model.reset(); // the hardware of an earlier one reads the view
        view = std::make_unique<ServerView>(options);
        auto hardware = std::make_shared<PulseAudioHardware>(queue, *view);
        model = SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(preferences), queue);
        model->setWaitsForSleepingDisplay(waitsForSleepingDisplay);
        model->start();
    }

    void TearDown() override
    {
        if (model)
            model->stop();
        SharedSoundServerTest::TearDown();
    }

    // Runs the engine for that long, noting every default output the server has meanwhile.
    std::set<std::string> defaultsDuring(std::chrono::milliseconds duration)
    {
        std::set<std::string> seen;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            queue->runUntil([] { return false; }, 20ms);
            seen.insert(server().defaultSinkName());
        }
        return seen;
    }
};

} // namespace

// A monitor sleeps for five seconds: the sound waits on the hidden silent
// output instead of moving to the speakers, and the monitor is the default as
// soon as it is back.
TEST_P(DisplaySleepServerTest, ASleepingDisplayKeepsTheSoundOffTheSpeakers)
{
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    auto monitor = load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    startModel(true);
    ASSERT_EQ(server().defaultSinkName(), "monitor");
    EXPECT_TRUE(queue->runUntil([&] { return server().sinkIndex(silentOutput::sinkName()).has_value(); }, 5s))
        << "ready while the monitor is the default";
    const auto listed = model->devices();
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(),
                             [](const AudioDevice& device) { return device.uid == silentOutput::sinkName(); }));

    unload(monitor);
    const auto whileAsleep = defaultsDuring(5s);
    EXPECT_FALSE(whileAsleep.contains("speakers"));
    EXPECT_TRUE(whileAsleep.contains(silentOutput::sinkName()));
    EXPECT_EQ(model->sleepingDisplayUID(), std::optional<std::string>("monitor"));

    monitor = load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    // Well before the wait would have ended; the model ends its wait on the refresh that follows.
    EXPECT_TRUE(
        queue->runUntil([&] { return server().defaultSinkName() == "monitor" && !model->sleepingDisplayUID(); }, 3s));
    EXPECT_FALSE(model->sleepingDisplayUID());
    EXPECT_FALSE(defaultsDuring(1s).contains("speakers"));
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
}

// A player plays on the monitor and the monitor sleeps: its stream waits on
// the silent output and never plays on the speakers, not even for the moment
// the server's own fallback would take.
TEST_P(DisplaySleepServerTest, AStreamOnASleepingDisplayNeverPlaysOnTheSpeakers)
{
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    auto monitor = load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    startModel(true);
    ASSERT_EQ(server().defaultSinkName(), "monitor");
    ASSERT_TRUE(queue->runUntil([&] { return server().sinkIndex(silentOutput::sinkName()).has_value(); }, 5s));

    StreamWatch watch(server().serverAddress());
    const auto player = server().play();
    const std::string playerName = "Quillmere Test Player";
    const auto playsOn = [&](const std::string& sink) { return watch.playsOn(playerName, sink); };
    ASSERT_TRUE(queue->runUntil([&] { return playsOn("monitor"); }, 5s));

    for (int sleep = 0; sleep < 2; ++sleep) {
        SCOPED_TRACE(sleep);
        const auto since = StreamWatch::Clock::now();
        unload(monitor);
        EXPECT_TRUE(queue->runUntil([&] { return playsOn(silentOutput::sinkName()); }, 5s));
        queue->runFor(1s);
        EXPECT_TRUE(playsOn(silentOutput::sinkName()));
        EXPECT_EQ(model->sleepingDisplayUID(), std::optional<std::string>("monitor"));

        monitor = load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
        EXPECT_TRUE(queue->runUntil([&] { return playsOn("monitor") && !model->sleepingDisplayUID(); }, 5s));
        const auto visits = watch.visitsElsewhere(playerName, "monitor", since);
        EXPECT_TRUE(std::none_of(visits.begin(), visits.end(), [](const StreamWatch::Visit& visit) {
            return visit.sink == "speakers";
        })) << "the stream played on the speakers";
        queue->runFor(100ms);
    }
}

// Past the wait, and with the setting off, the next device takes over.
TEST_P(DisplaySleepServerTest, WithoutTheDisplayTheNextDeviceTakesOver)
{
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    const auto monitor = load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    startModel(false);
    ASSERT_EQ(server().defaultSinkName(), "monitor");
    unload(monitor);
    EXPECT_TRUE(queue->runUntil([&] { return server().defaultSinkName() == "speakers"; }, 5s));
    EXPECT_FALSE(server().sinkIndex(silentOutput::sinkName()).has_value());

    model->stop();
    const auto again = load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    startModel(true);
    ASSERT_EQ(server().defaultSinkName(), "monitor");
    unload(again);
    EXPECT_TRUE(queue->runUntil([&] { return server().defaultSinkName() == "speakers"; },
                                SwitcherModel::displaySleepWait + 5s));
    EXPECT_TRUE(queue->runUntil([&] { return !server().sinkIndex(silentOutput::sinkName()).has_value(); }, 5s))
        << "the silent output goes with the wait";
}

// The user hides the sleeping monitor: the speakers play at once, not after
// the wait, and the silent output goes.
TEST_P(DisplaySleepServerTest, HidingTheSleepingDisplayEndsTheWaitAtOnce)
{
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    const auto monitor = load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    server().setDefaultSink("monitor");
    startModel(true);
    ASSERT_TRUE(queue->runUntil([&] { return server().sinkIndex(silentOutput::sinkName()).has_value(); }, 5s));
    unload(monitor);
    ASSERT_TRUE(queue->runUntil([&] { return model->sleepingDisplayUID().has_value(); }, 5s));

    model->setHidden("monitor", true);
    EXPECT_FALSE(model->sleepingDisplayUID());
    EXPECT_TRUE(queue->runUntil(
        [&] { return server().defaultSinkName() == "speakers" && !server().sinkIndex(silentOutput::sinkName()); }, 2s));
}

// A run killed while the monitor played left the silent output, ranked to be
// the server's fallback. The next start, with switching paused and another
// output current, removes it: an unplug then falls back to a real output.
TEST_P(DisplaySleepServerTest, TheSilentOutputOfAKilledRunIsNoFallback)
{
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    const auto dac = load(VirtualSink::usbHeadset("dac", "DAC"));
    server().setDefaultSink("monitor");
    {
        const auto log = server().directory() / "killed-switching-run.log";
        ChildProcess run(std::filesystem::read_symlink("/proc/self/exe").string(),
                         {"--wait-for-displays-until-killed", server().serverAddress()}, server().clientEnvironment(),
                         log);
        const auto said = [&] {
            std::ifstream in(log);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        // Polled: nothing runs on this test's queue before its own model starts.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (said().find("ready") == std::string::npos && run.isRunning()
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(said().find("ready"), std::string::npos) << "the run said: " << said();
        ASSERT_TRUE(run.isRunning()) << "the run said: " << said();
        run.kill();
    }
    ASSERT_TRUE(server().sinkIndex(silentOutput::sinkName()).has_value()) << "the killed run left it";

    server().setDefaultSink("dac");
    startModel(true, false);
    EXPECT_TRUE(queue->runUntil([&] { return !server().sinkIndex(silentOutput::sinkName()).has_value(); }, 5s))
        << "the start removes it";
    unload(dac);
    const auto afterUnplug = defaultsDuring(1s);
    EXPECT_FALSE(afterUnplug.contains(silentOutput::sinkName()));
    EXPECT_FALSE(afterUnplug.contains("dac"));
}

// The server restarts while the monitor plays, then the monitor sleeps: the
// silent output is there again before it does, so the sound never reaches
// the speakers.
TEST_P(DisplaySleepServerTest, AfterAServerRestartASleepingDisplayStillKeepsTheSoundOffTheSpeakers)
{
    const auto loadSinks = [&] {
        load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
        return load(VirtualSink::hdmiDisplay("monitor", "Monitor"));
    };
    loadSinks();
    server().setDefaultSink("monitor");
    startModel(true);
    ASSERT_TRUE(queue->runUntil([&] { return server().sinkIndex(silentOutput::sinkName()).has_value(); }, 5s));

    server().restart();
    forgetLoaded();
    const auto monitor = loadSinks();
    ASSERT_TRUE(queue->runUntil(
        [&] {
            return model->currentDevice() && model->currentDevice()->uid == "monitor"
                && server().sinkIndex(silentOutput::sinkName()).has_value();
        },
        10s))
        << "the silent output is made again for the monitor";

    unload(monitor);
    const auto whileAsleep = defaultsDuring(2s);
    EXPECT_FALSE(whileAsleep.contains("speakers"));
    EXPECT_EQ(model->sleepingDisplayUID(), std::optional<std::string>("monitor"));
}

QUILLMERE_ON_BOTH_SERVERS(DisplaySleepServerTest);
