// A device change where cards offer several outputs: 50 outputs, of which 3
// cards give 4 ports each (two on an analog sink, two HDMI outputs on profiles
// of their own), a Default list of 60 entries and 10 profiles of 60 entries.
// What the device layer works out from the server's records, and the model's
// enforcing refresh over the result.

#include "FixedHardware.h"

#include "audio/DeviceRows.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace quillmere;

// Each card adds four outputs, so 50 - 4 * 3 leaves 38 plain sinks. The server records hold 41
// sinks in all, because a card's four ports share one analog sink or have no sink yet.
constexpr int cardCount = 3;
constexpr int sinkCount = 50 - 4 * cardCount;
constexpr int listLength = 60;
constexpr int profileCount = 10;

// Both maps are keyed by the record's own index, and a sink that belongs to a card points into the
// second map through its card field.
struct ServerRecords {
    std::map<std::uint32_t, SinkFacts> sinks;
    std::map<std::uint32_t, CardRecord> cards;
};

ServerRecords serverRecords()
{
    ServerRecords records;
    // Plain sinks take the indexes 100 to 137 and card sinks 200 to 202. The ranges must stay
    // apart, since emplace drops a record whose key is already present and the output count would
    // shrink without an error.
    for (int index = 0; index < sinkCount; ++index) {
        SinkFacts sink;
        sink.index = static_cast<std::uint32_t>(100 + index);
        sink.name = "output_" + std::to_string(index);
        sink.description = "Output " + std::to_string(index);
        sink.channels = 2;
        // Hardware alternates by twos and the bus by threes, so all four combinations of the two
        // occur.
        sink.isHardware = index % 2 == 0;
        sink.properties = {{"device.bus", index % 3 == 0 ? "usb" : "bluetooth"},
                           {"device.vendor.id", "0d8c"},
                           {"device.product.id", std::to_string(1000 + index)},
                           {"device.serial", "Maker_" + std::to_string(index)}};
        records.sinks.emplace(sink.index, sink);
    }
    using Availability = CardPort::Availability;
    for (int index = 0; index < cardCount; ++index) {
        const auto analog = std::string("output:analog-stereo+input:analog-stereo");
        const auto hdmi = std::string("output:hdmi-stereo+input:analog-stereo");
        const auto hdmi2 = std::string("output:hdmi-stereo-extra1+input:analog-stereo");
        CardRecord card;
        card.index = static_cast<std::uint32_t>(index + 1);
        card.name = "alsa_card.pci-" + std::to_string(index);
        card.properties = {{"device.description", "Card " + std::to_string(index)},
                           {"device.bus", "pci"},
                           {"alsa.card_name", "HDA Card " + std::to_string(index)}};
        // The ports below refer to these profiles by name, so the same strings are used in both
        // places.
        card.profiles = {{analog, "Analog Stereo Duplex", 1, 1, 6565, true},
                         {hdmi, "Digital Stereo (HDMI) Output + Analog Stereo Input", 1, 1, 5965, true},
                         {hdmi2, "Digital Stereo (HDMI 2) Output + Analog Stereo Input", 1, 1, 5865, true},
                         {"off", "Off", 0, 0, 0, true}};
        // With the analog profile active, the two HDMI ports have no sink in the records. Their
        // outputs can only come from the card record.
        card.activeProfile = analog;
        card.ports = {{"analog-output-speaker", "Speakers", true, Availability::unknown, 10000, false, {analog}},
                      {"analog-output-headphones", "Headphones", true, Availability::yes, 9900, false, {analog}},
                      {"hdmi-output-0", "HDMI / DisplayPort", true, Availability::yes, 5900, true, {hdmi}},
                      {"hdmi-output-1", "HDMI / DisplayPort 2", true, Availability::yes, 5800, true, {hdmi2}}};
        records.cards.emplace(card.index, card);
        SinkFacts sink;
        sink.index = static_cast<std::uint32_t>(200 + index);
        sink.name = "alsa_output.pci-" + std::to_string(index) + ".analog-stereo";
        sink.description = "Card Analog Stereo";
        sink.channels = 2;
        sink.isHardware = true;
        // This link and the port names below tie the sink to its card. The names must match the
        // card's first two ports.
        sink.card = card.index;
        sink.ports = {"analog-output-speaker", "analog-output-headphones"};
        sink.activePort = "analog-output-speaker";
        records.sinks.emplace(sink.index, sink);
    }
    return records;
}

std::vector<AudioDevice> listedDevices()
{
    const auto records = serverRecords();
    std::vector<AudioDevice> devices;
    // The rows are a temporary used only here, so each device can be moved out instead of copied.
    for (auto& row : outputRows(records.sinks, records.cards))
        devices.push_back(std::move(row.device));
    return devices;
}

// Every listed output plus ten that are away, in an order that depends on seed.
std::vector<DevicePreference> priorityList(const std::vector<AudioDevice>& devices, int seed)
{
    std::vector<DevicePreference> list;
    for (int index = 0; index < listLength; ++index) {
        // 7 and 60 share no factor, so each position from 0 to 59 comes up exactly once, and seed
        // only shifts the start. With seed 0, index 1 gives 7 and index 9 gives 63 % 60 = 3. With
        // 50 devices, positions 50 to 59 become the away entries, and positions 0, 9, 18, 27, 36
        // and 45 get false.
        const int shuffled = (index * 7 + seed) % listLength;
        if (shuffled < static_cast<int>(devices.size()))
            list.emplace_back(devices[static_cast<std::size_t>(shuffled)], shuffled % 9 != 0);
        else
            list.emplace_back("away_" + std::to_string(shuffled), "Away", DeviceTransport::usb, true);
    }
    return list;
}

// The device layer's part, on the view's loop thread at each change of a sink or card.
void ListingWithCardOutputs(benchmark::State& state)
{
    // Built outside the loop, so only outputRows and the release of its result are timed.
    const auto records = serverRecords();
    for (auto _ : state)
        benchmark::DoNotOptimize(outputRows(records.sinks, records.cards));
}
BENCHMARK(ListingWithCardOutputs)->Unit(benchmark::kMicrosecond);

void EnforcingRefreshWithCardOutputs(benchmark::State& state)
{
    auto hardware = std::make_shared<benchmarkhardware::FixedHardware>(listedDevices());
    SwitchPreferences preferences;
    // Seed 0 goes to the Default list and 1 to 10 to the profiles, so no two lists share an order.
    preferences.devices = priorityList(hardware->devices, 0);
    preferences.automaticSwitching = true;
    for (int index = 0; index < profileCount; ++index)
        preferences.profiles.push_back(AudioProfile{"PROFILE-" + std::to_string(index),
                                                    "Profile " + std::to_string(index),
                                                    priorityList(hardware->devices, index + 1), false});
    auto model = SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(preferences),
                                       std::make_shared<ManualMainQueue>());
    // Starting before the loop keeps the startup work out of the figures.
    model->start();
    for (auto _ : state) {
        // An output set by one refresh stays in the hardware's defaultID, so later iterations
        // begin from that choice rather than from no default.
        model->refresh(true);
        benchmark::DoNotOptimize(model->currentOutputID());
    }
}
BENCHMARK(EnforcingRefreshWithCardOutputs)->Unit(benchmark::kMicrosecond);

} // namespace
