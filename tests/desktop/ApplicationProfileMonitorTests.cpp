/*
 * Drives ApplicationProfileMonitor over a fixture tree that holds its own process table, programs
 * and desktop entries. The watcher scans the tree on a 20 ms timer, the monitor passes the running
 * application IDs on, and a recording receiver keeps each call for the tests to inspect.
 * DesktopRoutingApplications shares the watcher in one test, which shows that the timer runs as
 * long as either of them needs it.
 */
#include "FixtureTree.h"
#include "core/BuildInfo.h"
#include "desktop/ApplicationProfileMonitor.h"
#include "desktop/DesktopRoutingApplications.h"
#include "desktop/RunningApplicationsWatcher.h"
#include "desktop/SessionSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace quillmere {
namespace {

// Keeps every call in order, so tests can count reports as well as read the last one. In reasons,
// nullopt is a call that says nothing blocks output control, which differs from no call at all.
class RecordingReceiver : public RunningApplicationsReceiver {
public:
    void updateRunningApplications(const std::set<std::string>& ids) override { reports.push_back(ids); }
    void setOutputControlBlockReason(const std::optional<std::string>& reason) override { reasons.push_back(reason); }

    std::vector<std::set<std::string>> reports;
    std::vector<std::optional<std::string>> reasons;
};

// All paths lie inside the tree, so applications installed or running on the test machine don't
// show up. Two programs exist: an ordinary player, and one whose entry has the ID of the release
// build.
class Monitor : public ::testing::Test {
protected:
    Monitor()
    {
        roots.applicationDirectories = {tree.path("applications")};
        roots.procRoot = tree.path("proc");
        roots.executableSearchPath = {tree.path("bin")};
        roots.user = ::getuid();
        // Made here because a test may start the monitor before it adds its first process.
        std::filesystem::create_directories(tree.path("proc"));
        tree.program("bin/player");
        tree.program("bin/quillmere");
        tree.entry("applications/player.desktop", "Name=Player\nExec=player\n");
        tree.entry("applications/" + buildInfo::organisationPrefix() + ".app.desktop",
                   "Name=Quillmere\nExec=quillmere\n");
    }

    // An empty set can also mean that nothing was reported yet. Tests that must tell the two apart
    // look at the reports themselves.
    std::set<std::string> lastReport() const
    {
        return receiver->reports.empty() ? std::set<std::string>{} : receiver->reports.back();
    }

    testing::FixtureTree tree;
    ApplicationRoots roots;
    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
};

TEST_F(Monitor, ReportsLaunchesAndQuitsPromptly)
{
    tree.process(50, tree.path("bin/player"));
    RunningApplicationsWatcher watcher(roots, std::chrono::milliseconds(20));
    // No connection of this name was ever opened, so the object stays disconnected and the signals
    // come only from the emits below.
    SessionSignals sessionSignals(QDBusConnection(QStringLiteral("not connected")));
    ApplicationProfileMonitor monitor(receiver, false, &watcher, &sessionSignals);
    // With rules in force before start, start scans at once: the first report is checked without
    // running the event loop.
    monitor.setRulesInForce(true);

    monitor.start();
    ASSERT_EQ(receiver->reports.size(), 1u);
    EXPECT_EQ(lastReport(), (std::set<std::string>{"player"}));
    EXPECT_TRUE(receiver->reasons.empty()); // not a development build
    monitor.start(); // already watching
    EXPECT_EQ(receiver->reports.size(), 1u);

    tree.process(60, tree.path("bin/quillmere"));
    ASSERT_TRUE(
        testing::runEventsUntil([&] { return lastReport().contains(buildInfo::organisationPrefix() + ".app"); }));
    tree.endProcess(50);
    ASSERT_TRUE(testing::runEventsUntil([&] { return !lastReport().contains("player"); }));
    EXPECT_TRUE(receiver->reasons.empty());

    // Waking and returning to the session refresh even when nothing changed.
    const auto before = receiver->reports.size();
    emit sessionSignals.resumed();
    emit sessionSignals.sessionActivated();
    // No events are processed between the emits and this check, so each signal must report within
    // its own emit and the timer can't add to the count.
    EXPECT_EQ(receiver->reports.size(), before + 2);

    monitor.stop();
    EXPECT_FALSE(watcher.isWatching());
    monitor.stop();
    const auto stopped = receiver->reports.size();
    // After stop a new player appears, and a signal, the event loop and a direct rescan each get a
    // chance to report it. None may reach the receiver.
    tree.process(70, tree.path("bin/player"));
    emit sessionSignals.resumed();
    QCoreApplication::processEvents();
    watcher.rescan();
    EXPECT_EQ(receiver->reports.size(), stopped);
}

// The process table is read on a timer only while someone needs it: application
// rules in force, or the running applications on screen. Routing alone reads it
// when the sound server announces a new stream.
TEST_F(Monitor, TheProcessTableIsWatchedOnlyWhileSomethingNeedsIt)
{
    tree.process(50, tree.path("bin/player"));
    RunningApplicationsWatcher watcher(roots, std::chrono::milliseconds(20));
    ApplicationProfileMonitor monitor(receiver, false, &watcher, nullptr);
    DesktopRoutingApplications routing(&watcher);

    monitor.start();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_TRUE(receiver->reports.empty());

    monitor.setRulesInForce(true);
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_EQ(lastReport(), (std::set<std::string>{"player"}));

    routing.setInSight(true);
    // Being in sight is a state and not a count, so the single call with false further down
    // releases the watcher despite two calls with true.
    routing.setInSight(true); // once is enough
    monitor.setRulesInForce(false);
    EXPECT_TRUE(watcher.isWatching()); // still on screen
    routing.setInSight(false);
    EXPECT_FALSE(watcher.isWatching());

    // A new player found from the server's news, without any timer.
    tree.process(60, tree.path("bin/quillmere"));
    // The timer is off by now, so this call has to bring the process list up to date by itself.
    routing.audioClientsChanged();
    const auto running = routing.runningApplications();
    EXPECT_TRUE(std::any_of(running.begin(), running.end(), [](const RunningApplication& application) {
        return application.id == buildInfo::organisationPrefix() + ".app";
    }));

    // Rules again while the monitor is stopped: nothing is watched until it starts.
    monitor.stop();
    // The monitor remembers this while stopped and acts on it in start.
    monitor.setRulesInForce(true);
    EXPECT_FALSE(watcher.isWatching());
    monitor.start();
    EXPECT_TRUE(watcher.isWatching());
    monitor.stop();
    EXPECT_FALSE(watcher.isWatching());
}

// The true passed to the constructor marks a development build. Rules are never put in force here
// and the launch is still noticed, so such a build watches the process table for its own sake.
TEST_F(Monitor, DevelopmentBuildYieldsWhileTheReleaseBuildRuns)
{
    RunningApplicationsWatcher watcher(roots, std::chrono::milliseconds(20));
    ApplicationProfileMonitor monitor(receiver, true, &watcher, nullptr);
    monitor.start();
    ASSERT_EQ(receiver->reasons.size(), 1u);
    // The first call carries no reason, as the release build isn't running yet.
    EXPECT_EQ(receiver->reasons.back(), std::nullopt);

    tree.process(80, tree.path("bin/quillmere"));
    ASSERT_TRUE(testing::runEventsUntil([&] { return receiver->reasons.back().has_value(); }));
    EXPECT_EQ(*receiver->reasons.back(), ApplicationProfileMonitor::releaseBuildRunningReason);
    EXPECT_EQ(receiver->reasons.size(), receiver->reports.size()); // the reason comes with every report

    tree.endProcess(80);
    ASSERT_TRUE(testing::runEventsUntil([&] { return !receiver->reasons.back().has_value(); }));
}

} // namespace
} // namespace quillmere
