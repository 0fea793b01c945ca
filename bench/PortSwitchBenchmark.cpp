// Choosing a card's output on a profile the card doesn't run, on PipeWire with
// emulated ALSA cards: the time from the device layer's switch until the
// output's sink is the server's default (goal: under 400 ms). Alternates the
// profile-set card's HDMI 2 and analog outputs, and switches between two
// ports of one sink of the UCM card; prints each run and the medians.
#include "BenchmarkFigures.h"

#include "EmulatedSoundCards.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/TaskQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Cards = EmulatedSoundCards;

namespace {

using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

// The result points into rows, so the caller must keep that vector alive while using it. Rows
// without a card are passed over before the card's index is looked up in the same state the rows
// came from.
const OutputRow* rowOf(const std::vector<OutputRow>& rows, const ServerState& state, const std::string& card,
                       const std::string& port)
{
    for (const auto& row : rows)
        if (row.card && state.cards.at(*row.card).name == card && row.port == port)
            return &row;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    if (const auto missing = Cards::missingPart()) {
        // Exits with 0, so a machine that can't emulate the cards reports a skip and not a
        // failure.
        std::printf("skipped: no emulated sound cards: %s\n", missing->c_str());
        return 0;
    }
    Cards cards;
    cards.plug(Cards::Jack::headphones);
    ServerView::Options options;
    options.server = cards.server().serverAddress();
    ServerView view(options);
    auto queue = std::make_shared<RunLoopMainQueue>();
    PulseAudioHardware hardware(queue, view);
    // The even runs choose the headphones port, so timing starts only once the view is ready and
    // that port has a row.
    view.waitFor(
        [](const ServerState& state) {
            const auto rows = state.outputRows();
            return state.ready && rowOf(rows, state, Cards::ucmCard, Cards::headphonesPort);
        },
        10s);

    // Reads a fresh state at each call, since the switches before it may have changed the rows.
    // The device is returned by value because row points into a vector that ends with the call.
    const auto deviceOf = [&](const char* card, const std::string& port) {
        const auto state = view.state();
        const auto rows = state.outputRows();
        const auto* row = rowOf(rows, state, card, port);
        if (!row) {
            std::fprintf(stderr, "no row for %s %s\n", card, port.c_str());
            std::exit(1);
        }
        return row->device;
    };
    // Ends when the view's state shows the result, so the figure includes the time the server's
    // news takes to reach the view. The device is looked up by the caller first and isn't timed.
    const auto timeSwitch = [&](const AudioDevice& device, const char* sink, const char* port) {
        const auto start = Clock::now();
        hardware.setOutput(device, false);
        view.waitFor(
            [&](const ServerState& state) {
                // A null port accepts whichever port is active, enough where the sink's name tells
                // the outputs apart. The UCM card's two ports share one sink, so there the active
                // port must match too.
                const auto* playing = state.defaultSink();
                return playing && playing->name == sink && (!port || playing->activePort == port);
            },
            5s);
        return milliseconds(Clock::now() - start);
    };

    std::vector<double> profileChanges;
    std::vector<double> portChanges;
    std::printf("run  profile change (ms)  port change (ms)\n");
    for (int run = 0; run < runs; ++run) {
        // Run 1 times HDMI 2 and then the headphones, run 2 the analog output and then the
        // speaker. Going to the other card in between means each timed switch starts with a
        // different sink as the default.
        const bool toHDMI = run % 2 == 0;
        const auto profile = toHDMI
            ? timeSwitch(deviceOf(Cards::profileSetCard, "output:hdmi-stereo-extra1"), Cards::hdmi2Sink, nullptr)
            : timeSwitch(deviceOf(Cards::profileSetCard, "output:analog-stereo"), Cards::analogSink, nullptr);
        const auto* port = toHDMI ? Cards::headphonesPort : Cards::speakerPort;
        const auto portChange = timeSwitch(deviceOf(Cards::ucmCard, port), Cards::ucmSpeakerSink, port);
        profileChanges.push_back(profile);
        portChanges.push_back(portChange);
        std::printf("%3d  %19.1f  %16.1f\n", run + 1, profile, portChange);
        // Lets the queue handle what the switches left on it, outside both timings.
        queue->runFor(300ms);
    }
    std::printf("median  %15.1f  %16.1f\n", median(profileChanges), median(portChanges));
    // Dereferencing the largest element needs a filled vector, which the minimum of one run
    // ensures.
    std::printf("longest %15.1f  %16.1f\n", *std::max_element(profileChanges.begin(), profileChanges.end()),
                *std::max_element(portChanges.begin(), portChanges.end()));
    return 0;
}
