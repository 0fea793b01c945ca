/*
 * Plays the audio server from plain public fields: tests fill the device lists and failures, and
 * the interface calls answer from them. Output calls and the monitoring calls log their names in
 * one shared list, while inputs keep separate records. Plugging or pulling a device changes only
 * the fields; a test then calls deliver() to let the monitoring handler know.
 */
#include "FakeAudioHardware.h"

#include <algorithm>

namespace quillmere::testing {

void FakeAudioHardware::connect(const AudioDevice& device)
{
    devices.push_back(device);
}

void FakeAudioHardware::disconnect(const std::string& uid)
{
    // Leaves defaultID alone even if it named this device; unplug() is the one that picks a
    // successor.
    std::erase_if(devices, [&](const AudioDevice& device) { return device.uid == uid; });
}

void FakeAudioHardware::unplug(const std::string& uid, std::optional<std::uint32_t> serverFallback)
{
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const AudioDevice& device) { return device.uid == uid; });
    // Both facts are taken before disconnect(), which erases the element and invalidates the
    // iterator. With no default set, the comparison is false.
    const bool wasDefault = found != devices.end() && found->id == defaultID;
    const bool isDisplay = found != devices.end() && found->transport == DeviceTransport::display;
    disconnect(uid);
    if (!wasDefault)
        return;
    // The fallback goes in first and stands unless something below overrides it. With fallback 7
    // and candidates "a" and "b", of which only "b" is connected with id 3, the default becomes 3;
    // with neither connected it stays 7.
    defaultID = serverFallback;
    // While a display is waited for, the candidates are skipped, even connected ones.
    if (replacement.waitsForDisplays && isDisplay) {
        if (silentOutputID)
            defaultID = silentOutputID;
        return;
    }
    // Searches the list after the removal, so the pulled device can't succeed itself even if it is
    // a candidate.
    for (const auto& candidate : replacement.candidates) {
        const auto connected = std::find_if(devices.begin(), devices.end(),
                                            [&](const AudioDevice& device) { return device.uid == candidate; });
        if (connected != devices.end()) {
            defaultID = connected->id;
            return;
        }
    }
}

void FakeAudioHardware::deliver(AudioChange change)
{
    // Without a handler the change is dropped, not kept for a later startMonitoring().
    if (onChange_)
        onChange_(change);
}

std::vector<AudioDevice> FakeAudioHardware::outputDevices()
{
    // Logged before the failure check, so failed calls count too.
    calls.push_back("outputDevices");
    ++outputDevicesCalls;
    if (outputDevicesFailure)
        throw *outputDevicesFailure;
    return devices;
}

std::optional<std::uint32_t> FakeAudioHardware::defaultOutputID()
{
    calls.push_back("defaultOutputID");
    // An empty entry in the queue means this call succeeds, even with a standing failure set.
    // Given one failure, then one empty entry, and defaultOutputIDFailure set: the first call
    // throws, the second returns defaultID, the third throws the standing failure.
    if (!nextDefaultOutputIDResults.empty()) {
        auto failure = nextDefaultOutputIDResults.front();
        // Popped before the throw, or the same failure would come back on the next call.
        nextDefaultOutputIDResults.pop_front();
        if (failure)
            throw *failure;
        return defaultID;
    }
    if (defaultOutputIDFailure)
        throw *defaultOutputIDFailure;
    return defaultID;
}

void FakeAudioHardware::setOutput(const AudioDevice& device, bool followSystemSounds)
{
    calls.push_back("setOutput");
    setOutputCalls.push_back({device.uid, followSystemSounds});
    if (setOutputFailure && !setOutputFailsAfterSwitching)
        throw *setOutputFailure;
    if (setOutputTakesEffect) {
        // Looked up by uid, so the id comes from the list and not from the caller's copy. A device
        // no longer connected leaves the default as it was, without an error.
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const AudioDevice& candidate) { return candidate.uid == device.uid; });
        if (found != devices.end())
            defaultID = found->id;
    }
    // Reached with a failure only when setOutputFailsAfterSwitching is set.
    if (setOutputFailure)
        throw *setOutputFailure;
}

void FakeAudioHardware::startMonitoring(std::function<void(AudioChange)> onChange)
{
    calls.push_back("startMonitoring");
    // Drops an earlier handler first, so a failed restart doesn't leave the old one receiving
    // changes.
    onChange_ = nullptr;
    if (startMonitoringFailure) {
        if (monitorsDespiteFailure)
            onChange_ = std::move(onChange);
        throw *startMonitoringFailure;
    }
    onChange_ = std::move(onChange);
}

void FakeAudioHardware::stopMonitoring()
{
    calls.push_back("stopMonitoring");
    onChange_ = nullptr;
}

void FakeAudioHardware::setReplacement(Replacement told)
{
    replacement = std::move(told);
    ++replacementsTold;
}

void FakeAudioHardware::connectInput(const AudioDevice& device)
{
    inputs.push_back(device);
}

void FakeAudioHardware::unplugInput(const std::string& uid, std::optional<std::uint32_t> serverFallback)
{
    const auto found =
        std::find_if(inputs.begin(), inputs.end(), [&](const AudioDevice& device) { return device.uid == uid; });
    const bool wasDefault = found != inputs.end() && found->id == defaultInput;
    std::erase_if(inputs, [&](const AudioDevice& device) { return device.uid == uid; });
    if (!wasDefault)
        return;
    defaultInput = serverFallback;
    for (const auto& candidate : inputReplacement.candidates) {
        const auto connected = std::find_if(inputs.begin(), inputs.end(),
                                            [&](const AudioDevice& device) { return device.uid == candidate; });
        if (connected != inputs.end()) {
            defaultInput = connected->id;
            return;
        }
    }
}

std::vector<AudioDevice> FakeAudioHardware::inputDevices()
{
    if (inputDevicesFailure)
        throw *inputDevicesFailure;
    return inputs;
}

std::optional<std::uint32_t> FakeAudioHardware::defaultInputID()
{
    return defaultInput;
}

void FakeAudioHardware::setInput(const AudioDevice& device)
{
    // Recorded even if the call then throws; a failure leaves the default input unchanged.
    setInputCalls.push_back(device.uid);
    if (setInputFailure)
        throw *setInputFailure;
    const auto found = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const AudioDevice& candidate) { return candidate.uid == device.uid; });
    if (found != inputs.end())
        defaultInput = found->id;
}

void FakeAudioHardware::setInputReplacement(Replacement told)
{
    inputReplacement = std::move(told);
    // Counts each call, including one that repeats the same replacement.
    ++inputReplacementsTold;
}

} // namespace quillmere::testing
