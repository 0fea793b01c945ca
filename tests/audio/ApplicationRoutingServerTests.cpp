#include "SharedSoundServer.h"

#include "StreamApplications.h"

#include "audio/PulseAudioRouting.h"
#include "audio/PulseConnection.h"
#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <pulse/proplist.h>
#include <pulse/stream.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

const ProfileApplication one{"org.example.One", "One", "/usr/share/applications/org.example.One.desktop"};
const ProfileApplication two{"org.example.Two", "Two", "/usr/share/applications/org.example.Two.desktop"};

// A playing stream that asks the server never to move it, as some applications do.
class FixedStream {
public:
    FixedStream(const std::string& server, const std::string& applicationID, const std::string& name)
    {
        PulseConnection::Options options;
        options.server = server;
        connection_ = std::make_unique<PulseConnection>(options);
        PulseConnection::Lock lock(*connection_);
        pa_context* context = connection_->readyContext();
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, applicationID.c_str());
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name.c_str());
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "alarm");
        // Not this test process, which routing leaves alone.
        pa_proplist_sets(properties, PA_PROP_APPLICATION_PROCESS_ID, "1");
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
        stream_ = pa_stream_new_with_proplist(context, (name + " stream").c_str(), &spec, nullptr, properties);
        pa_proplist_free(properties);
        pa_stream_set_write_callback(
            stream_,
            [](pa_stream* stream, std::size_t bytes, void*) {
                std::vector<char> silence(bytes, 0);
                pa_stream_write(stream, silence.data(), silence.size(), nullptr, 0, PA_SEEK_RELATIVE);
            },
            nullptr);
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* userdata) { static_cast<PulseConnection*>(userdata)->signal(); },
            connection_.get());
        pa_stream_connect_playback(stream_, nullptr, nullptr, PA_STREAM_DONT_MOVE, nullptr, nullptr);
        connection_->waitUntil([&] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; }, 5s);
    }
    ~FixedStream()
    {
        {
            PulseConnection::Lock lock(*connection_);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        connection_.reset();
    }

private:
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
};

class ApplicationRoutingServerTest : public SharedSoundServerTest {
protected:
    RunLoopMainQueue main;
    std::string speakers;
    std::string headset;
    std::uint32_t headsetModule = 0;
    std::unique_ptr<ApplicationRoutingController> controller;

    void SetUp() override
    {
        SharedSoundServerTest::SetUp();
        if (IsSkipped())
            return;
        const auto suffix = std::to_string(++counter);
        speakers = "routing_speakers_" + suffix;
        headset = "routing_headset_" + suffix;
        load(VirtualSink::builtInSpeakers(speakers));
        headsetModule = load(VirtualSink::usbHeadset(headset));
        server().setDefaultSink(speakers);
        ASSERT_TRUE(main.runUntil([&] { return server().defaultSinkName() == speakers; }, 5s));
    }

    void TearDown() override
    {
        controller.reset(); // returns every stream before the sinks go
        SharedSoundServerTest::TearDown();
    }

    void startRouting()
    {
        PulseAudioRouting::Options options;
        options.server = server().serverAddress();
        options.helperEnvironment = server().clientEnvironment();
        ApplicationRoutingController::Environment environment;
        environment.mainQueue = &main;
        environment.backend = std::make_shared<PulseAudioRouting>(options);
        environment.applications = std::make_shared<StreamApplications>();
        environment.defaults = std::make_shared<InMemoryDefaults>();
        environment.storageKey = "test.outputs";
        controller = std::make_unique<ApplicationRoutingController>(environment, false);
        controller->start();
    }

    void assignToHeadset(const ProfileApplication& app)
    {
        PulseAudioRouting::Options options;
        options.server = server().serverAddress();
        const auto devices = PulseAudioRouting(options).outputDevices();
        const auto device =
            std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == headset; });
        ASSERT_NE(device, devices.end());
        controller->assign(app, *device);
    }

    std::unique_ptr<TestStream> play(const ProfileApplication& app, const std::string& streamName,
                                     const std::string& role)
    {
        TestStreamOptions options;
        options.applicationName = streamName;
        options.mediaRole = role;
        options.clientProperties = {{"application.id", app.id}};
        return server().play(options);
    }

    std::string sinkOf(const std::string& streamName) { return server().streamSinks()[streamName]; }

    bool playsOn(const std::string& streamName, const std::string& sink, std::chrono::milliseconds timeout = 5000ms)
    {
        return main.runUntil([&] { return sinkOf(streamName) == sink; }, timeout);
    }

    // The server's index of the application's first stream.
    std::uint32_t streamOf(const ProfileApplication& app)
    {
        PulseAudioRouting::Options options;
        options.server = server().serverAddress();
        for (const auto& process : PulseAudioRouting(options).playbackStreams())
            if (process.applicationID == app.id)
                return process.id;
        ADD_FAILURE() << "no stream of " << app.id;
        return 0;
    }

    std::string statusOf(const ProfileApplication& app)
    {
        const auto found = controller->statuses().find(app.id);
        return found == controller->statuses().end() ? "" : found->second;
    }

    static inline int counter = 0;
};

} // namespace

TEST_P(ApplicationRoutingServerTest, RoutesOneApplicationAndNeverPinsOthers)
{
    const auto oneStream = play(one, "One music", "music");
    const auto twoStream = play(two, "Two music", "music");
    startRouting();
    assignToHeadset(one);
    controller->setEnabled(true);

    ASSERT_TRUE(playsOn("One music", headset)) << statusOf(one);
    EXPECT_TRUE(main.runUntil([&] { return statusOf(one) == "Routing · USB Headset"; }, 5s)) << statusOf(one);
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
    server().setDefaultSink(headset);
    EXPECT_TRUE(playsOn("One later", headset));
    EXPECT_TRUE(playsOn("One music", headset));
    server().setDefaultSink(speakers);
}

TEST_P(ApplicationRoutingServerTest, UnpluggedOutputShowsDisconnectedAndQuittingReturnsStreams)
{
    const auto oneStream = play(one, "One video", "video");
    startRouting();
    assignToHeadset(one);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One video", headset));

    unload(headsetModule);
    EXPECT_TRUE(main.runUntil([&] { return statusOf(one) == "Output disconnected · original output"; }, 5s))
        << statusOf(one);
    EXPECT_TRUE(playsOn("One video", speakers));

    // Plugged back in: routed again. Quitting returns the stream.
    headsetModule = load(VirtualSink::usbHeadset(headset));
    EXPECT_TRUE(playsOn("One video", headset)) << statusOf(one);
    controller->stop();
    controller.reset();
    EXPECT_EQ(sinkOf("One video"), speakers);
}

TEST_P(ApplicationRoutingServerTest, AnAssignmentGoingAwayReturnsItsStreams)
{
    const auto oneStream = play(one, "One game", "game");
    const auto twoStream = play(two, "Two game", "game");
    startRouting();
    assignToHeadset(one);
    assignToHeadset(two);
    controller->setEnabled(true);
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
    startRouting();
    assignToHeadset(one);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One call", headset));

    unload(headsetModule);
    ASSERT_TRUE(main.runUntil([&] { return statusOf(one) == "Output disconnected · original output"; }, 5s));
    controller->setEnabled(false);
    main.runFor(100ms);

    headsetModule = load(VirtualSink::usbHeadset(headset));
    main.runFor(500ms);
    EXPECT_EQ(sinkOf("One call"), speakers) << "the server must not send it back to the old route's output";
}

TEST_P(ApplicationRoutingServerTest, StreamMovedAwayByTheUserStaysWhereItWasPut)
{
    const auto oneStream = play(one, "One podcast", "podcast");
    startRouting();
    assignToHeadset(one);
    controller->setEnabled(true);
    ASSERT_TRUE(playsOn("One podcast", headset));

    // As a user would, trying again: PipeWire can lose a move when the connection that asked
    // for it closes at once, as pactl's does.
    for (int attempt = 0; attempt < 5 && sinkOf("One podcast") != speakers; ++attempt) {
        server().pactl({"move-sink-input", std::to_string(streamOf(one)), speakers});
        playsOn("One podcast", speakers, 1000ms);
    }
    EXPECT_TRUE(main.runUntil([&] { return statusOf(one) == "Waiting for application audio"; }, 5s)) << statusOf(one);
    main.runFor(500ms);
    EXPECT_EQ(sinkOf("One podcast"), speakers);
}

TEST_P(ApplicationRoutingServerTest, StreamThatMayNotMoveFailsWithAClearMessage)
{
    const FixedStream fixed(server().serverAddress(), one.id, "One fixed");
    ASSERT_TRUE(main.runUntil([&] { return sinkOf("One fixed") == speakers; }, 5s));
    startRouting();
    assignToHeadset(one);
    controller->setEnabled(true);
    EXPECT_TRUE(main.runUntil(
        [&] { return statusOf(one) == "This application doesn't let its sound be moved to another output."; }, 5s))
        << statusOf(one);
    EXPECT_EQ(sinkOf("One fixed"), speakers);
}

TEST_P(ApplicationRoutingServerTest, MonoOutputIsRefused)
{
    auto mono = VirtualSink::plain("routing_mono_" + std::to_string(counter), "Mono Speaker");
    mono.channels = 1;
    load(mono);
    const auto oneStream = play(one, "One speech", "accessibility");
    startRouting();
    PulseAudioRouting::Options options;
    options.server = server().serverAddress();
    for (const auto& device : PulseAudioRouting(options).outputDevices())
        if (device.uid == mono.name)
            controller->assign(one, device);
    controller->setEnabled(true);
    EXPECT_TRUE(main.runUntil([&] { return statusOf(one) == "A stereo output is required."; }, 5s)) << statusOf(one);
    EXPECT_EQ(sinkOf("One speech"), speakers);
}

QUILLMERE_ON_BOTH_SERVERS(ApplicationRoutingServerTest);
