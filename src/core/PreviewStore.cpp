/*
 * Seeds the in-memory store with a fixed starting state: three fake devices and the switching
 * settings.
 */
#include "core/PreviewStore.h"

#include "core/PreviewHardware.h"

namespace quillmere {

namespace {

SwitchPreferences previewPreferences()
{
    SwitchPreferences preferences;
    // Order is rank: with all three connected, the headphones would come first for automatic
    // switching.
    preferences.devices = {
        DevicePreference(PreviewHardware::headphones(), true),
        DevicePreference(PreviewHardware::speakers(), true),
        DevicePreference(PreviewHardware::builtIn(), true),
    };
    preferences.automaticSwitching = true;
    preferences.followSystemSounds = false;
    preferences.followsApplicationRules = true;
    return preferences;
}

} // namespace

PreviewStore::PreviewStore()
    : InMemoryPreferencesStore(previewPreferences())
{
}

} // namespace quillmere
