// Per-application routing as the program runs it on real servers: which
// streams move, what the rows show, and what the server refuses.
#include "ChildProcess.h"
#include "RoutingHarness.h"
#include "SharedSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/SilentOutput.h"
#include "core/BuildInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

const auto routedToHeadset = ApplicationRouteStatus::routing("USB Headset");

class ApplicationRoutingServerTest : public SharedSoundServerTest, protected RoutingHarness {
protected:
    std::string speakers;
    std::string headset;
    std::uint32_t headsetModule = 0;

    void SetUp() override
    {
        SharedSoundServerTest::SetUp();
        if (IsSkipped())
            return;
        attach(server());
        const auto suffix = std::to_string(++counter);
        speakers = "routing_speakers_" + suffix;
        headset = "routing_headset_" + suffix;
        load(VirtualSink::builtInSpeakers(speakers));
        headsetModule = load(VirtualSink::usbHeadset(headset));
        ASSERT_TRUE(makeDefault(speakers));
    }

    void TearDown() override
    {
        quit(); // returns every stream before the sinks go
        SharedSoundServerTest::TearDown();
    }

    void routeToHeadset(const ProfileApplication& app)
    {
        if (!controller)
            startRouting();
        assign(app, headset);
        controller->setEnabled(true);
    }

    static inline int counter = 0;
};

} // namespace

TEST_P(ApplicationRoutingServerTest, RoutesOneApplicationAndNeverPinsOthers)
{
    const auto oneStream = play(one, "One music", "music");
    const auto twoStream = play(two, "Two music", "music");
    routeToHeadset(one);

    ASSERT_TRUE(playsOn("One music", headset)) << statusOf(one);
    EXPECT_TRUE(shows(one, routedToHeadset)) << statusOf(one);
    EXPECT_EQ(sinkOf("Two music"), speakers);

    // Same media role, other application, started during the route.
    const auto twoLater = play(two, "Two later", "music");
    main.runFor(300ms);
    EXPECT_EQ(sinkOf("Two later"), speakers);
    EXPECT_EQ(sinkOf("Two music"), speakers);

    controller->setEnabled(false);
    EXPECT_TRUE(playsOn("One music", speakers));
    EXPECT_TRUE(controller->statuses().empty());

    // Nothing is remembered: a new stream of the routed application plays on the default.
    const auto oneLater = play(one, "One later", "music");
    main.runFor(300ms);
    EXPECT_EQ(sinkOf("One later"), speakers);

    // Nor does the stream that was routed stay tied to its old sink: it follows the default.
    ASSERT_TRUE(makeDefault(headset));
    EXPECT_TRUE(playsOn("One later", headset));
    EXPECT_TRUE(playsOn("One music", headset));
    ASSERT_TRUE(makeDefault(speakers));
}

// The program starts while the application already plays, as at login: the stream ends
// on its output every time, whatever the session manager does with it meanwhile.
TEST_P(ApplicationRoutingServerTest, AnApplicationAlreadyPlayingAtStartEndsOnItsOutputEveryTime)
{
    const auto oneStream = play(one, "One early", "early");
    int misses = 0;
    for (int start = 0; start < 20; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        routeToHeadset(one);
        // At start the switcher sets the default output as well.
        server().setDefaultSink(speakers);
        const bool routed = playsOn("One early", headset) && staysOn("One early", headset, 300ms);
        if (!routed || !shows(one, routedToHeadset)) {
            ++misses;
            ADD_FAILURE() << "ended on " << sinkOf("One early") << ", " << statusOf(one);
        }
        quit();
        ASSERT_TRUE(playsOn("One early", speakers)) << "given back";
    }
    EXPECT_EQ(misses, 0);
}

TEST_P(ApplicationRoutingServerTest, StatusesFollowAStreamThatStartsStopsAndMoves)
{
    routeToHeadset(one);
    EXPECT_TRUE(shows(one, ApplicationRouteStatus::waiting())) << statusOf(one);

    auto stream = play(one, "One talk", "talk");
    EXPECT_TRUE(playsOn("One talk", headset));
    EXPECT_TRUE(shows(one, routedToHeadset)) << statusOf(one);

    stream.reset();
    EXPECT_TRUE(shows(one, ApplicationRouteStatus::waiting())) << statusOf(one);

    stream = play(one, "One talk again", "talk");
    EXPECT_TRUE(shows(one, routedToHeadset)) << statusOf(one) << ", on " << sinkOf("One talk again");
    main.runFor(2s);
    // Moved by the user seconds later: the stream is theirs, and stays where they put it.
    ASSERT_TRUE(userMoves("One talk again", speakers));
    EXPECT_TRUE(shows(one, ApplicationRouteStatus::waiting())) << statusOf(one);
    EXPECT_TRUE(staysOn("One talk again", speakers, 500ms));

    // The output unplugged and plugged back while a stream of the application plays there.
    const auto another = play(one, "One talk more", "talk");
    ASSERT_TRUE(playsOn("One talk more", headset));
    unload(headsetModule);
    EXPECT_TRUE(shows(one, ApplicationRouteStatus::disconnected())) << statusOf(one);
    EXPECT_TRUE(playsOn("One talk more", speakers));
    headsetModule = load(VirtualSink::usbHeadset(headset));
    EXPECT_TRUE(playsOn("One talk more", headset)) << statusOf(one);
    EXPECT_TRUE(shows(one, routedToHeadset)) << statusOf(one);

    quit();
    EXPECT_EQ(sinkOf("One talk more"), speakers);
    EXPECT_EQ(sinkOf("One talk again"), speakers);
}

// Unplugged and plugged back within the same moment, before routing hears of it: the
// server's rescue of the stream is not the user's choice.
TEST_P(ApplicationRoutingServerTest, AnOutputUnloadedAndLoadedBackKeepsItsStreams)
{
    const auto stream = play(one, "One blink", "blink");
    routeToHeadset(one);
    ASSERT_TRUE(playsOn("One blink", headset));
    ASSERT_TRUE(shows(one, routedToHeadset)) << statusOf(one);

    unload(headsetModule);
    headsetModule = load(VirtualSink::usbHeadset(headset));
    EXPECT_TRUE(playsOn("One blink", headset)) << "now on " << sinkOf("One blink");
    EXPECT_TRUE(staysOn("One blink", headset, 300ms));
    EXPECT_TRUE(shows(one, routedToHeadset)) << statusOf(one);
}

TEST_P(ApplicationRoutingServerTest, AnAssignmentGoingAwayReturnsItsStreams)
{
    const auto oneStream = play(one, "One game", "game");
    const auto twoStream = play(two, "Two game", "game");
    routeToHeadset(one);
    routeToHeadset(two);
    ASSERT_TRUE(playsOn("One game", headset));
    ASSERT_TRUE(playsOn("Two game", headset));

    controller->assign(one, std::nullopt);
    EXPECT_TRUE(playsOn("One game", speakers));
    main.runFor(200ms);
    EXPECT_EQ(sinkOf("Two game"), headset);
}

TEST_P(ApplicationRoutingServerTest, OutputReturningAfterRoutingEndedKeepsTheStreamOnTheDefault)
{
    const auto oneStream = play(one, "One call", "animation");
    routeToHeadset(one);
    ASSERT_TRUE(playsOn("One call", headset));

    unload(headsetModule);
    ASSERT_TRUE(shows(one, ApplicationRouteStatus::disconnected())) << statusOf(one);
    controller->setEnabled(false);
    main.runFor(100ms);

    headsetModule = load(VirtualSink::usbHeadset(headset));
    main.runFor(500ms);
    EXPECT_EQ(sinkOf("One call"), speakers) << "the server must not send it back to the old route's output";
}

// A refusal shows why; Retry asks the server again, and it refuses again.
TEST_P(ApplicationRoutingServerTest, StreamThatMayNotMoveFailsWithAClearMessageAndRetry)
{
    // A player process of its own: the test binary in its player mode.
    auto environment = server().clientEnvironment();
    environment.push_back("PULSE_PROP_application.id=" + one.id);
    environment.push_back("PULSE_PROP_media.role=alarm");
    ChildProcess fixed(std::filesystem::read_symlink("/proc/self/exe").string(), {"--play-unmovable", "One fixed"},
                       environment, server().directory() / "unmovable.log");
    ASSERT_TRUE(playsOn("One fixed", speakers));
    routeToHeadset(one);
    const auto refused =
        ApplicationRouteStatus::failed("This application doesn't let its sound be moved to another output.");
    EXPECT_TRUE(shows(one, refused)) << statusOf(one);

    controller->setEnabled(true); // Retry
    EXPECT_TRUE(shows(one, refused)) << statusOf(one);
    EXPECT_TRUE(staysOn("One fixed", speakers, 300ms));
}

// A move works for any sink: one with a single channel is a target like any other.
TEST_P(ApplicationRoutingServerTest, AMonoOutputIsATarget)
{
    auto mono = VirtualSink::plain("routing_mono_" + std::to_string(counter), "Mono Speaker");
    mono.channels = 1;
    load(mono);
    const auto oneStream = play(one, "One speech", "accessibility");
    startRouting();
    assign(one, mono.name);
    controller->setEnabled(true);
    EXPECT_TRUE(playsOn("One speech", mono.name)) << statusOf(one);
    EXPECT_TRUE(shows(one, ApplicationRouteStatus::routing("Mono Speaker"))) << statusOf(one);
}

// Routing offers the outputs the device layer lists, described alike; never the
// program's hidden silent output nor a parking sink.
TEST_P(ApplicationRoutingServerTest, RoutingOffersTheDeviceListingWithoutTheHiddenSinks)
{
    const auto prefix = buildInfo::organisationPrefix();
    load(VirtualSink::plain(silentOutput::sinkName(), "Silence"));
    load(VirtualSink::plain(prefix + ".route.parking-" + std::to_string(counter), "Quillmere"));
    startRouting();
    auto hardware = std::make_shared<PulseAudioHardware>(std::make_shared<RunLoopMainQueue>(), *view);
    ASSERT_TRUE(view->waitFor([&](const ServerState& state) { return state.sinkNamed(silentOutput::sinkName()); }, 5s));

    const auto offered = backend->outputDevices();
    EXPECT_EQ(offered, hardware->outputDevices());
    for (const auto& device : offered)
        EXPECT_FALSE(device.uid.starts_with(prefix + ".")) << device.uid << " is offered";
    const auto usb = std::find_if(offered.begin(), offered.end(), [&](const auto& d) { return d.uid == headset; });
    ASSERT_NE(usb, offered.end());
    EXPECT_EQ(usb->transport, DeviceTransport::usb);
    hardware.reset(); // before the view it reads
    quit();
}

QUILLMERE_ON_BOTH_SERVERS(ApplicationRoutingServerTest);
