/*
 * Stands in for the audio device layer with plain members in memory, so no sound server takes part
 * in a timing. An output or input the engine sets is stored as an id and handed back by the
 * matching getter, which lets the engine read its own switch back. No change is ever reported, so
 * a benchmark has to call for each refresh itself.
 */
#pragma once

#include "core/AudioHardware.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <utility>
#include <vector>

// Hardware whose devices never change, for timing the engine alone: told of
// the replacement of a vanished device as the real device layer is.
namespace quillmere::benchmarkhardware {

class FixedHardware : public AudioHardwareControlling, public VanishedOutputReplacing {
public:
    explicit FixedHardware(std::vector<AudioDevice> devices)
        : devices(std::move(devices))
    {
    }
    std::vector<AudioDevice> devices;
    // Empty until the first setOutput, unless a benchmark sets it.
    std::optional<std::uint32_t> defaultID;

    // Returns a fresh copy, whose cost counts in the timed refresh.
    std::vector<AudioDevice> outputDevices() override { return devices; }
    std::optional<std::uint32_t> defaultOutputID() override { return defaultID; }
    void setOutput(const AudioDevice& device, bool) override { defaultID = device.id; }
    void startMonitoring(std::function<void(AudioChange)>) override { }
    void stopMonitoring() override { }
    // Nothing is stored; DoNotOptimize keeps the compiler from discarding the work of building the
    // argument.
    void setReplacement(Replacement replacement) override { benchmark::DoNotOptimize(replacement); }
};

// The same with inputs beside the outputs.
class FixedHardwareWithInputs final : public FixedHardware, public AudioInputControlling {
public:
    FixedHardwareWithInputs(std::vector<AudioDevice> devices, std::vector<AudioDevice> inputs)
        : FixedHardware(std::move(devices))
        , inputs(std::move(inputs))
    {
    }
    std::vector<AudioDevice> inputs;
    std::optional<std::uint32_t> defaultInput;

    std::vector<AudioDevice> inputDevices() override { return inputs; }
    std::optional<std::uint32_t> defaultInputID() override { return defaultInput; }
    void setInput(const AudioDevice& device) override { defaultInput = device.id; }
    void setInputReplacement(Replacement replacement) override { benchmark::DoNotOptimize(replacement); }
};

} // namespace quillmere::benchmarkhardware
