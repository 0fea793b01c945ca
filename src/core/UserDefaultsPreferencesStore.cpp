#include "core/UserDefaultsPreferencesStore.h"

#include "core/DevicesJSON.h"

namespace quillmere {

SwitchPreferences UserDefaultsPreferencesStore::load()
{
    auto stored = defaults_.data(key);
    if (!stored)
        stored = defaults_.data(version1Key);
    if (!stored)
        return firstLaunchPreferences();
    // An unreadable document is reported, never replaced by an older one or by the first-launch values.
    return decodeSwitchPreferences(*stored);
}

void UserDefaultsPreferencesStore::save(const SwitchPreferences& preferences)
{
    const std::string document = encodeJSON(preferences);
    defaults_.setData(key, document);
}

SwitchPreferences UserDefaultsPreferencesStore::firstLaunchPreferences()
{
    SwitchPreferences preferences;
    preferences.devices = {};
    preferences.automaticSwitching = true;
    preferences.followSystemSounds = false;
    preferences.profiles = {};
    preferences.appRules = {};
    preferences.followsApplicationRules = true;
    preferences.selectedProfileID = std::nullopt;
    return preferences;
}

} // namespace quillmere
