#pragma once

#include "core/Devices.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The seam between the switching engine and the sound server.
namespace quillmere {

enum class AudioChange {
    devices, // the set of outputs, or a property that decides their listing, may have changed
    defaultOutput, // the default output changed, by us or by anybody else
    inputDevices, // the same for inputs (AudioInputControlling)
    defaultInput,
};

// Why a hardware operation failed. Consumers show errorDescription(), never the bare message.
class AudioHardwareError : public std::exception {
public:
    AudioHardwareError(std::string message, std::int32_t status);

    const std::string& message() const { return message_; }
    std::int32_t status() const { return status_; }
    // message + " (PulseAudio " + status + ")."
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string message_;
    std::int32_t status_;
    std::string description_;
};

// Every operation is called on the main thread. Failures throw AudioHardwareError.
class AudioHardwareControlling {
public:
    virtual ~AudioHardwareControlling() = default;

    // Connected devices that can be the default output, in the server's order.
    virtual std::vector<AudioDevice> outputDevices() = 0;
    // Absent when there is no default output.
    virtual std::optional<std::uint32_t> defaultOutputID() = 0;
    // Makes the device with device.uid the default output; with followSystemSounds
    // also the output of event sounds. May throw after the default already changed.
    virtual void setOutput(const AudioDevice& device, bool followSystemSounds) = 0;
    // onChange runs on the main thread, asynchronously, once per observed change.
    // A second call replaces the first; on failure monitoring is fully stopped.
    virtual void startMonitoring(std::function<void(AudioChange)> onChange) = 0;
    // Never fails; harmless when nothing is monitored.
    virtual void stopMonitoring() = 0;
};

// Optional capability: hardware that replaces a default output that vanished
// the moment it hears of it, before the server's own fallback has played for
// long. What replaces it is decided by the model, which keeps the hardware
// told on the main thread. The model asks for it with dynamic_cast.
class VanishedOutputReplacing {
public:
    struct Replacement {
        // The uids the list would switch to, best first: its enabled, shown rows,
        // connected or not. Empty while nothing may be switched.
        std::vector<std::string> candidates;
        // A display that vanishes is waited for: the silent output replaces it.
        bool waitsForDisplays = false;

        bool operator==(const Replacement&) const = default;
    };

    virtual ~VanishedOutputReplacing() = default;
    // Holds for the next default output that vanishes. Never fails.
    virtual void setReplacement(Replacement replacement) = 0;
};

// Optional capability: the server's inputs beside its outputs, with the same
// rules: every operation on the main thread, failures thrown as
// AudioHardwareError, changes told through the handler startMonitoring was
// given (inputDevices, defaultInput). The model asks for it with dynamic_cast.
class AudioInputControlling {
public:
    virtual ~AudioInputControlling() = default;

    // Connected inputs that can be the default input, in the server's order:
    // every source but the monitors of sinks.
    virtual std::vector<AudioDevice> inputDevices() = 0;
    // Absent when there is no default input, or when it is a sink's monitor.
    virtual std::optional<std::uint32_t> defaultInputID() = 0;
    // Makes the device with device.uid the default input.
    virtual void setInput(const AudioDevice& device) = 0;
    // What replaces a default input that vanished, as for outputs. Never fails.
    virtual void setInputReplacement(VanishedOutputReplacing::Replacement replacement) = 0;
};

// Optional capability: a hidden output that plays nothing, the default while
// a display that went to sleep may come back. The model asks for it with dynamic_cast.
class SilentOutputHolding {
public:
    virtual ~SilentOutputHolding() = default;
    // Makes the silent output exist, ranked so that the server falls back to it
    // when the default output goes. Harmless when it exists.
    virtual void prepareSilentOutput() = 0;
    // Makes it the default output, preparing it first when needed.
    virtual void useSilentOutput() = 0;
    // Removes it; harmless when there is none. Never fails.
    virtual void removeSilentOutput() = 0;
};

} // namespace quillmere
