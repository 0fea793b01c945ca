/*
 * Builds a SwitcherModel over fakes that a test can steer and inspect. startWith fills the fakes,
 * makes and starts a model and then clears the records, so a test sees only the effects of its own
 * actions. The fakes are held by shared pointers here as well as by the model, which lets a test
 * change devices, inject failures and read saves while the model runs. Time moves only when a test
 * advances the queue.
 */
#pragma once

#include "FakeAudioHardware.h"
#include "FakePreferencesStore.h"

#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillmere::testing {

// The numeric id names an output to the hardware, as in defaultID and currentOutputID, while
// preference lists go by uid. Both must stay distinct between devices.
inline const AudioDevice speakers{1, "speakers", "Speakers", DeviceTransport::builtIn, std::nullopt};
inline const AudioDevice headphones{2, "headphones", "Headphones", DeviceTransport::bluetooth, std::nullopt};
inline const AudioDevice dac{3, "dac", "DAC", DeviceTransport::usb, std::nullopt};
inline const AudioDevice monitor{4, "monitor", "Monitor", DeviceTransport::display, std::nullopt};

inline AudioHardwareError hardwareError(const std::string& message, std::int32_t status)
{
    return AudioHardwareError(message, status);
}

// A model over fake hardware, a failing-capable store and a manual clock.
class SwitcherModelTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    // The state lives outside the store object, because the store itself is handed over to the
    // model as a unique_ptr.
    std::shared_ptr<FakePreferencesStore::State> store = std::make_shared<FakePreferencesStore::State>();
    std::shared_ptr<SwitcherModel> model;

    // Fixes the flags that tests depend on: system sounds are not followed and rules are on, with
    // no profiles or rules until a test adds them.
    static SwitchPreferences preferencesWith(std::vector<DevicePreference> devices, bool automaticSwitching = true)
    {
        SwitchPreferences preferences;
        preferences.devices = std::move(devices);
        preferences.automaticSwitching = automaticSwitching;
        preferences.followSystemSounds = false;
        preferences.followsApplicationRules = true;
        return preferences;
    }

    // Order is rank: the first device is the most preferred. Each entry is enabled.
    static std::vector<DevicePreference> entries(const std::vector<AudioDevice>& devices)
    {
        std::vector<DevicePreference> list;
        for (const auto& device : devices)
            list.emplace_back(device, true);
        return list;
    }

    static std::vector<std::string> uids(const std::vector<DevicePreference>& list)
    {
        std::vector<std::string> result;
        for (const auto& entry : list)
            result.push_back(entry.uid);
        return result;
    }

    // Uses whatever hardware points to at this moment, so a test that wants a new fake must
    // replace it first. The model is made but not started.
    void makeModel() { model = SwitcherModel::create(hardware, std::make_unique<FakePreferencesStore>(store), queue); }

    // Connected devices, the current output, the stored preferences; then a started model,
    // with the start's own calls and saves forgotten.
    void startWith(std::vector<AudioDevice> connected, std::optional<std::uint32_t> current,
                   SwitchPreferences preferences)
    {
        // The fakes are filled before the model is made, because it works from the stored
        // preferences even before start.
        hardware->devices = std::move(connected);
        hardware->defaultID = current;
        store->stored = std::move(preferences);
        makeModel();
        model->start();
        forgetCalls();
    }

    // Clears records only. Devices, current output, stored preferences and the model's own state
    // stay, and so does the replacementsTold counter.
    void forgetCalls()
    {
        hardware->calls.clear();
        hardware->setOutputCalls.clear();
        hardware->outputDevicesCalls = 0;
        store->saves.clear();
    }

    std::size_t saveCount() const { return store->saves.size(); }
};

} // namespace quillmere::testing
