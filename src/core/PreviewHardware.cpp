/*
 * Answers the output and input interfaces from six constant devices and two remembered ids. A
 * setter stores the chosen device's id and the matching default getter returns it, so a switch
 * shows up the next time the caller asks. The monitoring calls do nothing.
 */
#include "core/PreviewHardware.h"

namespace quillmere {

// The device names are the preview's fixed sample data, shown as they are on every platform.
const AudioDevice& PreviewHardware::headphones()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Id 1 is also the initial currentID_, which makes this the default output at the
    // start.
    static const AudioDevice device{1, "preview-headphones", "AirPods Pro", DeviceTransport::bluetooth, std::nullopt};
    return device;
}

const AudioDevice& PreviewHardware::speakers()
{
    static const AudioDevice device{2, "preview-speakers", "Studio Speakers", DeviceTransport::usb, std::nullopt};
    return device;
}

const AudioDevice& PreviewHardware::builtIn()
{
    static const AudioDevice device{3, "preview-built-in", "MacBook Pro Speakers", DeviceTransport::builtIn,
                                    std::nullopt};
    return device;
}

const AudioDevice& PreviewHardware::headsetMicrophone()
{
    // Inputs use ids from 11 and outputs ids from 1, so the two sets don't overlap. Id 11 must
    // match the initial currentInputID_.
    static const AudioDevice device{11, "preview-headset-microphone", "USB Headset Microphone", DeviceTransport::usb,
                                    std::nullopt};
    return device;
}

const AudioDevice& PreviewHardware::webcam()
{
    static const AudioDevice device{12, "preview-webcam", "HD Pro Webcam", DeviceTransport::usb, std::nullopt};
    return device;
}

const AudioDevice& PreviewHardware::builtInMicrophone()
{
    static const AudioDevice device{13, "preview-built-in-microphone", "MacBook Pro Microphone",
                                    DeviceTransport::builtIn, std::nullopt};
    return device;
}

std::vector<AudioDevice> PreviewHardware::outputDevices()
{
    // The speakers with id 2 are left out, so they count as away, yet setOutput would still accept
    // them and defaultOutputID would then return 2.
    return {headphones(), builtIn()};
}

std::optional<std::uint32_t> PreviewHardware::defaultOutputID()
{
    return currentID_;
}

void PreviewHardware::setOutput(const AudioDevice& device, bool)
{
    currentID_ = device.id;
}

std::vector<AudioDevice> PreviewHardware::inputDevices()
{
    return {headsetMicrophone(), webcam(), builtInMicrophone()};
}

std::optional<std::uint32_t> PreviewHardware::defaultInputID()
{
    return currentInputID_;
}

void PreviewHardware::setInput(const AudioDevice& device)
{
    currentInputID_ = device.id;
}

void PreviewHardware::setInputReplacement(VanishedOutputReplacing::Replacement)
{
}

// The callback is dropped, so it never runs, not even after setOutput or setInput.
void PreviewHardware::startMonitoring(std::function<void(AudioChange)>)
{
}

void PreviewHardware::stopMonitoring()
{
}

} // namespace quillmere
