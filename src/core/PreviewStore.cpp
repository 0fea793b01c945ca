#include "core/PreviewStore.h"

#include "core/PreviewHardware.h"

namespace quillmere {

PreviewStore::PreviewStore()
{
    preferences_.devices = {
        DevicePreference(PreviewHardware::headphones(), true),
        DevicePreference(PreviewHardware::speakers(), true),
        DevicePreference(PreviewHardware::builtIn(), true),
    };
    preferences_.automaticSwitching = true;
    preferences_.followSystemSounds = false;
    preferences_.followsApplicationRules = true;
}

SwitchPreferences PreviewStore::load()
{
    return preferences_;
}

void PreviewStore::save(const SwitchPreferences& preferences)
{
    preferences_ = preferences;
}

} // namespace quillmere
