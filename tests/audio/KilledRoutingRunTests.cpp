// A run killed while it routes applications: the next start gives their
// streams back and leaves nothing of that run in the server's memory.
#include "RoutingHarness.h"
#include "SharedSoundServer.h"

#include "ServerLook.h"
#include "audio/RoutingJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include <unistd.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace quillmere::testsupport {

// The test binary's helper mode: routes each application's streams to the sink, says
// "routed", and waits to be killed. Arguments: server, state folder, sink, application ids.
int routeUntilKilled(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 4)
        return 2;
    ServerView::Options viewOptions;
    viewOptions.server = arguments[0];
    ServerView view(viewOptions);
    view.waitFor([](const ServerState& state) { return state.ready; }, std::chrono::seconds(5));
    PulseAudioRouting::Options options;
    options.stateFolder = arguments[1];
    PulseAudioRouting routing(view, options);
    try {
        const auto devices = routing.outputDevices();
        const auto target =
            std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == arguments[2]; });
        if (target == devices.end())
            return 3;
        const auto processes = routing.playbackStreams();
        std::vector<RoutingRequest> requests;
        for (auto app = arguments.begin() + 3; app != arguments.end(); ++app) {
            RoutingRequest request;
            request.app = ApplicationOutput(*app, *app, target->uid, target->name);
            request.target = *target;
            for (const auto& process : processes)
                if (process.applicationID == *app)
                    request.streams.push_back(process.id);
            std::sort(request.streams.begin(), request.streams.end());
            requests.push_back(std::move(request));
        }
        routing.setRoutes(requests);
        // Routed once every stream plays there and PipeWire's session manager was told.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const auto placed = [&] {
            return std::all_of(requests.begin(), requests.end(),
                               [&](const auto& request) { return routing.progress(request.app.applicationID).placed; });
        };
        while (!placed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::cout << "routed" << std::endl;
        for (;;)
            pause();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
}

} // namespace quillmere::testsupport

namespace {

// Each test has a server of its own: the journal is per server, and one test restarts it.
class KilledRoutingRunTest : public ::testing::TestWithParam<SoundServerKind>, protected RoutingHarness {
protected:
    std::unique_ptr<PrivateSoundServer> server;
    std::filesystem::path stateFolder;
    std::uint32_t headsetModule = 0;

    void SetUp() override
    {
        if (!isInstalled(GetParam()))
            GTEST_SKIP() << name(GetParam()) << " is not installed";
        server = std::make_unique<PrivateSoundServer>(GetParam());
        attach(*server);
        stateFolder = server->directory() / "quillmere-state";
        loadSinks();
    }

    void TearDown() override { quit(); }

    void loadSinks()
    {
        server->loadSink(VirtualSink::builtInSpeakers("killed_speakers"));
        headsetModule = server->loadSink(VirtualSink::usbHeadset("killed_headset"));
        server->loadSink(VirtualSink::hdmiDisplay("killed_display"));
        server->loadSink(VirtualSink::plain("killed_spare"));
        ASSERT_TRUE(makeDefault("killed_speakers"));
    }

    // Whether a run's record of routed streams for this server is there.
    bool journalLeft() const
    {
        const auto base = RoutingJournal::fileFor(stateFolder, server->serverAddress()).filename().string();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(stateFolder, error))
            if (entry.path().filename().string().starts_with(base))
                return true;
        return false;
    }

    // A run of the program routing the applications to the sink, killed once it has
    // (and whileRunning has run).
    void routeAndKill(const std::string& sink, const std::vector<std::string>& apps,
                      const std::function<void()>& whileRunning = {})
    {
        std::vector<std::string> arguments{"--route-until-killed", server->serverAddress(), stateFolder.string(), sink};
        arguments.insert(arguments.end(), apps.begin(), apps.end());
        const auto log = server->directory() / "killed-run.log";
        ChildProcess run(std::filesystem::read_symlink("/proc/self/exe").string(), arguments,
                         server->clientEnvironment(), log);
        const bool routed = main.runUntil(
            [&] {
                std::ifstream in(log);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                return text.find("routed") != std::string::npos || !run.isRunning();
            },
            10s);
        std::ifstream in(log);
        ASSERT_TRUE(routed && run.isRunning())
            << "the run said: " << std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (whileRunning)
            whileRunning();
        run.kill();
    }

    PulseAudioRouting::Options nextStart() const
    {
        auto options = backendOptions();
        options.stateFolder = stateFolder;
        return options;
    }

    // What the server remembers for streams and their groups: PipeWire's metadata, or
    // PulseAudio's stream-restore entries ("group=device" lines).
    std::string serverMemory() const
    {
        if (GetParam() == SoundServerKind::pipeWire)
            return runCommand("pw-metadata", {"-n", "default"}, server->clientEnvironment()).output;
        std::string memory;
        for (const auto& [name, entry] : lookAt(server->serverAddress()).restoreEntries)
            memory += name + "=" + entry.device.value_or("") + "\n";
        return memory;
    }

    std::optional<SinkFacts> sink(const std::string& name) const
    {
        const auto state = lookAt(server->serverAddress());
        const auto* found = state.sinkNamed(name);
        return found ? std::optional(*found) : std::nullopt;
    }

    // Makes PulseAudio remember the device for the group, as a move does.
    void remember(const std::string& group, const std::string& device) const
    {
        ASSERT_TRUE(writeRestoreEntry(server->serverAddress(), group, device)) << "no entry for " << group;
    }
};

} // namespace

// 1. The next start returns each stream to the placement its own release would give it:
// one that followed the default to the default of now, one the user had put on a sink
// back there; the groups' memory is as a release leaves it.
TEST_P(KilledRoutingRunTest, TheNextStartReturnsTheStreamsOfAKilledRun)
{
    const auto oneStream = play(one, "One killed", "killed-one");
    const auto twoStream = play(two, "Two killed", "killed-two");
    ASSERT_TRUE(userMoves("Two killed", "killed_spare"));
    main.runFor(200ms); // the server remembers the choice for the group

    routeAndKill("killed_headset", {one.id, two.id}, [&] {
        // Another run started meanwhile leaves the streams of one that still routes alone.
        ServerView otherView(viewOptions());
        ASSERT_TRUE(otherView.waitFor([](const ServerState& state) { return state.ready; }, 5s));
        PulseAudioRouting other(otherView, nextStart());
        EXPECT_TRUE(staysOn("One killed", "killed_headset", 700ms)) << "now on " << sinkOf("One killed");
    });
    ASSERT_TRUE(playsOn("One killed", "killed_headset"));
    ASSERT_TRUE(playsOn("Two killed", "killed_headset"));
    EXPECT_TRUE(journalLeft());
    EXPECT_TRUE(staysOn("One killed", "killed_headset", 500ms)) << "nothing returns them but the next start";
    ASSERT_TRUE(makeDefault("killed_display")); // the default moved while the program was gone

    startRouting(nextStart()); // routing on, no assignment
    controller->setEnabled(true);
    EXPECT_TRUE(playsOn("One killed", "killed_display")) << "now on " << sinkOf("One killed");
    EXPECT_TRUE(playsOn("Two killed", "killed_spare")) << "now on " << sinkOf("Two killed");
    EXPECT_TRUE(main.runUntil([&] { return !journalLeft(); }, 3s));

    // Nothing remembers the routed output: new streams of the groups start where they would
    // have without the killed run, and the stream that followed the default still does.
    ASSERT_TRUE(makeDefault("killed_speakers"));
    EXPECT_TRUE(playsOn("One killed", "killed_speakers")) << "now on " << sinkOf("One killed");
    const auto oneLater = play(one, "One later", "killed-one");
    const auto twoLater = play(two, "Two later", "killed-two");
    EXPECT_TRUE(playsOn("One later", "killed_speakers")) << "now on " << sinkOf("One later");
    EXPECT_TRUE(playsOn("Two later", "killed_spare")) << "now on " << sinkOf("Two later");
    EXPECT_TRUE(staysOn("Two killed", "killed_spare", 300ms));
    const auto memory = serverMemory();
    EXPECT_EQ(memory.find("killed_headset"), std::string::npos) << memory;
    const auto headset = sink("killed_headset");
    const auto headsetNode = headset ? ServerState().nodeIDOf(*headset) : std::nullopt;
    if (headset && headsetNode) {
        // On PipeWire "target.node" names a node by its id, "target.object" by the serial the index is.
        EXPECT_EQ(memory.find("key:'target.node' value:'" + std::to_string(*headsetNode) + "'"), std::string::npos)
            << memory;
        EXPECT_EQ(memory.find("key:'target.object' value:'" + std::to_string(headset->index) + "'"), std::string::npos)
            << memory;
    }
    if (GetParam() == SoundServerKind::pulseAudio) {
        EXPECT_NE(memory.find("sink-input-by-media-role:killed-one=\n"), std::string::npos) << memory;
        EXPECT_NE(memory.find("sink-input-by-media-role:killed-two=killed_spare\n"), std::string::npos) << memory;
    }
}

// 2. A stream the killed run routed that an assignment still wants stays on the
// assigned output, and plays to its own placement once routing is switched off.
TEST_P(KilledRoutingRunTest, AStreamStillAssignedStaysRoutedByTheNextStart)
{
    const auto oneStream = play(one, "One kept", "killed-kept");
    routeAndKill("killed_headset", {one.id});
    ASSERT_TRUE(playsOn("One kept", "killed_headset"));

    startRouting(nextStart());
    assign(one, "killed_headset");
    controller->setEnabled(true);
    EXPECT_TRUE(shows(one, ApplicationRouteStatus::routing("USB Headset"))) << statusOf(one);
    EXPECT_TRUE(staysOn("One kept", "killed_headset", 1000ms)) << "now on " << sinkOf("One kept");
    controller->setEnabled(false);
    EXPECT_TRUE(playsOn("One kept", "killed_speakers")) << "now on " << sinkOf("One kept");
    EXPECT_TRUE(main.runUntil([&] { return !journalLeft(); }, 3s));
}

// 3. After a restart of the server the killed run's streams are gone: its record is
// dropped, and a new stream that got the same index is not taken for an old one.
TEST_P(KilledRoutingRunTest, TheRecordOfARestartedServerIsIgnored)
{
    auto oneStream = play(one, "One before", "killed-restart");
    routeAndKill("killed_headset", {one.id});
    ASSERT_TRUE(playsOn("One before", "killed_headset"));
    const auto oldIndex = server->streamIndex("One before");
    oneStream.reset();
    server->restart();
    loadSinks();

    const auto oneAfter = play(one, "One after", "killed-restart", "killed_headset");
    ASSERT_TRUE(playsOn("One after", "killed_headset"));
    startRouting(nextStart());
    controller->setEnabled(true);
    EXPECT_TRUE(staysOn("One after", "killed_headset", 1500ms))
        << "now on " << sinkOf("One after") << "; old index " << oldIndex.value_or(0) << ", new "
        << server->streamIndex("One after").value_or(0);
    EXPECT_TRUE(main.runUntil([&] { return !journalLeft(); }, 3s));
}

// 4. A stream the server rescued while the program was gone (the route's output went
// away) does not go back to that output when it returns.
TEST_P(KilledRoutingRunTest, AStreamRescuedMeanwhileStaysPutWhenTheOutputReturns)
{
    const auto oneStream = play(one, "One rescued", "killed-rescued");
    routeAndKill("killed_headset", {one.id});
    ASSERT_TRUE(playsOn("One rescued", "killed_headset"));
    server->unloadModule(headsetModule);
    ASSERT_TRUE(playsOn("One rescued", "killed_speakers"));

    startRouting(nextStart());
    controller->setEnabled(true);
    EXPECT_TRUE(main.runUntil([&] { return !journalLeft(); }, 5s));
    main.runFor(200ms);
    quit();

    headsetModule = server->loadSink(VirtualSink::usbHeadset("killed_headset"));
    EXPECT_TRUE(staysOn("One rescued", "killed_speakers", 1000ms)) << "now on " << sinkOf("One rescued");
    const auto memory = serverMemory();
    EXPECT_EQ(memory.find("killed_headset"), std::string::npos) << memory;
    EXPECT_EQ(memory.find(".route."), std::string::npos) << memory;
    for (const auto& sink : server->sinkNames())
        EXPECT_EQ(sink.find(".route."), std::string::npos) << sink << " was left behind";
}

// 5. Killed between a move and putting back what the move made PulseAudio remember for
// the group, and the stream ended since: the next start still puts it back.
TEST_P(KilledRoutingRunTest, TheGroupMemoryOfAStreamThatEndedSinceIsPutBack)
{
    if (GetParam() != SoundServerKind::pulseAudio)
        GTEST_SKIP() << "PipeWire's metadata for a stream goes with the stream";
    auto oneStream = play(one, "One ended", "killed-ended");
    routeAndKill("killed_headset", {one.id});
    ASSERT_TRUE(playsOn("One ended", "killed_headset"));
    remember("sink-input-by-media-role:killed-ended", "killed_headset");
    oneStream.reset();

    startRouting(nextStart());
    controller->setEnabled(true);
    EXPECT_TRUE(main.runUntil([&] { return !journalLeft(); }, 5s));
    const auto oneLater = play(one, "One later", "killed-ended");
    EXPECT_TRUE(playsOn("One later", "killed_speakers")) << "now on " << sinkOf("One later");
    const auto memory = serverMemory();
    EXPECT_EQ(memory.find("killed_headset"), std::string::npos) << memory;
}

QUILLMERE_ON_BOTH_SERVERS(KilledRoutingRunTest);
