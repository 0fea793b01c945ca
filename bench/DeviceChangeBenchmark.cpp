// What a device change costs the listener, on each server, with the engine
// running over the list [USB Headset, TV, Speakers] and a player on the
// headset:
// - unplugging the headset: how long the player's stream plays on a sink that
//   is neither the headset nor the list's next (the TV), from every sink the
//   server reports it on (goal: median < 30 ms, worst < 100 ms);
// - plugging it in: from the change event (the engine's view hearing of the
//   new sink) until the model's device list shows it (goal: < 20 ms);
// - plugging and unplugging: from the request until the model publishes the
//   automatic switch it made, which the notifier sends on in the same turn
//   (goal: < 0.5 s).
// Arguments: the number of unplugs per server (20).
#include "BenchmarkFigures.h"

#include "EngineOnServer.h"
#include "PrivateSoundServer.h"
#include "StreamWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

namespace {

const std::string player = "Quillmere Test Player";

// A step run in a thread of its own, so that the engine's queue keeps running meanwhile.
template <typename Step>
void runAside(RunLoopMainQueue& queue, Step step, const std::function<bool()>& until)
{
    std::atomic<bool> done = false;
    std::thread thread([&] {
        step();
        done = true;
    });
    queue.runUntil([&] { return done && until(); }, 10s);
    thread.join();
}

// Time the stream played, after since, on sinks other than those allowed (a sink it is
// on still counts until now).
double wrongTime(StreamWatch& watch, Clock::time_point since, const std::vector<std::string>& allowed)
{
    const auto visits = watch.visits(player);
    Clock::duration wrong{};
    for (std::size_t index = 0; index < visits.size(); ++index) {
        const auto& visit = visits[index];
        if (visit.at < since || visit.sink.empty()
            || std::find(allowed.begin(), allowed.end(), visit.sink) != allowed.end())
            continue;
        const auto end = index + 1 < visits.size() ? visits[index + 1].at : Clock::now();
        wrong += end - visit.at;
    }
    return milliseconds(wrong);
}

struct Figures {
    std::vector<double> wrongSink;
    std::vector<double> listed;
    std::vector<double> unplugNotice;
    std::vector<double> plugNotice;
};

void print(const char* what, const std::vector<double>& values, const char* goal)
{
    if (values.empty())
        return;
    std::printf("  %-48s median %7.1f ms  worst %7.1f ms  (%s)\n", what, median(values),
                *std::max_element(values.begin(), values.end()), goal);
}

int measure(SoundServerKind kind, int unplugs)
{
    PrivateSoundServer server(kind);
    server.loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server.loadSink(VirtualSink::hdmiDisplay("tv", "TV"));
    auto headset = server.loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
    server.setDefaultSink("headset");
    auto engine =
        benchmarkengine::startEngine(server,
                                     {DevicePreference("headset", "USB Headset", DeviceTransport::usb, true),
                                      DevicePreference("tv", "TV", DeviceTransport::display, true),
                                      DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)});
    const auto& queue = engine.queue;
    const auto& model = engine.model;
    std::optional<Clock::time_point> noticedAt;
    auto counted = model->outputChangeCount();
    const auto observation = model->observe([&] {
        if (model->outputChangeCount() != counted && model->lastOutputChange() && !noticedAt)
            noticedAt = Clock::now();
        counted = model->outputChangeCount();
    });

    StreamWatch watch(server.serverAddress());
    const auto stream = server.play();
    const auto playsOn = [&](const std::string& sink) {
        const auto visits = watch.visits(player);
        return !visits.empty() && visits.back().sink == sink;
    };
    if (!queue->runUntil([&] { return playsOn("headset"); }, 5s)) {
        std::fprintf(stderr, "the player doesn't play on the headset\n");
        return 1;
    }

    // When the engine's own view hears of the headset's sink: the change event.
    std::atomic<Clock::rep> sinkArrivedAt = 0;
    const auto listener = engine.view->addListener([&](const ServerState& state, const ServerChange& change) {
        const auto* sink = change.kind == ServerChange::Kind::sink ? state.sinkAt(change.index) : nullptr;
        if (sink && sink->name == "headset" && sinkArrivedAt == 0)
            sinkArrivedAt = Clock::now().time_since_epoch().count();
    });

    Figures figures;
    for (int run = 0; run < unplugs; ++run) {
        noticedAt.reset();
        const auto unpluggedAt = Clock::now();
        runAside(
            *queue, [&] { server.unloadModule(headset); }, [&] { return playsOn("tv") && noticedAt; });
        if (!playsOn("tv") || !noticedAt) {
            std::fprintf(stderr, "unplug %d: the stream didn't reach the TV, or nothing was told\n", run + 1);
            return 1;
        }
        // Anything that would still move it, until the settling ends: the plug is a change of its own.
        queue->runFor(3200ms);
        figures.wrongSink.push_back(wrongTime(watch, unpluggedAt, {"headset", "tv"}));
        figures.unplugNotice.push_back(milliseconds(*noticedAt - unpluggedAt));

        noticedAt.reset();
        sinkArrivedAt = 0;
        const auto pluggedAt = Clock::now();
        const auto isListed = [&] {
            const auto& devices = model->devices();
            return std::any_of(devices.begin(), devices.end(),
                               [](const AudioDevice& device) { return device.uid == "headset"; });
        };
        std::optional<Clock::time_point> listedAt;
        const auto listing = model->observe([&] {
            if (!listedAt && isListed())
                listedAt = Clock::now();
        });
        runAside(
            *queue, [&] { headset = server.loadSink(VirtualSink::usbHeadset("headset", "USB Headset")); },
            [&] { return listedAt && noticedAt && playsOn("headset"); });
        if (!listedAt || !noticedAt || sinkArrivedAt == 0) {
            std::fprintf(stderr, "plug %d: the headset wasn't listed, or nothing was told\n", run + 1);
            return 1;
        }
        figures.listed.push_back(milliseconds(*listedAt - Clock::time_point(Clock::duration(sinkArrivedAt.load()))));
        figures.plugNotice.push_back(milliseconds(*noticedAt - pluggedAt));
        queue->runFor(3200ms);
    }
    engine.view->removeListener(listener);
    model->stop();

    std::printf("%s, %d unplugs and plugs:\n", name(kind), unplugs);
    print("unplug: stream on neither the headset nor the TV", figures.wrongSink, "goal: median < 30, worst < 100");
    print("plug: change event → listed by the model", figures.listed, "goal: < 20");
    print("unplug: request → automatic switch told", figures.unplugNotice, "goal: < 500");
    print("plug: request → automatic switch told", figures.plugNotice, "goal: < 500");
    std::printf("  unplugs on the speakers at all: %ld of %zu\n",
                std::count_if(figures.wrongSink.begin(), figures.wrongSink.end(), [](double time) { return time > 0; }),
                figures.wrongSink.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int unplugs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    return benchmarkengine::forEachInstalledServer([&](SoundServerKind kind) { return measure(kind, unplugs); });
}
