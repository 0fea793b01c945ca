// Routing switched on, an application assigned, nothing playing: how often
// each thread of the process wakes up, from the kernel's count of its context
// switches, on a private PulseAudio and a private PipeWire server. The view of
// the server alone is measured first, then with routing on it.
//
//   RoutingIdleWakeups [seconds, default 60]
#include "PrivateSoundServer.h"
#include "StreamApplications.h"

#include "audio/PulseAudioRouting.h"
#include "audio/ServerView.h"
#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/TaskQueue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

// Context switches of every thread of this process, by thread id.
std::map<std::string, long> switches()
{
    std::map<std::string, long> counts;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The kernel keeps one status file per thread, and its counts run from the thread's start,
        // so a single reading means little without an earlier one to subtract.
        std::ifstream status(task.path() / "status");
        long total = 0;
        // Both kinds are added up: 120 voluntary and 5 nonvoluntary switches give 125. The names
        // are matched at the start of the line, since one contains the other.
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::atol(line.substr(line.find(':') + 1).c_str());
        counts[task.path().filename().string()] = total;
    }
    return counts;
}

// Sums the growth over all threads in the second reading, the calling one included. A thread going
// from 100 to 130 adds 30; one that started in between has no earlier count and adds its whole
// total, say 12.
long wakeUpsDuring(RunLoopMainQueue& main, std::chrono::seconds duration)
{
    const auto before = switches();
    main.runFor(duration);
    long total = 0;
    for (const auto& [thread, count] : switches()) {
        const auto found = before.find(thread);
        total += count - (found == before.end() ? 0 : found->second);
    }
    return total;
}

void measure(SoundServerKind kind, std::chrono::seconds duration)
{
    // Checked before the server is constructed, so a missing one is reported and the other can
    // still be measured.
    if (!isInstalled(kind)) {
        std::printf("%s: not installed\n", name(kind));
        return;
    }
    PrivateSoundServer server(kind);
    server.loadSink(VirtualSink::builtInSpeakers("idle_speakers"));
    server.loadSink(VirtualSink::usbHeadset("idle_headset"));
    server.setDefaultSink("idle_speakers");

    RunLoopMainQueue main;
    ServerView::Options options;
    options.server = server.serverAddress();
    ServerView view(options);
    view.waitFor([](const ServerState& state) { return state.ready; }, 5s);
    // Connecting and the first exchange with the server cause switches of their own; this pause
    // keeps them out of the figure.
    main.runFor(1s);
    // The same view stays connected for the second measurement, which is what lets the difference
    // be put down to routing.
    const auto viewAlone = wakeUpsDuring(main, duration);

    PulseAudioRouting::Options routingOptions;
    routingOptions.helperEnvironment = server.clientEnvironment();
    ApplicationRoutingController::Environment environment;
    environment.mainQueue = &main;
    environment.backend = std::make_shared<PulseAudioRouting>(view, routingOptions);
    environment.applications = std::make_shared<StreamApplications>();
    environment.defaults = std::make_shared<InMemoryDefaults>();
    environment.storageKey = "bench.outputs";
    auto controller = std::make_unique<ApplicationRoutingController>(environment, false);
    controller->start();
    // Assigned before routing is enabled, to a sink that isn't the default. The index is
    // dereferenced unchecked, so the headset must have been loaded above.
    controller->assign({"org.example.Player", "Player", "/player.desktop"},
                       AudioDevice{*server.sinkIndex("idle_headset"), "idle_headset", "USB Headset",
                                   DeviceTransport::usb, std::nullopt});
    controller->setEnabled(true);
    main.runFor(1s);
    const auto withRouting = wakeUpsDuring(main, duration);
    // Routing ends before the view it was built on. The environment holds its own pointer to the
    // backend, so destroying the controller alone wouldn't release it.
    controller->stop();
    controller.reset();
    environment.backend.reset();

    // A 30-second run is 0.5 minutes, so 40 switches print as 80 per minute. The share is a plain
    // difference of two runs and can come out slightly negative.
    const double minutes = std::chrono::duration<double>(duration).count() / 60.0;
    std::printf("%s: view alone %.1f wake-ups/min, with routing on and nothing playing %.1f wake-ups/min, "
                "routing's share %.1f wake-ups/min\n",
                name(kind), viewAlone / minutes, withRouting / minutes, (withRouting - viewAlone) / minutes);
}

} // namespace

int main(int argc, char** argv)
{
    // The minimum of one second also keeps the division by minutes away from zero. Each server
    // takes two such periods plus the pauses, so the default needs over four minutes for both.
    const auto duration = std::chrono::seconds(argc > 1 ? std::max(1, std::atoi(argv[1])) : 60);
    measure(SoundServerKind::pulseAudio, duration);
    measure(SoundServerKind::pipeWire, duration);
    return 0;
}
