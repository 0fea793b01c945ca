#pragma once

#include "core/AudioHardware.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::testing {

// Hardware under the test's control: its devices and default output can be
// changed, any call can be made to fail, changes are delivered on demand, and
// every call is recorded.
class FakeAudioHardware : public AudioHardwareControlling,
                          public VanishedOutputReplacing,
                          public AudioInputControlling {
public:
    struct SetOutputCall {
        std::string uid;
        bool followSystemSounds = false;
        bool operator==(const SetOutputCall&) const = default;
    };

    // What the server has now.
    std::vector<AudioDevice> devices;
    std::optional<std::uint32_t> defaultID;

    // A failure set here is thrown by every call of that operation until cleared.
    std::optional<AudioHardwareError> outputDevicesFailure;
    std::optional<AudioHardwareError> defaultOutputIDFailure;
    std::optional<AudioHardwareError> setOutputFailure;
    std::optional<AudioHardwareError> startMonitoringFailure;
    // With a failure: keeps the handler anyway, as for a frozen server that may answer later.
    bool monitorsDespiteFailure = false;
    // Failures for the next defaultOutputID calls, one per call, before defaultOutputIDFailure.
    std::deque<std::optional<AudioHardwareError>> nextDefaultOutputIDResults;
    // false: setOutput succeeds but the default output stays where it was.
    bool setOutputTakesEffect = true;
    // true: setOutput changes the default output, then throws setOutputFailure.
    bool setOutputFailsAfterSwitching = false;

    // What was called.
    std::vector<std::string> calls;
    std::vector<SetOutputCall> setOutputCalls;
    int outputDevicesCalls = 0;
    // The silent output's id, for hardware that has one.
    std::optional<std::uint32_t> silentOutputID;
    // What the model told last, and how often it told.
    Replacement replacement;
    int replacementsTold = 0;
    bool isMonitoring() const { return static_cast<bool>(onChange_); }

    // The inputs, kept apart from the outputs and their records.
    std::vector<AudioDevice> inputs;
    std::optional<std::uint32_t> defaultInput;
    std::optional<AudioHardwareError> inputDevicesFailure;
    std::optional<AudioHardwareError> setInputFailure;
    std::vector<std::string> setInputCalls; // uids
    Replacement inputReplacement;
    int inputReplacementsTold = 0;
    void connectInput(const AudioDevice& device);
    // As unplug, for an input (absent fallback: none).
    void unplugInput(const std::string& uid, std::optional<std::uint32_t> serverFallback);

    // Plugs in or pulls out a device (no change is delivered; call deliver()).
    void connect(const AudioDevice& device);
    void disconnect(const std::string& uid);
    // Pulls out a device as the real hardware sees it: when it was the default
    // output, the first connected candidate the model told takes its place at
    // once (for a display waited for, the silent output when there is one),
    // else the server's own fallback (absent: none). Delivers nothing.
    void unplug(const std::string& uid, std::optional<std::uint32_t> serverFallback);
    // Runs the monitoring handler as the main thread would.
    void deliver(AudioChange change);

    std::vector<AudioDevice> outputDevices() override;
    std::optional<std::uint32_t> defaultOutputID() override;
    void setOutput(const AudioDevice& device, bool followSystemSounds) override;
    void startMonitoring(std::function<void(AudioChange)> onChange) override;
    void stopMonitoring() override;
    void setReplacement(Replacement told) override;
    std::vector<AudioDevice> inputDevices() override;
    std::optional<std::uint32_t> defaultInputID() override;
    void setInput(const AudioDevice& device) override;
    void setInputReplacement(Replacement told) override;

private:
    std::function<void(AudioChange)> onChange_;
};

} // namespace quillmere::testing
