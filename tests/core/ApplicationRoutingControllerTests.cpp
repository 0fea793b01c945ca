#include "RoutingFakes.h"

#include "core/ApplicationRoutingController.h"
#include "core/BuildInfo.h"
#include "core/InMemoryDefaults.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

constexpr std::int32_t ownPID = 999;
const AudioDevice builtIn{1, "builtin.uid", "Built-in Speakers", DeviceTransport::builtIn, std::nullopt};
const AudioDevice desk{7, "desk.uid", "Desk Speakers", DeviceTransport::usb, std::nullopt};
const ProfileApplication player{"org.example.Player", "Player", "/usr/share/applications/org.example.Player.desktop"};
const ProfileApplication browser{"browser", "Browser", "/usr/share/applications/browser.desktop"};

PlaybackStream stream(std::uint32_t id, std::string appID, bool playing, std::vector<std::uint32_t> devices = {1},
                      std::int32_t pid = 100)
{
    return PlaybackStream{id, pid, std::move(appID), "bin", std::nullopt, playing, std::move(devices)};
}

class ApplicationRoutingControllerTest : public ::testing::Test {
protected:
    ManualMainQueue main;
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeRoutingBackend> backend = std::make_shared<FakeRoutingBackend>();
    std::shared_ptr<FakeApplicationsSource> apps = std::make_shared<FakeApplicationsSource>();
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    std::unique_ptr<ApplicationRoutingController> controller;

    void SetUp() override
    {
        backend->devices = {builtIn, desk};
        backend->builder.now = [this] { return main.now(); };
        apps->running = {{player.id, player.name, player.url}, {browser.id, browser.name, browser.url}};
    }

    void make(bool isPreview = false)
    {
        ApplicationRoutingController::Environment environment;
        environment.mainQueue = &main;
        environment.backend = backend;
        environment.applications = apps;
        environment.defaults = defaults;
        environment.storageKey = "test.outputs";
        environment.routingQueue = queue;
        environment.background = background;
        environment.ownProcessID = ownPID;
        controller = std::make_unique<ApplicationRoutingController>(environment, isPreview);
    }

    // Runs the routing queue, the builders and the main queue until all are idle.
    void settle()
    {
        while (queue->runAll() + background->runAll() + static_cast<int>(main.runReady()) > 0) {
        }
    }
};

} // namespace

TEST_F(ApplicationRoutingControllerTest, PublishesControllerAndWorkerStatuses)
{
    make();
    controller->assign(player, desk);
    controller->assign(browser, AudioDevice{9, "gone.uid", "Gone", DeviceTransport::usb, std::nullopt});
    controller->assign({"quiet", "Quiet", "/q.desktop"}, desk);
    controller->setEnabled(true);
    controller->start();
    settle();
    EXPECT_EQ(controller->statuses().at(player.id), "Waiting for application audio");
    backend->processes = {stream(10, player.id, true), stream(11, "quiet", false), stream(12, browser.id, true)};
    main.advance(seconds(0.75));
    settle();
    EXPECT_EQ(controller->statuses(),
              (std::map<std::string, std::string>{
                  {"browser", "Output disconnected · original output"},
                  {"org.example.Player", "Starting · play audio in this app"},
                  {"quiet", "Waiting for application audio"},
              }));
    ASSERT_EQ(backend->builder.built.size(), 1u);
    const auto& built = backend->builder.built[0]->request;
    EXPECT_EQ(built.streams, (std::vector<std::uint32_t>{10}));
    EXPECT_EQ(built.target, desk);
    EXPECT_EQ(built.sources, (std::vector<std::uint32_t>{1}));

    main.advance(seconds(0.75));
    settle();
    EXPECT_EQ(controller->statuses().at(player.id), "Routing · Desk Speakers");

    controller->setEnabled(false);
    settle();
    EXPECT_TRUE(controller->statuses().empty());
    EXPECT_EQ(backend->builder.built[0]->stopCount, 1) << "switching routing off releases the route";
    EXPECT_EQ(defaults->boolean("test.outputs.enabled"), false);
}

TEST_F(ApplicationRoutingControllerTest, RequestsGatherEveryOwnedStreamButNeverOurOwn)
{
    apps->running[1].url = "/opt/browser";
    make();
    controller->assign(browser, desk);
    backend->processes = {
        stream(22, browser.id, true, {3}),
        stream(21, "", false, {1}, 300), // a helper found through its application's location
        stream(23, browser.id, true, {3}, ownPID), // this program's own stream
        stream(24, "other", true, {1}),
    };
    backend->processes[1].executablePath.reset();
    apps->locationsByProcess[300] = "/opt/browser/helper/renderer";
    controller->setEnabled(true);
    settle();
    ASSERT_EQ(backend->builder.built.size(), 1u);
    const auto& built = backend->builder.built[0]->request;
    EXPECT_EQ(built.streams, (std::vector<std::uint32_t>{21, 22}));
    EXPECT_EQ(built.sources, (std::vector<std::uint32_t>{1, 3}));
}

// Two entries that start the same program: the stream goes to the one with an output, and
// when both have one, to the nearest.
TEST_F(ApplicationRoutingControllerTest, AStreamOfTwoEntriesGoesToTheAssignedOne)
{
    const ProfileApplication twin{"org.example.PlayerTwin", "Player Twin", "/twin.desktop"};
    apps->idsByProcess[400] = {player.id, twin.id};
    make();
    controller->assign(twin, desk);
    backend->processes = {stream(30, "", true, {1}, 400)};
    controller->setEnabled(true);
    settle();
    ASSERT_EQ(backend->builder.built.size(), 1u);
    EXPECT_EQ(backend->builder.built[0]->request.app.applicationID, twin.id);

    controller->assign(player, desk);
    settle();
    EXPECT_EQ(backend->builder.built.back()->request.app.applicationID, player.id);
    EXPECT_EQ(controller->statuses().at(twin.id), "Waiting for application audio");
}

TEST_F(ApplicationRoutingControllerTest, ResultOfAnOlderGenerationIsDroppedAndRefreshRunsAgain)
{
    make();
    controller->assign(player, desk);
    backend->processes = {stream(10, player.id, true)};
    controller->setEnabled(true);
    EXPECT_TRUE(controller->isBusy());
    const auto generation = controller->generation();

    controller->assign(browser, desk); // while the reconcile is in flight
    EXPECT_EQ(controller->generation(), generation + 1);
    EXPECT_EQ(queue->pending(), 1u) << "no second reconcile while one is in flight";
    queue->runAll();
    main.runReady();
    EXPECT_TRUE(controller->statuses().empty()) << "the stale result is not published";
    EXPECT_TRUE(controller->isBusy()) << "a new refresh started at once";
    queue->runAll();
    main.runReady();
    EXPECT_EQ(controller->statuses(),
              (std::map<std::string, std::string>{
                  {"browser", "Waiting for application audio"},
                  {"org.example.Player", "Starting · play audio in this app"},
              }));
}

TEST_F(ApplicationRoutingControllerTest, ReadFailuresShowAndClearOnTheNextGoodRefresh)
{
    defaults->setData("test.outputs", "{broken");
    make();
    EXPECT_EQ(controller->error(), "Saved application outputs could not be read.");
    controller->assign(player, desk);
    backend->processes = {stream(10, player.id, true)};
    controller->setEnabled(true);
    controller->start();
    settle();
    EXPECT_FALSE(controller->error()) << "a normal refresh clears the load message";
    main.advance(seconds(0.75));
    settle();
    EXPECT_EQ(controller->statuses().at(player.id), "Routing · Desk Speakers");

    backend->readFailure = "Read audio list: PulseAudio 6.";
    main.advance(seconds(0.75));
    settle();
    EXPECT_EQ(controller->error(), "Read audio list: PulseAudio 6.");
    EXPECT_TRUE(controller->statuses().empty());
    EXPECT_EQ(backend->builder.built[0]->stopCount, 1) << "a failed read tears down every route";
    EXPECT_FALSE(controller->isBusy());

    backend->readFailure.reset();
    main.advance(seconds(0.75));
    settle();
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(controller->statuses().at(player.id), "Starting · play audio in this app");
}

TEST_F(ApplicationRoutingControllerTest, ListsRunningAndAssignedApplicationsSortedWithoutDuplicates)
{
    apps->running.push_back({buildInfo::organisationPrefix() + ".app", "Quillmere", "/q.desktop"});
    apps->running.push_back({"hidden", "Hidden", "/h.desktop", false});
    apps->running.push_back({"nourl", "No URL", std::nullopt});
    apps->running.push_back({"stem", std::nullopt, "/usr/share/applications/stem.desktop"});
    apps->running.push_back({player.id, "Player again", "/elsewhere"});
    apps->installed["installed"] = "/usr/share/applications/installed.desktop";
    make();
    controller->assign({"installed", "installed app", ""}, desk);
    controller->assign({"gone", "Gone App", ""}, desk);
    const std::vector<ProfileApplication> expected{
        browser,
        {"gone", "Gone App", "/missing/Gone App.app"},
        {"installed", "installed app", "/usr/share/applications/installed.desktop"},
        player,
        {"stem", "stem", "/usr/share/applications/stem.desktop"},
    };
    EXPECT_EQ(controller->applications(), expected);
    EXPECT_TRUE(controller->statuses().empty()) << "routing is off";
    EXPECT_EQ(queue->pending(), 0u);

    // Stored in name order; preview reads and writes nothing.
    const auto stored = decodeApplicationOutputs(*defaults->data("test.outputs"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].applicationID, "gone");
    controller.reset();
    make(true);
    EXPECT_TRUE(controller->assignments().empty());
    controller->setEnabled(true);
    controller->assign(player, desk);
    EXPECT_EQ(decodeApplicationOutputs(*defaults->data("test.outputs")).size(), 2u);
    EXPECT_FALSE(defaults->contains("test.outputs.enabled"));
    EXPECT_EQ(queue->pending(), 0u) << "nothing is routed in preview";
}

TEST_F(ApplicationRoutingControllerTest, StreamEventsRefreshWithinMilliseconds)
{
    make();
    controller->assign(player, desk);
    controller->setEnabled(true);
    controller->start();
    settle();
    EXPECT_EQ(controller->statuses().at(player.id), "Waiting for application audio");

    backend->processes = {stream(10, player.id, true)};
    backend->streamsChanged();
    backend->streamsChanged(); // a burst makes one refresh
    main.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(queue->pending(), 1u);
    settle();
    EXPECT_EQ(backend->builder.built.size(), 1u);
    EXPECT_EQ(controller->statuses().at(player.id), "Starting · play audio in this app");
}

// The main thread never waits for the server: every read runs on the routing queue,
// and what it read comes back as a main-queue task.
TEST_F(ApplicationRoutingControllerTest, RefreshReadsTheServerOnTheRoutingQueueOnly)
{
    int reads = 0;
    backend->onRead = [&] { ++reads; };
    make();
    controller->assign(player, desk);
    backend->processes = {stream(10, player.id, true)};
    controller->setEnabled(true);
    controller->start();
    main.advance(seconds(0.75)); // a tick while the first read waits on the queue
    main.runReady();
    EXPECT_EQ(reads, 0) << "nothing is read on the main thread";
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(queue->pending(), 1u) << "one read at a time";

    queue->runAll();
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(controller->statuses().empty()) << "published on the main thread only";
    main.runReady();
    EXPECT_EQ(queue->pending(), 1u) << "the requests go to the worker on the routing queue";
    settle();
    EXPECT_EQ(controller->statuses().at(player.id), "Starting · play audio in this app");
    EXPECT_FALSE(controller->isBusy());
}

// With a backend that announces every change, a tick with nothing announced reads
// nothing, once the routes are built and need no checks of their own; with routing
// off the tick does not run at all.
TEST_F(ApplicationRoutingControllerTest, ATickWithNothingChangedReadsNothing)
{
    int reads = 0;
    backend->onRead = [&] { ++reads; };
    backend->announcesEveryChange = true;
    backend->builder.configure = [](FakeRouteState& route) { route.reportsChanges = true; };
    make();
    controller->assign(player, desk);
    backend->processes = {stream(10, player.id, true)};
    controller->setEnabled(true);
    controller->start();
    settle();
    main.advance(seconds(0.75)); // the route built meanwhile is checked
    settle();
    ASSERT_EQ(controller->statuses().at(player.id), "Routing · Desk Speakers");

    const auto settled = reads;
    for (int tick = 0; tick < 4; ++tick) {
        main.advance(seconds(0.75));
        settle();
    }
    EXPECT_EQ(reads, settled);

    backend->processes = {stream(10, player.id, true), stream(11, player.id, true)};
    backend->streamsChanged();
    main.advance(seconds(0.75));
    settle();
    EXPECT_EQ(reads, settled + 1);
    EXPECT_EQ(backend->builder.built.back()->request.streams, (std::vector<std::uint32_t>{10, 11}));

    // A route that needs its checks is read for at every tick.
    backend->builder.configure = {};
    controller->setEnabled(false);
    settle();
    EXPECT_EQ(main.pendingCount(), 0u) << "no tick while routing is off";
    controller->setEnabled(true);
    settle();
    const auto checked = reads;
    main.advance(seconds(0.75));
    settle();
    main.advance(seconds(0.75));
    settle();
    EXPECT_EQ(reads, checked + 2);
}

TEST_F(ApplicationRoutingControllerTest, UnwritableListKeepsTheChangeInMemoryAndShowsWhy)
{
    make();
    controller->assign(player, desk);
    const auto stored = defaults->data("test.outputs");
    controller->assign({"bad", "Bad \xff name", "/bad.desktop"}, desk);
    ASSERT_TRUE(controller->error());
    EXPECT_FALSE(controller->error()->empty());
    EXPECT_EQ(controller->assignments().size(), 2u);
    EXPECT_EQ(defaults->data("test.outputs"), stored) << "nothing is stored when encoding fails";
}
