#pragma once

#include "core/AudioHardware.h"

// Fake hardware for preview mode: headphones and built-in speakers connected,
// studio speakers always away; a headset microphone, a webcam and the built-in
// microphone as inputs. Nothing ever changes by itself and nothing fails.
namespace quillmere {

class PreviewHardware : public AudioHardwareControlling, public AudioInputControlling {
public:
    static const AudioDevice& headphones();
    static const AudioDevice& speakers();
    static const AudioDevice& builtIn();
    static const AudioDevice& headsetMicrophone();
    static const AudioDevice& webcam();
    static const AudioDevice& builtInMicrophone();

    std::vector<AudioDevice> outputDevices() override;
    std::optional<std::uint32_t> defaultOutputID() override;
    // Takes any device, listed or not; the system-sound flag is ignored.
    void setOutput(const AudioDevice& device, bool followSystemSounds) override;
    void startMonitoring(std::function<void(AudioChange)> onChange) override;
    void stopMonitoring() override;

    std::vector<AudioDevice> inputDevices() override;
    std::optional<std::uint32_t> defaultInputID() override;
    void setInput(const AudioDevice& device) override;
    void setInputReplacement(VanishedOutputReplacing::Replacement replacement) override;

    std::optional<std::uint32_t> currentID() const { return currentID_; }
    std::optional<std::uint32_t> currentInputID() const { return currentInputID_; }

private:
    std::optional<std::uint32_t> currentID_ = 1;
    std::optional<std::uint32_t> currentInputID_ = 11;
};

} // namespace quillmere
