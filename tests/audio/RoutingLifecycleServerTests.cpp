// Per-application routing as a careful user meets it on real servers: routes
// that must stay put, releases that must leave nothing behind, and state that
// must not outlive the server's connection.
#include "RoutingServerFixtures.h"

#include "audio/RouteFailures.h"
#include "core/BuildInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

const auto routedStatus = ApplicationRouteStatus::routing("USB Headset");
const auto disconnectedStatus = ApplicationRouteStatus::disconnected();

class RoutingLifecycleTest : public SharedServerRoutingTest {
protected:
    RoutingLifecycleTest()
        : SharedServerRoutingTest("life")
    {
    }
};

} // namespace

// 1. A route that is built counts its streams as routed from its first move,
// and its own moves never change the streams' own placement.
// The record that lets a later start give streams back can't be written (the
// state folder is open to others): the stream stays where it plays and its row
// says why; a retry once the folder is private again routes it.
TEST_P(RoutingLifecycleTest, AStreamThatCantBeRecordedIsNotMovedAndItsRowSaysWhy)
{
    const auto folder = server().directory() / ("open-state-" + suffix);
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    auto options = backendOptions();
    options.stateFolder = folder;
    startRouting(options);
    const auto stream = play(one, "One unrecorded", role("unrecorded"));
    ASSERT_TRUE(playsOn("One unrecorded", speakers));

    assign(one, headset);
    controller->setEnabled(true);
    EXPECT_TRUE(shows(one, ApplicationRouteStatus::failed(routeFailures::unrecorded))) << statusOf(one);
    EXPECT_TRUE(staysOn("One unrecorded", speakers, 500ms)) << "now on " << sinkOf("One unrecorded");

    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    controller->setEnabled(true);
    EXPECT_TRUE(shows(one, routedStatus)) << statusOf(one);
    EXPECT_TRUE(playsOn("One unrecorded", headset));
}

// A run killed while a stream stopped on its parking sink left that sink
// behind; the next start removes it by name.
TEST_P(RoutingLifecycleTest, TheParkingSinkOfAKilledRunGoesAtTheNextStart)
{
    const auto left = buildInfo::organisationPrefix() + ".route.parking-" + suffix;
    load(VirtualSink::plain(left, "Quillmere"));
    ASSERT_TRUE(server().sinkIndex(left));
    startRouting();
    EXPECT_TRUE(main.runUntil([&] { return !server().sinkIndex(left); }, 5s));
}

TEST_P(RoutingLifecycleTest, ASteadyApplicationWithSeveralStreamsIsRoutedOnce)
{
    std::vector<std::unique_ptr<TestStream>> streams;
    for (int i = 0; i < 6; ++i)
        streams.push_back(play(one, "One steady " + std::to_string(i), role("steady")));
    startRouting();
    assign(one, headset);
    controller->setEnabled(true);

    ASSERT_TRUE(shows(one, routedStatus)) << statusOf(one);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(playsOn("One steady " + std::to_string(i), headset));
    // A while, and every stream event in between.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(staysOn("One steady " + std::to_string(i), headset, i == 0 ? 2400ms : 0ms));
    EXPECT_EQ(backend->buildsOf(one.id), 1);
    EXPECT_EQ(routeStatusOf(one), routedStatus) << statusOf(one);
    EXPECT_FALSE(controller->error()) << *controller->error();
}

// 2. A routed stream's origin that goes away is not a failure of the refresh.
TEST_P(RoutingLifecycleTest, UnpluggingTheOriginOfOneApplicationKeepsAnothersRoute)
{
    const auto oneStream = play(one, "One origin", role("origin"));
    const auto twoStream = play(two, "Two origin", role("origin2"), third);
    ASSERT_TRUE(playsOn("Two origin", third));
    startRouting();
    assign(one, headset);
    assign(two, headset);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One origin", headset));
    ASSERT_TRUE(playsOn("Two origin", headset));
    ASSERT_TRUE(
        main.runUntil([&] { return routeStatusOf(one) == routedStatus && routeStatusOf(two) == routedStatus; }, 5s))
        << statusOf(one) << ", " << statusOf(two);
    const auto builds = backend->buildsOf(one.id);

    unload(thirdModule);
    std::optional<std::string> error;
    main.runUntil(
        [&] {
            if (controller->error())
                error = controller->error();
            return false;
        },
        2500ms);
    EXPECT_FALSE(error) << *error;
    EXPECT_EQ(backend->buildsOf(one.id), builds) << "the other application's route stays as it is";
    EXPECT_EQ(sinkOf("One origin"), headset);
    EXPECT_TRUE(playsOn("Two origin", headset)) << statusOf(two);
}

// 3. A stream that followed the default follows the default again after its
// route ends, wherever the default went meanwhile, and nothing is remembered
// for its media role.
TEST_P(RoutingLifecycleTest, AReleaseAfterADefaultChangeLeavesNoPin)
{
    const auto oneStream = play(one, "One pin", role("pin"));
    startRouting();
    assign(one, headset);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One pin", headset));
    ASSERT_TRUE(shows(one, routedStatus)) << statusOf(one);

    // Automatic switching moves the default while the route runs.
    ASSERT_TRUE(makeDefault(third));
    EXPECT_TRUE(staysOn("One pin", headset, 300ms));
    controller->setEnabled(false);
    EXPECT_TRUE(playsOn("One pin", third));

    const auto twoStream = play(two, "Two pin", role("pin"));
    const auto oneLater = play(one, "One pin later", role("pin"));
    EXPECT_TRUE(playsOn("Two pin", third));
    EXPECT_TRUE(playsOn("One pin later", third));

    ASSERT_TRUE(makeDefault(speakers));
    EXPECT_TRUE(playsOn("One pin", speakers)) << "the released stream follows the default";
    EXPECT_TRUE(playsOn("One pin later", speakers));
    EXPECT_TRUE(playsOn("Two pin", speakers));
}

// 4. Where the user had put the application is where it plays after routing,
// and where its new streams start.
TEST_P(RoutingLifecycleTest, AnEarlierUserChoiceSurvivesARoute)
{
    const auto oneStream = play(one, "One choice", role("choice"));
    ASSERT_TRUE(userMoves("One choice", third));
    main.runFor(200ms); // the server remembers the choice for the application's streams

    startRouting();
    assign(one, headset);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One choice", headset));
    ASSERT_TRUE(shows(one, routedStatus)) << statusOf(one);
    // Meanwhile the server still remembers the choice: not the route's output, not nothing.
    const auto twoDuring = play(two, "Two choice", role("choice"));
    EXPECT_TRUE(playsOn("Two choice", third)) << "now on " << sinkOf("Two choice");
    controller->setEnabled(false);
    EXPECT_TRUE(playsOn("One choice", third));

    const auto oneLater = play(one, "One choice later", role("choice"));
    EXPECT_TRUE(playsOn("One choice later", third)) << "now on " << sinkOf("One choice later");
    EXPECT_TRUE(staysOn("One choice", third, 300ms));
}

// 5. The server's own rescue leaves nothing that sends the stream back to the
// old route's output once this program is gone.
TEST_P(RoutingLifecycleTest, ARescuedStreamStaysPutAfterTheProgramQuits)
{
    const auto oneStream = play(one, "One rescued", role("rescued"));
    startRouting();
    assign(one, headset);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One rescued", headset));

    unload(headsetModule);
    ASSERT_TRUE(shows(one, disconnectedStatus)) << statusOf(one);
    EXPECT_TRUE(playsOn("One rescued", speakers));
    main.runFor(100ms);
    quit();

    headsetModule = load(VirtualSink::usbHeadset(headset));
    EXPECT_TRUE(staysOn("One rescued", speakers, 1000ms)) << "now on " << sinkOf("One rescued");
    for (const auto& sink : server().sinkNames())
        EXPECT_EQ(sink.find(".route."), std::string::npos) << sink << " was left behind";
}

QUILLMERE_ON_BOTH_SERVERS(RoutingLifecycleTest);

namespace {

// Each test here has a server of its own: it restarts or freezes it.
class RoutingServerTroubleTest : public OwnServerRoutingTest {
protected:
    RoutingServerTroubleTest()
        : OwnServerRoutingTest("trouble")
    {
    }

    // A quick restart, as socket activation gives: same address, indices from the start.
    void restartServer()
    {
        server->restart();
        loadSinks();
    }
};

} // namespace

// 6. Stream records do not survive the connection they were made on: a new
// stream that reuses an index is routed like any other.
TEST_P(RoutingServerTroubleTest, AfterARestartNoNewStreamIsExcludedBecauseOfEarlierState)
{
    auto oneStream = play(one, "One before", "trouble");
    startRouting();
    assign(one, "trouble_headset");
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One before", "trouble_headset"));
    // Moved away by the user: left out of routing while it lives.
    ASSERT_TRUE(userMoves("One before", "trouble_speakers"));
    ASSERT_TRUE(shows(one, ApplicationRouteStatus::waiting())) << statusOf(one);

    oneStream.reset();
    restartServer();
    const auto oneAfter = play(one, "One after", "trouble");
    EXPECT_TRUE(playsOn("One after", "trouble_headset", 8000ms)) << statusOf(one);
    EXPECT_TRUE(shows(one, routedStatus)) << statusOf(one);
}

// 6. A route made before a restart moves nothing of the new server's streams
// when it is released.
TEST_P(RoutingServerTroubleTest, ARouteMadeBeforeARestartMovesNothingWhenReleased)
{
    auto oneStream = play(one, "One old", "trouble");
    ServerView oldView(viewOptions());
    ASSERT_TRUE(oldView.waitFor([](const ServerState& state) { return state.ready; }, 5s));
    PulseAudioRouting routing(oldView, backendOptions());
    const auto devices = routing.outputDevices();
    const auto headset =
        std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.uid == "trouble_headset"; });
    ASSERT_NE(headset, devices.end());
    RoutingRequest request;
    request.app = ApplicationOutput(one.id, one.name, headset->uid, headset->name);
    for (const auto& process : routing.playbackStreams())
        if (process.applicationID == one.id)
            request.streams.push_back(process.id);
    ASSERT_EQ(request.streams.size(), 1u);
    request.target = *headset;
    routing.setRoutes({request});
    ASSERT_TRUE(playsOn("One old", "trouble_headset"));

    oneStream.reset();
    restartServer();
    // Another application's new stream, on the output the old route used.
    const auto twoStream = play(two, "Two new", "trouble", "trouble_headset");
    ASSERT_TRUE(playsOn("Two new", "trouble_headset"));
    // The backend is connected to the new server.
    ASSERT_TRUE(main.runUntil(
        [&] {
            try {
                routing.outputDevices();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        5s));

    routing.setRoutes({});
    EXPECT_TRUE(staysOn("Two new", "trouble_headset", 500ms)) << "now on " << sinkOf("Two new");
}

// 7. A release the server could not answer is finished once it answers again.
TEST_P(RoutingServerTroubleTest, SwitchingRoutingOffDuringAStallReturnsTheStreamsWhenTheServerContinues)
{
    const auto oneStream = play(one, "One stalled", "trouble");
    startRouting();
    assign(one, "trouble_headset");
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One stalled", "trouble_headset"));
    ASSERT_TRUE(shows(one, routedStatus)) << statusOf(one);

    server->suspend();
    controller->setEnabled(false);
    main.runFor(1200ms); // longer than a call's timeout
    server->resume();
    EXPECT_TRUE(playsOn("One stalled", "trouble_speakers", 5000ms)) << "still on " << sinkOf("One stalled");
}

// 8. Routing never makes the main thread wait for the server.
TEST_P(RoutingServerTroubleTest, TheMainThreadIsNeverHeldWhileTheServerIsStopped)
{
    const auto oneStream = play(one, "One frozen", "trouble");
    startRouting();
    assign(one, "trouble_headset");
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One frozen", "trouble_headset"));

    // A task that ticks on the main queue and notes the longest gap between its runs.
    bool ticking = true;
    auto longest = MainQueue::Clock::duration::zero();
    auto last = MainQueue::Clock::now();
    std::function<void()> tick = [&] {
        if (!ticking)
            return;
        const auto now = MainQueue::Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        controller->setEnabled(true); // the user presses Retry, again and again
        main.postAfter(10ms, [&] { tick(); });
    };
    server->suspend();
    last = MainQueue::Clock::now();
    main.post([&] { tick(); });
    main.runFor(2600ms);
    ticking = false;
    server->resume();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 250);
    main.runFor(20ms);
}

QUILLMERE_ON_BOTH_SERVERS(RoutingServerTroubleTest);
