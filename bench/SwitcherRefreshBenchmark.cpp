// The work of one device change at the size of a well-used setup: 50 connected
// outputs, a Default list of 60 entries and 10 profiles of 60 entries each;
// beside them 30 connected inputs and an input list of 35 entries.

#include "FixedHardware.h"

#include "core/DevicePriority.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace quillmere;
using benchmarkhardware::FixedHardware;
using benchmarkhardware::FixedHardwareWithInputs;

constexpr int connectedCount = 50;
constexpr int listLength = 60;
constexpr int profileCount = 10;

// With usb set, every fifth device is a USB interface that may follow port
// changes, with an identity from its properties.
AudioDevice device(int index, bool usb)
{
    AudioDevice result;
    result.id = static_cast<std::uint32_t>(100 + index);
    result.name = "Output " + std::to_string(index);
    if (usb && index % 5 == 0) {
        result.uid = "alsa_output.usb-Maker_" + std::to_string(index) + "_Interface-00.analog-stereo";
        result.transport = DeviceTransport::usb;
        result.canFollowUSBPortChanges = true;
        result.identity = "usb:0d8c:" + std::to_string(1000 + index) + ":Maker_Interface#0";
    } else {
        result.uid = "alsa_output.card" + std::to_string(index) + ".analog-stereo";
        result.transport = index % 2 ? DeviceTransport::bluetooth : DeviceTransport::display;
    }
    return result;
}

std::vector<AudioDevice> connectedDevices(bool usb)
{
    std::vector<AudioDevice> devices;
    for (int index = 0; index < connectedCount; ++index)
        devices.push_back(device(index, usb));
    return devices;
}

// All connected devices plus ten that are away, in an order that depends on seed.
std::vector<DevicePreference> priorityList(int seed, bool usb)
{
    std::vector<DevicePreference> list;
    for (int index = 0; index < listLength; ++index) {
        const int shuffled = (index * 7 + seed) % listLength;
        list.emplace_back(device(shuffled, usb), shuffled % 9 != 0);
    }
    return list;
}

// With customised set, every fifth device has a name of the user's and every seventh is hidden.
SwitchPreferences preferences(bool usb, bool customised = false)
{
    SwitchPreferences result;
    for (int index = 0; customised && index < listLength; ++index) {
        if (index % 5 == 0)
            result.customNames.emplace(device(index, usb).uid, "Renamed " + std::to_string(index));
        if (index % 7 == 3)
            result.hiddenUIDs.insert(device(index, usb).uid);
    }
    result.devices = priorityList(0, usb);
    result.automaticSwitching = true;
    for (int index = 0; index < profileCount; ++index)
        result.profiles.push_back(AudioProfile{"PROFILE-" + std::to_string(index), "Profile " + std::to_string(index),
                                               priorityList(index + 1, usb), false});
    result.followsApplicationRules = true;
    return result;
}

void EnforcingRefresh(benchmark::State& state)
{
    const bool usb = state.range(0) != 0;
    const bool customised = state.range(1) != 0;
    auto hardware = std::make_shared<FixedHardware>(connectedDevices(usb));
    auto model =
        SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(preferences(usb, customised)),
                              std::make_shared<ManualMainQueue>());
    model->start(); // settles the lists and switches once; later rounds find nothing to change
    for (auto _ : state) {
        model->refresh(true);
        benchmark::DoNotOptimize(model->currentOutputID());
    }
}
// Arguments: 1 when ten of the fifty devices are USB interfaces; 1 when some devices are renamed and hidden.
BENCHMARK(EnforcingRefresh)
    ->ArgNames({"usb", "customised"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

constexpr int inputCount = 30;
constexpr int inputListLength = 35;

// Every third input a USB microphone of the same device as an output, with its identity.
AudioDevice input(int index)
{
    AudioDevice result;
    result.id = static_cast<std::uint32_t>(1000 + index);
    result.name = "Input " + std::to_string(index);
    result.uid = "alsa_input.card" + std::to_string(index) + ".mono";
    result.transport = index % 3 ? DeviceTransport::builtIn : DeviceTransport::usb;
    if (index % 3 == 0)
        result.identity = "usb:0d8c:" + std::to_string(1000 + index) + ":Maker_Interface#1";
    return result;
}

// The input list as stored: the connected inputs and five that are away, shuffled.
class StoredInputs final : public InMemoryPreferencesStore {
public:
    using InMemoryPreferencesStore::InMemoryPreferencesStore;
    std::unique_ptr<PreferencesStoring> inputStore() override
    {
        SwitchPreferences list;
        for (int index = 0; index < inputListLength; ++index)
            list.devices.emplace_back(input((index * 7 + 3) % inputListLength), index % 11 != 0);
        list.automaticSwitching = true;
        return std::make_unique<InMemoryPreferencesStore>(std::move(list));
    }
};

// The enforcing refresh of both directions, as one plug of a headset sets off.
// Argument: 1 when the output's microphone comes before the input list.
void EnforcingRefreshBothDirections(benchmark::State& state)
{
    std::vector<AudioDevice> inputs;
    for (int index = 0; index < inputCount; ++index)
        inputs.push_back(input(index));
    auto hardware = std::make_shared<FixedHardwareWithInputs>(connectedDevices(true), std::move(inputs));
    auto model = SwitcherModel::create(hardware, std::make_unique<StoredInputs>(preferences(true, true)),
                                       std::make_shared<ManualMainQueue>());
    model->start();
    model->setUsesOutputsMicrophone(state.range(0) != 0);
    for (auto _ : state) {
        model->refresh(true);
        model->inputs().refresh(true);
        benchmark::DoNotOptimize(model->currentOutputID());
        benchmark::DoNotOptimize(model->inputs().currentID());
    }
}
BENCHMARK(EnforcingRefreshBothDirections)->ArgName("outputsMicrophone")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ReconcileDefaultList(benchmark::State& state)
{
    const bool usb = state.range(0) != 0;
    const auto available = connectedDevices(usb);
    const auto list = DevicePriority::reconcile(priorityList(0, usb), available, available.front().id);
    for (auto _ : state)
        benchmark::DoNotOptimize(DevicePriority::reconcile(list, available, available.front().id));
}
BENCHMARK(ReconcileDefaultList)->ArgName("usb")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first run: nothing stored, every connected device is new and sorted by name.
void ReconcileFirstRun(benchmark::State& state)
{
    const auto available = connectedDevices(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(DevicePriority::reconcile({}, available, available.front().id));
}
BENCHMARK(ReconcileFirstRun)->Unit(benchmark::kMicrosecond);

} // namespace
