#pragma once

#include "core/AudioHardware.h"

// Fake hardware for preview mode: headphones and built-in speakers connected,
// studio speakers always away. Nothing ever changes by itself and nothing fails.
namespace quillmere {

class PreviewHardware : public AudioHardwareControlling {
public:
    static const AudioDevice& headphones();
    static const AudioDevice& speakers();
    static const AudioDevice& builtIn();

    std::vector<AudioDevice> outputDevices() override;
    std::optional<std::uint32_t> defaultOutputID() override;
    // Takes any device, listed or not; the system-sound flag is ignored.
    void setOutput(const AudioDevice& device, bool followSystemSounds) override;
    void startMonitoring(std::function<void(AudioChange)> onChange) override;
    void stopMonitoring() override;

    std::optional<std::uint32_t> currentID() const { return currentID_; }

private:
    std::optional<std::uint32_t> currentID_ = 1;
};

} // namespace quillmere
