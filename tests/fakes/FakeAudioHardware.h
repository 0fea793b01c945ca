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
class FakeAudioHardware : public AudioHardwareControlling, public DeviceListenerRefreshing {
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
    int listenerRefreshes = 0;
    bool isMonitoring() const { return static_cast<bool>(onChange_); }

    // Plugs in or pulls out a device (no change is delivered; call deliver()).
    void connect(const AudioDevice& device);
    void disconnect(const std::string& uid);
    // Runs the monitoring handler as the main thread would.
    void deliver(AudioChange change);

    std::vector<AudioDevice> outputDevices() override;
    std::optional<std::uint32_t> defaultOutputID() override;
    void setOutput(const AudioDevice& device, bool followSystemSounds) override;
    void startMonitoring(std::function<void(AudioChange)> onChange) override;
    void stopMonitoring() override;
    void refreshDeviceListeners() override;

private:
    std::function<void(AudioChange)> onChange_;
};

} // namespace quillmere::testing
