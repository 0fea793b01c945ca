/*
 * Tests how ApplicationRoutingWorker turns a list of requests into running routes, one step at a
 * time. A reconcile queues constructions on the background executor; their results come back
 * through the routing queue, and a later reconcile reports on the routes. Both executors run only
 * when told to, so a test can stop between a route being built and being handed back, where
 * requests change or the worker stops. Time comes from a manual clock that tick() moves, which
 * makes the health limits exact. The fake builder keeps each route it made, so stops and updates
 * can be counted even after the worker has let go of it.
 */
#include "RoutingFakes.h"

#include "core/ApplicationRoutingWorker.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Two calls with the same arguments give equal requests, so repeating one leaves a route or a
// failure as it is; different streams make it a changed request.
RoutingRequest request(const std::string& applicationID, std::vector<std::uint32_t> streams = {40, 41})
{
    AudioDevice desk{7, "desk.uid", "Desk Speakers", DeviceTransport::usb, std::nullopt};
    return RoutingRequest{{applicationID, applicationID + " name", desk.uid, desk.name}, std::move(streams), desk, {3}};
}

class ApplicationRoutingWorkerTest : public ::testing::Test {
protected:
    // The order of these members counts: the worker is initialised last, from the two executors,
    // and its callbacks reach the clock and the builder through this fixture.
    ManualMainQueue clock;
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    FakeRouteBuilder builder = FakeRouteBuilder{[this] { return clock.now(); }, {}, {}, {}};
    std::shared_ptr<ApplicationRoutingWorker> worker = ApplicationRoutingWorker::create(
        queue, background, [this](const RoutingRequest& r) { return builder.make(r); }, [this] { return clock.now(); });

    // Lets every construction in flight finish and report back to the routing queue.
    void finishConstructions()
    {
        // The background goes first because a finished construction posts its result to the
        // routing queue; the other way round, that result would stay waiting there.
        background->runAll();
        queue->runAll();
    }
    // One refresh tick later.
    std::map<std::string, std::string> tick(const std::vector<RoutingRequest>& requests)
    {
        // The time moves before the reconcile, so the n-th tick after a plain reconcile sees n
        // times 0.75 s gone by. The health check limits below are counted in these steps.
        clock.advance(seconds(0.75));
        return worker->reconcile(requests);
    }
};

} // namespace

TEST_F(ApplicationRoutingWorkerTest, BuildsOneRouteWhileConstructionIsInFlight)
{
    const std::vector requests{request("music")};
    EXPECT_EQ(worker->reconcile(requests).at("music"), "Starting · play audio in this app");
    EXPECT_EQ(tick(requests).at("music"), "Starting · play audio in this app");
    EXPECT_EQ(worker->startingCount(), 1u);
    finishConstructions();
    EXPECT_EQ(builder.built.size(), 1u);
    EXPECT_EQ(worker->startingCount(), 0u);

    // The route exists now but forwards nothing, so the prompt to play audio stays, without the
    // Starting part that marks a construction in flight.
    builder.built[0]->forwardsWhenAsked = false;
    EXPECT_EQ(tick(requests).at("music"), "Play audio in this app");
    builder.built[0]->forwardsWhenAsked = true;
    builder.built[0]->statistics->progress = 5;
    EXPECT_EQ(tick(requests).at("music"), "Routing · Desk Speakers");
    EXPECT_EQ(builder.built.size(), 1u);
}

TEST_F(ApplicationRoutingWorkerTest, AChangedRequestRebuildsARouteThatCannotTakeItOver)
{
    worker->reconcile({request("music")});
    finishConstructions();
    EXPECT_EQ(tick({request("music")}).at("music"), "Routing · Desk Speakers");

    // The old route is stopped in the same reconcile that asks for the new one, before the
    // replacement is built, so the two don't hold the same streams at once.
    EXPECT_EQ(tick({request("music", {40, 41, 42})}).at("music"), "Starting · play audio in this app");
    EXPECT_EQ(builder.built[0]->stopCount, 1);
    finishConstructions();
    ASSERT_EQ(builder.built.size(), 2u);
    EXPECT_EQ(builder.built[1]->request.streams, (std::vector<std::uint32_t>{40, 41, 42}));
    EXPECT_EQ(builder.built[1]->stopCount, 0);
}

// Another stream of the application, or another output: the route changes in place, so its
// streams are never given back in between.
TEST_F(ApplicationRoutingWorkerTest, ARouteThatTakesTheChangeOverKeepsRunning)
{
    builder.configure = [](FakeRouteState& state) { state.takesChangesOver = true; };
    worker->reconcile({request("music")});
    finishConstructions();
    EXPECT_EQ(tick({request("music")}).at("music"), "Routing · Desk Speakers");

    // Changes the streams and the output together; the device UID in the application entry is
    // changed along with the target so that the request agrees with itself.
    auto other = request("music", {40, 41, 42});
    other.target = {9, "tv.uid", "Television", DeviceTransport::display, std::nullopt};
    other.app.deviceUID = other.target.uid;
    EXPECT_EQ(tick({other}).at("music"), "Routing · Television");
    // Nothing waits to be built and only one update was made: the unchanged request of the earlier
    // tick didn't count as a change.
    EXPECT_EQ(background->pending(), 0u);
    ASSERT_EQ(builder.built.size(), 1u);
    EXPECT_EQ(builder.built[0]->stopCount, 0);
    EXPECT_EQ(builder.built[0]->updateCount, 1);
    EXPECT_EQ(builder.built[0]->request, other);
}

TEST_F(ApplicationRoutingWorkerTest, AChangeWhileTheRouteIsBuiltIsTakenOverWhenItArrives)
{
    builder.configure = [](FakeRouteState& state) { state.takesChangesOver = true; };
    worker->reconcile({request("music")});
    background->runAll(); // built, not yet handed back
    // The finished route still carries streams 40 and 41. This reconcile can only note the new
    // request; the route is brought up to date when the queue hands it over.
    tick({request("music", {40, 41, 42})});
    queue->runAll();
    ASSERT_EQ(builder.built.size(), 1u);
    EXPECT_EQ(builder.built[0]->stopCount, 0);
    EXPECT_EQ(builder.built[0]->request.streams, (std::vector<std::uint32_t>{40, 41, 42}));
    EXPECT_EQ(worker->routeCount(), 1u);
}

TEST_F(ApplicationRoutingWorkerTest, StaleConstructionsAreStoppedAndDropped)
{
    // Finished after stop.
    worker->reconcile({request("music")});
    // The construction can't be called back, so its route still arrives after the stop. It must
    // then be stopped itself, or it would keep the streams with nobody left to release them.
    worker->stop();
    finishConstructions();
    ASSERT_EQ(builder.built.size(), 1u);
    EXPECT_EQ(builder.built[0]->stopCount, 1);
    EXPECT_EQ(worker->routeCount(), 0u);
    EXPECT_EQ(worker->startingCount(), 0u);

    // Finished after its request changed: the new request waits for it to report back.
    worker->reconcile({request("video")});
    background->runAll(); // built, not yet handed back
    EXPECT_EQ(tick({request("video", {50})}).at("video"), "Starting · play audio in this app");
    EXPECT_EQ(background->pending(), 0u) << "no second construction while the first is in flight";
    queue->runAll();
    // This route can't take changes over, so on arrival it is stopped instead of kept. The new
    // request isn't started by that; the next reconcile does it, as the third construction.
    EXPECT_EQ(builder.built[1]->stopCount, 1);
    EXPECT_EQ(worker->routeCount(), 0u);

    tick({request("video", {50})});
    finishConstructions();
    ASSERT_EQ(builder.built.size(), 3u);
    EXPECT_EQ(builder.built[2]->request.streams, (std::vector<std::uint32_t>{50}));
    EXPECT_EQ(worker->routeCount(), 1u);
}

TEST_F(ApplicationRoutingWorkerTest, FailureSticksUntilTheRequestChangesOrLeaves)
{
    builder.failure = "A stereo output is required.";
    worker->reconcile({request("music")});
    finishConstructions();
    // Building would work from here on, so the message staying for three more ticks shows that no
    // new attempt is made for the same request.
    builder.failure.reset();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick({request("music")}).at("music"), "A stereo output is required.");
    EXPECT_EQ(background->pending(), 0u);

    // An empty list makes the worker forget the failure, and the same request then starts afresh.
    EXPECT_TRUE(tick({}).empty());
    EXPECT_EQ(tick({request("music")}).at("music"), "Starting · play audio in this app");
    EXPECT_EQ(background->pending(), 1u);
    finishConstructions();

    // A different kind of failure: the construction succeeds and the route fails only when asked
    // to forward. It sticks in the same way, and changing the streams from 40 to 41 clears it.
    builder.configure = [](FakeRouteState& state) {
        state.forwardFailure = "Mute the original application output: PulseAudio 3.";
    };
    tick({request("music", {40})});
    finishConstructions();
    EXPECT_EQ(tick({request("music", {40})}).at("music"), "Mute the original application output: PulseAudio 3.");
    EXPECT_EQ(builder.built.back()->stopCount, 1) << "a failing route is released";
    EXPECT_EQ(tick({request("music", {41})}).at("music"), "Starting · play audio in this app");
}

TEST_F(ApplicationRoutingWorkerTest, HealthChecksFailStalledSilentAndRejectingRoutes)
{
    // Forwarding, and the progress count stands still.
    worker->reconcile({request("music")});
    finishConstructions();
    auto& stalled = *builder.built[0];
    // The first tick sees the count at 10 and starts the measure there. Four more ticks make 3.0
    // s, which is still allowed; the fifth makes 3.75 s and fails.
    stalled.statistics->progress = 10;
    EXPECT_EQ(tick({request("music")}).at("music"), "Routing · Desk Speakers");
    for (int i = 0; i < 4; ++i) // 3.0 s since the count last changed
        EXPECT_EQ(tick({request("music")}).at("music"), "Routing · Desk Speakers") << i;
    EXPECT_EQ(tick({request("music")}).at("music"),
              "Audio playback stopped responding. Original output restored; retry.");
    EXPECT_EQ(stalled.stopCount, 1);

    // Never any progress.
    builder.configure = [](FakeRouteState& state) { state.forwardsWhenAsked = false; };
    worker->reconcile({request("video")});
    finishConstructions();
    std::string status;
    int ticks = 0;
    // Construction begins at the reconcile above. Six ticks reach 4.5 s and still ask for audio;
    // the seventh, at 5.25 s, is past the limit and ends the loop.
    while ((status = tick({request("video")}).at("video")) == "Play audio in this app")
        ++ticks;
    EXPECT_EQ(status, "No audio callbacks. Original output restored; retry.");
    EXPECT_EQ(ticks, 6) << "fails at the first check more than 5.0 s after construction began";

    // Deliveries the route could not handle.
    builder.configure = nullptr;
    worker->reconcile({request("game")});
    finishConstructions();
    // A single rejected delivery is enough to fail the route at the next check.
    builder.built.back()->statistics->rejected = 1;
    EXPECT_EQ(tick({request("game")}).at("game"), "Audio format changed. Original output restored; retry.");
}

TEST_F(ApplicationRoutingWorkerTest, EmptyRequestListReleasesEverything)
{
    worker->reconcile({request("music"), request("video")});
    finishConstructions();
    EXPECT_EQ(worker->routeCount(), 2u);
    EXPECT_TRUE(tick({}).empty());
    EXPECT_EQ(worker->routeCount(), 0u);
    // Exactly one stop for each route: released, and not released a second time.
    for (const auto& route : builder.built)
        EXPECT_EQ(route->stopCount, 1);
}

// Retry builds the failed routes anew and leaves the working ones, and their streams, alone.
TEST_F(ApplicationRoutingWorkerTest, RetryRebuildsOnlyTheFailedRoutes)
{
    builder.configure = [](FakeRouteState& state) {
        if (state.request.app.applicationID == "video")
            state.forwardFailure = "This application doesn't let its sound be moved to another output.";
    };
    const std::vector requests{request("music"), request("video", {50})};
    worker->reconcile(requests);
    finishConstructions();
    EXPECT_EQ(tick(requests).at("video"), "This application doesn't let its sound be moved to another output.");

    // The rebuilt video route gets no failure, so the retry can succeed. Three constructions in
    // total means music, video and video again.
    builder.configure = nullptr;
    worker->retryFailed();
    const auto statuses = tick(requests);
    EXPECT_EQ(statuses.at("music"), "Routing · Desk Speakers");
    EXPECT_EQ(statuses.at("video"), "Starting · play audio in this app");
    finishConstructions();
    ASSERT_EQ(builder.built.size(), 3u);
    EXPECT_EQ(builder.built[0]->stopCount, 0) << "the working route stays";
}
