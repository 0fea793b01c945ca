/*
 * Drives ApplicationRoutingController against a fake backend, a fake application list and
 * in-memory defaults, with a main queue that moves only when a test advances it. Tests set up the
 * fakes, call make(), then assign outputs and switch routing on. After that they change the fakes
 * and call announce(), which stands for the server's news and runs the refresh. Results are read
 * in two places: the controller's statuses and error, which the user sees, and the routes handed
 * to the backend. Both have to agree after each step, since a status can change while the route
 * stays the same.
 */
#include "RoutingFakes.h"

#include "core/ApplicationRoutingController.h"
#include "core/BuildInfo.h"
#include "core/InMemoryDefaults.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace quillmere {

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// ApplicationRouteStatus; in the unnamed namespace below it would not be found.
void PrintTo(const ApplicationRouteStatus& status, std::ostream* out)
{
    *out << static_cast<int>(status.kind) << " " << status.detail;
}

} // namespace quillmere

namespace {

using Status = ApplicationRouteStatus;

constexpr std::int32_t ownPID = 999;
const AudioDevice builtIn{1, "builtin.uid", "Built-in Speakers", DeviceTransport::builtIn, std::nullopt};
const AudioDevice desk{7, "desk.uid", "Desk Speakers", DeviceTransport::usb, std::nullopt};
const ProfileApplication player{"org.example.Player", "Player", "/usr/share/applications/org.example.Player.desktop"};
const ProfileApplication browser{"browser", "Browser", "/usr/share/applications/browser.desktop"};

// The default process ID differs from ownPID, so a stream counts as another program's unless a
// test passes ownPID.
PlaybackStream stream(std::uint32_t id, std::string appID, bool playing, std::int32_t pid = 100)
{
    return PlaybackStream{id, pid, std::move(appID), "bin", std::nullopt, playing};
}

class ApplicationRoutingControllerTest : public ::testing::Test {
protected:
    // Declared before the controller, which gets its bare address: members are destroyed in
    // reverse order, so the queue outlives the controller.
    ManualMainQueue main;
    std::shared_ptr<FakeRoutingBackend> backend = std::make_shared<FakeRoutingBackend>();
    std::shared_ptr<FakeApplicationsSource> apps = std::make_shared<FakeApplicationsSource>();
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    std::unique_ptr<ApplicationRoutingController> controller;

    void SetUp() override
    {
        // Only these two outputs are present, so an assignment to another UID reads as
        // disconnected.
        backend->devices = {builtIn, desk};
        apps->running = {{player.id, player.name, player.url}, {browser.id, browser.name, browser.url}};
    }

    // Called by each test after it has prepared the fakes, because the saved list is already read
    // during construction. A second call builds a new controller on the same backend and defaults,
    // as after a restart.
    void make(bool isPreview = false)
    {
        ApplicationRoutingController::Environment environment;
        environment.mainQueue = &main;
        environment.backend = backend;
        environment.applications = apps;
        environment.defaults = defaults;
        environment.storageKey = "test.outputs";
        environment.ownProcessID = ownPID;
        controller = std::make_unique<ApplicationRoutingController>(environment, isPreview);
    }

    // The server announces a change; the refresh it brings runs.
    void announce()
    {
        backend->streamsChanged();
        main.advance(std::chrono::milliseconds(5));
    }
};

} // namespace

TEST_F(ApplicationRoutingControllerTest, StatusesComeFromTheAssignmentsTheStreamsAndThePlacement)
{
    make();
    controller->assign(player, desk);
    // This device isn't among the backend's, so the browser gets no route even while it plays.
    controller->assign(browser, AudioDevice{9, "gone.uid", "Gone", DeviceTransport::usb, std::nullopt});
    controller->assign({"quiet", "Quiet", "/q.desktop"}, desk);
    controller->setEnabled(true);
    controller->start();
    EXPECT_EQ(controller->statuses().at(player.id), Status::waiting());
    EXPECT_TRUE(backend->routes.empty());

    // Of the three, only the player ends up with a route: the quiet application's one stream isn't
    // playing, and the browser's output is gone.
    backend->processes = {stream(10, player.id, true), stream(11, "quiet", false), stream(12, browser.id, true)};
    // The route has been requested, but the stream hasn't arrived at its output, so the status
    // must still be waiting and not routing.
    backend->moving = {player.id};
    announce();
    const std::map<std::string, Status> beforeArrival{
        {"browser", Status::disconnected()},
        {"org.example.Player", Status::waiting()}, // on its way
        {"quiet", Status::waiting()},
    };
    EXPECT_EQ(controller->statuses(), beforeArrival);
    ASSERT_EQ(backend->routes.size(), 1u);
    const auto& wanted = backend->routes.at(player.id);
    EXPECT_EQ(wanted.streams, (std::vector<std::uint32_t>{10}));
    EXPECT_EQ(wanted.target, desk);

    backend->moving.clear();
    announce();
    EXPECT_EQ(controller->statuses().at(player.id), Status::routing("Desk Speakers"));

    // The server refuses a move: the failure shows until a retry that works.
    backend->refusals[player.id] = "This application doesn't let its sound be moved to another output.";
    announce();
    EXPECT_EQ(controller->statuses().at(player.id),
              Status::failed("This application doesn't let its sound be moved to another output."));
    // Switching on what is already on means retry; the first setEnabled(true) above doesn't count
    // as one. The new status is there without an announcement, so the refresh happens within the
    // call.
    controller->setEnabled(true); // Retry
    EXPECT_EQ(backend->retryCount, 1);
    EXPECT_EQ(controller->statuses().at(player.id), Status::routing("Desk Speakers"));

    controller->setEnabled(false);
    EXPECT_TRUE(controller->statuses().empty());
    EXPECT_TRUE(backend->routes.empty()) << "switching routing off releases the routes";
    EXPECT_EQ(defaults->boolean("test.outputs.enabled"), false);
    // The streams are still playing in the fake, so this shows that news from the server doesn't
    // bring statuses back while routing is off.
    announce();
    EXPECT_TRUE(controller->statuses().empty());
}

TEST_F(ApplicationRoutingControllerTest, RequestsGatherEveryOwnedStreamButNeverOurOwn)
{
    // The helper's location set below, /opt/browser/helper/renderer, lies under this path, which
    // is what ties process 300 to the browser.
    apps->running[1].url = "/opt/browser";
    make();
    controller->assign(browser, desk);
    // Stream 21 isn't playing but belongs to the browser, and 22 plays, so both go into the
    // request. The IDs are given out of order here and expected in ascending order. Stream 23
    // carries the browser's identifier, yet its process ID rules it out.
    backend->processes = {
        stream(22, browser.id, true),
        stream(21, "", false, 300), // a helper found through its application's location
        stream(23, browser.id, true, ownPID), // this program's own stream
        stream(24, "other", true),
    };
    backend->processes[1].executablePath.reset();
    apps->locationsByProcess[300] = "/opt/browser/helper/renderer";
    controller->setEnabled(true);
    ASSERT_EQ(backend->routes.size(), 1u);
    EXPECT_EQ(backend->routes.at(browser.id).streams, (std::vector<std::uint32_t>{21, 22}));
}

// Two entries that start the same program: the stream goes to the one with an output, and
// when both have one, to the nearest.
TEST_F(ApplicationRoutingControllerTest, AStreamOfTwoEntriesGoesToTheAssignedOne)
{
    const ProfileApplication twin{"org.example.PlayerTwin", "Player Twin", "/twin.desktop"};
    // The order matters: the first entry is the nearest. The stream below has no application ID of
    // its own, so its owner can come only from this lookup by process.
    apps->idsByProcess[400] = {player.id, twin.id};
    make();
    controller->assign(twin, desk);
    backend->processes = {stream(30, "", true, 400)};
    controller->setEnabled(true);
    ASSERT_EQ(backend->routes.size(), 1u);
    EXPECT_TRUE(backend->routes.contains(twin.id));

    // Now both entries have an output and the nearer one wins. The stream must move over whole:
    // one route remains, and the twin goes back to waiting.
    controller->assign(player, desk);
    ASSERT_EQ(backend->routes.size(), 1u);
    EXPECT_TRUE(backend->routes.contains(player.id));
    EXPECT_EQ(controller->statuses().at(twin.id), Status::waiting());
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
    EXPECT_FALSE(controller->error()) << "a normal refresh clears the load message";
    EXPECT_EQ(controller->statuses().at(player.id), Status::routing("Desk Speakers"));

    // With the stream list unreadable, nothing is known about what plays, so statuses are dropped
    // along with the routes. The assignments stay, which is why the next good read restores
    // routing without any action by the user.
    backend->readFailure = "Read audio list: PulseAudio 6.";
    announce();
    EXPECT_EQ(controller->error(), "Read audio list: PulseAudio 6.");
    EXPECT_TRUE(controller->statuses().empty());
    EXPECT_TRUE(backend->routes.empty()) << "a failed read releases every route";

    backend->readFailure.reset();
    announce();
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(controller->statuses().at(player.id), Status::routing("Desk Speakers"));
}

TEST_F(ApplicationRoutingControllerTest, ListsRunningAndAssignedApplicationsSortedWithoutDuplicates)
{
    // Entries that test the filter: one under this program's own organisation prefix, one flagged
    // false, and one without a URL are all left out. The nameless one takes its name from the
    // file, stem.desktop giving stem, and the repeated player ID keeps its first entry.
    apps->running.push_back({buildInfo::organisationPrefix() + ".app", "Quillmere", "/q.desktop"});
    apps->running.push_back({"hidden", "Hidden", "/h.desktop", false});
    apps->running.push_back({"nourl", "No URL", std::nullopt});
    apps->running.push_back({"stem", std::nullopt, "/usr/share/applications/stem.desktop"});
    apps->running.push_back({player.id, "Player again", "/elsewhere"});
    apps->installed["installed"] = "/usr/share/applications/installed.desktop";
    make();
    // Neither application runs. The first gets its location from the installed ones; the second is
    // found nowhere and gets a placeholder path made from its name, so that it can still be listed
    // and its assignment changed.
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

    // Stored in name order; preview reads and writes nothing.
    const auto stored = decodeApplicationOutputs(*defaults->data("test.outputs"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].applicationID, "gone");
    // The preview controller starts on defaults that hold two saved assignments, so its empty list
    // shows that it doesn't read them. The backend is shared as well: a count of 0 at the end
    // covers both controllers.
    controller.reset();
    make(true);
    EXPECT_TRUE(controller->assignments().empty());
    controller->setEnabled(true);
    controller->assign(player, desk);
    EXPECT_EQ(decodeApplicationOutputs(*defaults->data("test.outputs")).size(), 2u);
    EXPECT_FALSE(defaults->contains("test.outputs.enabled"));
    EXPECT_EQ(backend->setRoutesCount, 0) << "nothing is routed in preview";
}

// Routing wakes up for the server's news and the user's actions only: with nothing
// announced it schedules nothing, whether routing is on or off, playing or not. The
// applications on screen are read again while they are in sight.
TEST_F(ApplicationRoutingControllerTest, NothingWakesRoutingUpButNewsAndTheUser)
{
    int reads = 0;
    backend->onRead = [&] { ++reads; };
    make();
    controller->assign(player, desk);
    controller->setEnabled(true);
    controller->start();
    EXPECT_EQ(main.pendingCount(), 0u) << "nothing plays: nothing is scheduled";
    // The setup may read any number of times; only reads after this point matter, and a minute of
    // idling must add none.
    const auto idle = reads;
    main.advance(std::chrono::minutes(1));
    EXPECT_EQ(reads, idle);

    backend->processes = {stream(10, player.id, true)};
    backend->streamsChanged();
    backend->streamsChanged(); // a burst makes one refresh
    main.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(reads, idle + 1);
    EXPECT_EQ(controller->statuses().at(player.id), Status::routing("Desk Speakers"));
    EXPECT_EQ(main.pendingCount(), 0u) << "routing plays: still nothing is scheduled";

    // Routes are handed over as they change, never made anew for nothing.
    const auto handed = backend->setRoutesCount;
    backend->processes.push_back(stream(11, player.id, true));
    announce();
    EXPECT_EQ(backend->routes.at(player.id).streams, (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(backend->setRoutesCount, handed + 1);

    apps->running.push_back({"late", "Late", "/late.desktop"});
    controller->setApplicationsInSight(true);
    // Added after the switch to in sight, so the read made by that call can't have seen it. Four
    // entries, browser, player, late and later, need a further read within the second.
    apps->running.push_back({"later", "Later", "/later.desktop"});
    main.advance(std::chrono::seconds(1));
    EXPECT_EQ(controller->applications().size(), 4u) << "read again while in sight";
    controller->setApplicationsInSight(false);
    EXPECT_EQ(main.pendingCount(), 0u);

    // Routing is still switched on and the streams still play, so only the stop keeps the next
    // announcement from creating routes.
    controller->stop();
    EXPECT_TRUE(backend->routes.empty()) << "stopping gives every stream back";
    backend->streamsChanged();
    main.advance(std::chrono::milliseconds(5));
    EXPECT_TRUE(backend->routes.empty()) << "nothing is routed after stop";
}

TEST_F(ApplicationRoutingControllerTest, UnwritableListKeepsTheChangeInMemoryAndShowsWhy)
{
    make();
    controller->assign(player, desk);
    const auto stored = defaults->data("test.outputs");
    // The byte 0xFF can't occur in UTF-8, so the list can't be encoded as JSON. The space after it
    // is needed too: a hex escape takes in every hex digit that follows.
    controller->assign({"bad", "Bad \xff name", "/bad.desktop"}, desk);
    ASSERT_TRUE(controller->error());
    EXPECT_FALSE(controller->error()->empty());
    EXPECT_EQ(controller->assignments().size(), 2u);
    EXPECT_EQ(defaults->data("test.outputs"), stored) << "nothing is stored when encoding fails";
}
