// Routing as placement on real servers: streams placed as the server announces
// them, never through the default, and given back with nothing left on the
// server, whatever happened to the default or the connection meanwhile.
#include "RoutingServerFixtures.h"
#include "ServerLook.h"
#include "StreamWatch.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

const auto routedStatus = ApplicationRouteStatus::routing("USB Headset");

class RoutingPlacementTest : public SharedServerRoutingTest {
protected:
    RoutingPlacementTest()
        : SharedServerRoutingTest("place")
    {
    }

    void routeOneToHeadset()
    {
        startRouting();
        assign(one, headset);
        controller->setEnabled(true);
        ASSERT_TRUE(playsOn(streamName_, headset)) << statusOf(one);
        ASSERT_TRUE(shows(one, routedStatus)) << statusOf(one);
    }

    // What PipeWire's session manager holds for the stream's node: empty elsewhere.
    std::string nodeTargets(const std::string& streamName)
    {
        if (GetParam() != SoundServerKind::pipeWire)
            return {};
        const auto state = lookAt(server().serverAddress());
        for (const auto& [index, stream] : state.streams)
            if (stream.applicationName == streamName && stream.nodeID) {
                const auto metadata = runCommand("pw-metadata", {"-n", "default"}, server().clientEnvironment()).output;
                std::string targets;
                std::istringstream lines(metadata);
                for (std::string line; std::getline(lines, line);)
                    if (line.find("id:" + std::to_string(*stream.nodeID) + " ") != std::string::npos
                        && line.find("target.") != std::string::npos)
                        targets += line + "\n";
                return targets;
            }
        return {};
    }

    std::string streamName_;
};

} // namespace

// The default becomes the route's output, from outside or by the priority list; then
// routing ends, however it ends. The stream follows the default from then on: neither
// its own choice (PulseAudio) nor its node's target (PipeWire) names the route's output.
TEST_P(RoutingPlacementTest, AReleaseAfterTheDefaultBecameTheRoutesOutputLeavesTheStreamFollowingTheDefault)
{
    const std::vector<std::pair<const char*, std::function<void(RoutingPlacementTest&)>>> endings{
        {"switched off", [](RoutingPlacementTest& t) { t.controller->setEnabled(false); }},
        {"Unchanged", [](RoutingPlacementTest& t) { t.controller->assign(one, std::nullopt); }},
        {"quit", [](RoutingPlacementTest& t) { t.quit(); }},
    };
    for (const auto& [ending, end] : endings) {
        SCOPED_TRACE(ending);
        streamName_ = std::string("One stranded ") + ending;
        const auto stream = play(one, streamName_, role(std::string("stranded-") + ending));
        routeOneToHeadset();
        ASSERT_TRUE(makeDefault(headset));
        main.runFor(200ms);
        end(*this);
        main.runFor(300ms);
        quit();
        ASSERT_TRUE(makeDefault(third));
        EXPECT_TRUE(playsOn(streamName_, third)) << "stranded on " << sinkOf(streamName_);
        EXPECT_EQ(nodeTargets(streamName_), "");
        ASSERT_TRUE(makeDefault(speakers));
        EXPECT_TRUE(playsOn(streamName_, speakers)) << "stranded on " << sinkOf(streamName_);
        controller.reset();
    }
}

// A change of the default moves no routed stream; neither does another stream of the
// application opening or closing, nor Retry. Every visit elsewhere is seen, however short.
TEST_P(RoutingPlacementTest, RoutedStreamsNeverVisitAnotherOutput)
{
    StreamWatch watch(server().serverAddress());
    streamName_ = "One steady";
    const auto stream = play(one, streamName_, role("steady"));
    routeOneToHeadset();
    const auto routed = StreamWatch::Clock::now();

    for (int change = 0; change < 10; ++change)
        ASSERT_TRUE(makeDefault(change % 2 == 0 ? third : speakers));
    {
        const auto another = play(one, "One another", role("steady"));
        EXPECT_TRUE(playsOn("One another", headset));
    }
    main.runFor(300ms);
    controller->setEnabled(true); // Retry
    main.runFor(1500ms);
    EXPECT_EQ(sinkOf(streamName_), headset);
    for (const auto& visit : watch.visitsElsewhere(streamName_, headset, routed))
        ADD_FAILURE() << "visited " << (visit.sink.empty() ? "nothing" : visit.sink);
    EXPECT_EQ(backend->buildsOf(one.id), 1);
}

// A new application's stream is placed as the server announces it: the first sink it is
// seen on after the default is the route's output, directly.
TEST_P(RoutingPlacementTest, ANewApplicationsStreamIsPlacedDirectlyAsItAppears)
{
    StreamWatch watch(server().serverAddress());
    startRouting();
    assign(two, headset);
    controller->setEnabled(true);
    main.runFor(200ms);
    const auto started = StreamWatch::Clock::now();
    const auto stream = play(two, "Two new", role("new"));
    ASSERT_TRUE(playsOn("Two new", headset));
    const auto visits = watch.visits("Two new");
    ASSERT_FALSE(visits.empty());
    // PipeWire lists a new stream before it is linked anywhere.
    std::vector<std::string> sinks;
    for (const auto& visit : visits)
        if (visit.at >= started && !visit.sink.empty())
            sinks.push_back(visit.sink);
    ASSERT_FALSE(sinks.empty());
    EXPECT_EQ(sinks.back(), headset);
    EXPECT_LE(sinks.size(), 2u) << "placed once, directly";
    if (sinks.size() == 2) {
        EXPECT_EQ(sinks.front(), speakers) << "only where the server started it";
    }
}

// A PipeWire-native client names its process only on its client: it is routed like any other.
TEST_P(RoutingPlacementTest, APipeWireNativeClientIsRoutedByItsClientsProcess)
{
    if (GetParam() != SoundServerKind::pipeWire)
        GTEST_SKIP() << "only PipeWire has native clients";
    TestStreamOptions options;
    options.applicationName = "One native";
    options.mediaRole = role("native");
    const auto stream = server().playNative(options);
    applications->byProcess[stream->pid()] = one.id;
    streamName_ = "One native";
    routeOneToHeadset();
    controller->setEnabled(false);
    EXPECT_TRUE(playsOn(streamName_, speakers)) << "now on " << sinkOf(streamName_);
    EXPECT_EQ(nodeTargets(streamName_), "");
}

// With system sounds following the default, the event sounds' entry names the default
// after a switch by hand, whatever a routed application plays meanwhile.
TEST_P(RoutingPlacementTest, EventSoundsFollowTheDefaultWhileAnApplicationIsRouted)
{
    if (GetParam() != SoundServerKind::pulseAudio)
        GTEST_SKIP() << "PipeWire plays event sounds on the default output itself";
    auto queue = std::make_shared<RunLoopMainQueue>();
    ServerView::Options viewOptions;
    viewOptions.server = server().serverAddress();
    const auto view = std::make_shared<ServerView>(viewOptions);
    auto hardware = std::make_shared<PulseAudioHardware>(queue, *view);
    startRouting(view);
    const auto devices = hardware->outputDevices();
    const auto deviceNamed = [&](const std::string& uid) {
        return *std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
    };
    hardware->setOutput(deviceNamed(speakers), true);

    streamName_ = "One ding";
    const auto stream = play(one, streamName_, "event");
    assign(one, headset);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn(streamName_, headset));
    main.runFor(300ms);

    hardware->setOutput(deviceNamed(third), true);
    const auto eventEntry = [&] {
        const auto state = lookAt(server().serverAddress());
        const auto found = state.restoreEntries.find("sink-input-by-media-role:event");
        return found == state.restoreEntries.end() ? std::string() : found->second.device.value_or("");
    };
    EXPECT_TRUE(main.runUntil([&] { return eventEntry() == third; }, 2s)) << eventEntry();
    main.runFor(500ms);
    EXPECT_EQ(eventEntry(), third);
    controller->setEnabled(false);
    main.runFor(1000ms);
    EXPECT_EQ(eventEntry(), third);
    quit();
    hardware->setOutput(deviceNamed(speakers), true);
}

QUILLMERE_ON_BOTH_SERVERS(RoutingPlacementTest);

namespace {

// A server of its own: these stall it, and drop the connection.
class RoutingConnectionTest : public OwnServerRoutingTest {
protected:
    RoutingConnectionTest()
        : OwnServerRoutingTest("conn")
    {
    }

    // Drops routing's connection, as a server that ends a client does.
    void dropRoutingConnection()
    {
        for (const auto& client : nlohmann::json::parse(server->pactl({"-f", "json", "list", "clients"}))) {
            if (client.at("properties").value("application.name", "") == "Quillmere routing") {
                ASSERT_TRUE(killClient(server->serverAddress(), client.at("index").get<std::uint32_t>()));
            }
        }
    }
};

} // namespace

// Switched off while the server is stopped for longer than any call's timeout: the
// streams return when it continues.
TEST_P(RoutingConnectionTest, ALongStallKeepsTheReleaseUntilTheServerContinues)
{
    const auto stream = play(one, "One stalled", "conn-stall");
    startRouting();
    assign(one, "conn_headset");
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One stalled", "conn_headset"));
    ASSERT_TRUE(shows(one, routedStatus)) << statusOf(one);

    server->suspend();
    controller->setEnabled(false);
    main.runFor(7500ms);
    server->resume();
    EXPECT_TRUE(playsOn("One stalled", "conn_speakers", 5000ms)) << "still on " << sinkOf("One stalled");
    ASSERT_TRUE(makeDefault("conn_headset"));
    ASSERT_TRUE(makeDefault("conn_speakers"));
    EXPECT_TRUE(playsOn("One stalled", "conn_speakers")) << "now on " << sinkOf("One stalled");
}

// Switched off just as the connection is dropped: the view comes back to the same
// server run, and the release is finished there.
TEST_P(RoutingConnectionTest, AReleaseSurvivesTheConnectionBeingDroppedAndMadeAgain)
{
    if (GetParam() != SoundServerKind::pulseAudio)
        GTEST_SKIP() << "pipewire-pulse ends no client on request";
    const auto stream = play(one, "One dropped", "conn-drop");
    startRouting();
    assign(one, "conn_headset");
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One dropped", "conn_headset"));
    ASSERT_TRUE(shows(one, routedStatus)) << statusOf(one);

    dropRoutingConnection();
    controller->setEnabled(false);
    EXPECT_TRUE(playsOn("One dropped", "conn_speakers", 5000ms)) << "still on " << sinkOf("One dropped");
    ASSERT_TRUE(makeDefault("conn_headset"));
    EXPECT_TRUE(playsOn("One dropped", "conn_headset")) << "now on " << sinkOf("One dropped");
    ASSERT_TRUE(makeDefault("conn_speakers"));
    EXPECT_TRUE(playsOn("One dropped", "conn_speakers")) << "now on " << sinkOf("One dropped");
}

QUILLMERE_ON_BOTH_SERVERS(RoutingConnectionTest);
