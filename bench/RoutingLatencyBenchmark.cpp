// Time from a new playback stream appearing on the server until it plays on
// the output its application is assigned to, with routing on, on a private
// PulseAudio and a private PipeWire server. Timestamps come from a separate
// view of the server watching its stream events. Besides the time from the
// stream's appearance it prints how long the stream was audible elsewhere
// first ("wrong_output"): PipeWire takes a while to link a new stream at all.
#include "PrivateSoundServer.h"

#include "StreamApplications.h"
#include "StreamWatch.h"

#include "audio/PulseAudioRouting.h"
#include "audio/ServerView.h"
#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/TaskQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Notes when each stream appears and when it first plays on the watched sink, from a
// view of the benchmark's own.
class ArrivalWatch {
public:
    ArrivalWatch(const std::string& server, std::string sink)
        : sink_(std::move(sink))
    {
        ServerView::Options options;
        options.server = server;
        options.clientName = "Quillmere Benchmark Watch";
        view_ = std::make_unique<ServerView>(options);
        view_->addListener([this](const ServerState& state, const ServerChange& change) { changed(state, change); });
        view_->waitFor([](const ServerState& state) { return state.ready; }, 5s);
    }

    struct Arrival {
        Clock::duration sinceAppearing;
        Clock::duration playingElsewhere; // zero when it never played on another sink
    };

    // Waits for the next stream to arrive on the sink; its latency, or absent after the timeout.
    std::optional<Arrival> nextArrival(Clock::duration timeout)
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [&] { return !latencies_.empty(); }))
            return std::nullopt;
        const auto latency = latencies_.front();
        latencies_.erase(latencies_.begin());
        return latency;
    }

private:
    // Loop thread.
    void changed(const ServerState& state, const ServerChange& change)
    {
        if (change.kind != ServerChange::Kind::stream)
            return;
        const auto now = Clock::now();
        const auto* stream = state.stream(change.index);
        if (change.removed || !stream) {
            appeared_.erase(change.index);
            playing_.erase(change.index);
            return;
        }
        appeared_.try_emplace(change.index, now);
        const auto found = appeared_.find(change.index);
        if (found->second == Clock::time_point{})
            return; // arrived before
        const auto* sink = state.sinkAt(stream->sink);
        if (!sink || sink->name != sink_) {
            if (!stream->corked && sink)
                playing_.try_emplace(change.index, now);
            return;
        }
        Arrival arrival{now - found->second, Clock::duration::zero()};
        if (const auto playing = playing_.find(change.index); playing != playing_.end())
            arrival.playingElsewhere = now - playing->second;
        found->second = Clock::time_point{};
        std::lock_guard lock(mutex_);
        latencies_.push_back(arrival);
        arrived_.notify_all();
    }

    std::string sink_;
    std::unique_ptr<ServerView> view_;
    std::map<std::uint32_t, Clock::time_point> appeared_; // loop thread only; zero once arrived
    std::map<std::uint32_t, Clock::time_point> playing_; // loop thread only
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Arrival> latencies_;
};

// The program's routing: its view of the server, the backend and the controller.
struct Routing {
    std::unique_ptr<ServerView> view;
    std::unique_ptr<ApplicationRoutingController> controller;

    ~Routing()
    {
        if (controller)
            controller->stop();
        controller.reset();
        view.reset();
    }
};

// Routing on, with the application "Player" (known by its application.id) assigned to
// the sink "bench_headset". On the main queue's thread.
std::unique_ptr<Routing> routePlayerToTheHeadset(MainQueue& main, PrivateSoundServer& server)
{
    auto routing = std::make_unique<Routing>();
    ServerView::Options viewOptions;
    viewOptions.server = server.serverAddress();
    routing->view = std::make_unique<ServerView>(viewOptions);
    routing->view->waitFor([](const ServerState& state) { return state.ready; }, 5s);
    PulseAudioRouting::Options options;
    options.helperEnvironment = server.clientEnvironment();
    ApplicationRoutingController::Environment environment;
    environment.mainQueue = &main;
    environment.backend = std::make_shared<PulseAudioRouting>(*routing->view, options);
    environment.applications = std::make_shared<StreamApplications>();
    environment.defaults = std::make_shared<InMemoryDefaults>();
    environment.storageKey = "bench.outputs";
    routing->controller = std::make_unique<ApplicationRoutingController>(environment, false);
    routing->controller->start();
    routing->controller->assign({"org.example.Player", "Player", "/player.desktop"},
                                AudioDevice{*server.sinkIndex("bench_headset"), "bench_headset", "USB Headset",
                                            DeviceTransport::usb, std::nullopt});
    routing->controller->setEnabled(true);
    return routing;
}

void routedStreamArrival(benchmark::State& state)
{
    const auto kind = static_cast<SoundServerKind>(state.range(0));
    if (!isInstalled(kind)) {
        state.SkipWithError("server not installed");
        return;
    }
    PrivateSoundServer server(kind);
    server.loadSink(VirtualSink::builtInSpeakers("bench_speakers"));
    server.loadSink(VirtualSink::usbHeadset("bench_headset"));
    server.setDefaultSink("bench_speakers");
    ArrivalWatch watch(server.serverAddress(), "bench_headset");

    // The controller lives on a main thread of its own, as in the program.
    RunLoopMainQueue main;
    std::atomic<bool> done = false;
    std::unique_ptr<Routing> routing;
    std::thread mainThread([&] {
        main.runUntil([&] { return done.load(); }, 10min);
        routing.reset();
    });
    main.post([&] { routing = routePlayerToTheHeadset(main, server); });

    auto environment = server.clientEnvironment();
    environment.push_back("PULSE_PROP_application.id=org.example.Player");
    environment.push_back("PULSE_PROP_application.name=Player");
    int missed = 0;
    std::vector<double> milliseconds;
    std::vector<double> elsewhere;
    for (auto _ : state) {
        ChildProcess player("pacat",
                            {"--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                             "--property=media.role=music", "/dev/zero"},
                            environment, server.directory() / "bench-pacat.log");
        const auto latency = watch.nextArrival(3s);
        if (latency) {
            state.SetIterationTime(std::chrono::duration<double>(latency->sinceAppearing).count());
            milliseconds.push_back(std::chrono::duration<double, std::milli>(latency->sinceAppearing).count());
            elsewhere.push_back(std::chrono::duration<double, std::milli>(latency->playingElsewhere).count());
        } else {
            ++missed;
            state.SetIterationTime(3.0);
        }
        player.stop();
        std::this_thread::sleep_for(50ms); // let the route go before the next stream
    }
    state.counters["missed"] = missed;
    if (!milliseconds.empty()) {
        std::sort(milliseconds.begin(), milliseconds.end());
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["p90_ms"] = milliseconds[milliseconds.size() * 9 / 10];
        state.counters["max_ms"] = milliseconds.back();
        std::sort(elsewhere.begin(), elsewhere.end());
        state.counters["wrong_output_median_ms"] = elsewhere[elsewhere.size() / 2];
        state.counters["wrong_output_max_ms"] = elsewhere.back();
    }
    done = true;
    main.post([] {});
    mainThread.join();
}

// Ten changes of the default while a stream is routed: the time it spends on any
// other output, seen event by event from a client of the benchmark's own.
void routedStreamDuringDefaultChanges(benchmark::State& state)
{
    const auto kind = static_cast<SoundServerKind>(state.range(0));
    if (!isInstalled(kind)) {
        state.SkipWithError("server not installed");
        return;
    }
    PrivateSoundServer server(kind);
    server.loadSink(VirtualSink::builtInSpeakers("bench_speakers"));
    server.loadSink(VirtualSink::usbHeadset("bench_headset"));
    server.loadSink(VirtualSink::hdmiDisplay("bench_display"));
    server.setDefaultSink("bench_speakers");
    testsupport::StreamWatch watch(server.serverAddress());
    auto player =
        server.play({.applicationName = "Player", .clientProperties = {{"application.id", "org.example.Player"}}});

    RunLoopMainQueue main;
    auto routing = routePlayerToTheHeadset(main, server);
    main.runUntil([&] { return server.streamSinks()["Player"] == "bench_headset"; }, 5s);
    main.runFor(500ms);

    double elsewhereMilliseconds = 0;
    int visits = 0;
    for (auto _ : state) {
        const auto start = testsupport::StreamWatch::Clock::now();
        for (int change = 0; change < 10; ++change) {
            server.setDefaultSink(change % 2 == 0 ? "bench_display" : "bench_speakers");
            main.runFor(100ms);
        }
        main.runFor(300ms);
        const auto history = watch.visits("Player");
        for (std::size_t i = 0; i < history.size(); ++i) {
            if (history[i].at < start || history[i].sink == "bench_headset")
                continue;
            ++visits;
            const auto end = i + 1 < history.size() ? history[i + 1].at : testsupport::StreamWatch::Clock::now();
            elsewhereMilliseconds += std::chrono::duration<double, std::milli>(end - history[i].at).count();
        }
        state.SetIterationTime(1.0);
    }
    state.counters["visits_elsewhere"] = visits;
    state.counters["ms_elsewhere"] = elsewhereMilliseconds;
    routing.reset();
}

} // namespace

BENCHMARK(routedStreamDuringDefaultChanges)
    ->ArgName("server")
    ->Arg(static_cast<int>(SoundServerKind::pulseAudio))
    ->Arg(static_cast<int>(SoundServerKind::pipeWire))
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(routedStreamArrival)
    ->ArgName("server")
    ->Arg(static_cast<int>(SoundServerKind::pulseAudio))
    ->Arg(static_cast<int>(SoundServerKind::pipeWire))
    ->UseManualTime()
    ->Iterations(30)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
