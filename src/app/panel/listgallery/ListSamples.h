#pragma once

// Sample lists for the priority list's gallery, tests and benchmark: a model
// over hardware that holds still, with as many devices as a case needs.

#include "core/AudioHardware.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::samples {

// Devices and a default output that change only when told.
class StillHardware : public AudioHardwareControlling {
public:
    std::vector<AudioDevice> devices;
    std::optional<std::uint32_t> defaultID;

    std::vector<AudioDevice> outputDevices() override { return devices; }
    std::optional<std::uint32_t> defaultOutputID() override { return defaultID; }
    void setOutput(const AudioDevice& device, bool) override { defaultID = device.id; }
    void startMonitoring(std::function<void(AudioChange)>) override { }
    void stopMonitoring() override { }
};

struct SampleDevice {
    std::string name;
    DeviceTransport transport = DeviceTransport::usb;
    bool connected = true;
    bool enabled = true;
};

struct SampleList {
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<StillHardware> hardware = std::make_shared<StillHardware>();
    InMemoryPreferencesStore* store = nullptr;
    std::shared_ptr<SwitcherModel> model;

    static std::string uidOf(std::size_t index) { return "sample-" + std::to_string(index); }
};

// The devices in list order, the connected ones plugged in; the output is on
// the device at `current` (when it is connected).
inline SampleList makeSampleList(const std::vector<SampleDevice>& devices, std::optional<std::size_t> current = 0,
                                 bool automaticSwitching = true)
{
    SampleList list;
    SwitchPreferences preferences;
    preferences.automaticSwitching = automaticSwitching;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const SampleDevice& sample = devices[i];
        const AudioDevice device{std::uint32_t(i + 10), SampleList::uidOf(i), sample.name, sample.transport,
                                 std::nullopt};
        preferences.devices.emplace_back(device, sample.enabled);
        if (sample.connected)
            list.hardware->devices.push_back(device);
        if (current == i && sample.connected)
            list.hardware->defaultID = device.id;
    }
    auto store = std::make_unique<InMemoryPreferencesStore>(preferences);
    list.store = store.get();
    list.model = SwitcherModel::create(list.hardware, std::move(store), list.queue);
    list.model->refresh(false);
    return list;
}

// "Device A", "Device B", … all connected, output on the first.
inline std::vector<SampleDevice> lettered(std::size_t count)
{
    std::vector<SampleDevice> devices;
    for (std::size_t i = 0; i < count; ++i)
        devices.push_back({std::string("Device ") + char('A' + i % 26) + (i >= 26 ? std::to_string(i / 26) : ""),
                           DeviceTransport::usb, true, true});
    return devices;
}

} // namespace quillmere::samples
