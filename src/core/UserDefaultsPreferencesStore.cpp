#include "core/UserDefaultsPreferencesStore.h"

#include "core/DevicesJSON.h"

namespace quillmere {

SwitchPreferences UserDefaultsPreferencesStore::load()
{
    keyHoldsUnreadableDocument_ = false;
    std::optional<std::string> stored;
    try {
        stored = defaults_.data(key);
    } catch (const UnreadableValueError&) {
        keyHoldsUnreadableDocument_ = true;
        throw;
    }
    const bool storedUnderKey = stored.has_value();
    if (!stored)
        stored = defaults_.data(version1Key);
    if (!stored)
        return firstLaunchPreferences();
    // An unreadable document is reported, never replaced by an older one or by the first-launch values.
    try {
        return decodeSwitchPreferences(*stored);
    } catch (...) {
        // A version-1 document is never overwritten, so only the current key needs a backup.
        keyHoldsUnreadableDocument_ = storedUnderKey;
        throw;
    }
}

void UserDefaultsPreferencesStore::save(const SwitchPreferences& preferences)
{
    const std::string document = encodeJSON(preferences);
    if (keyHoldsUnreadableDocument_) {
        if (const auto unreadable = unreadableBytes())
            defaults_.setData(unreadableBackupKey, *unreadable);
    }
    defaults_.setData(key, document);
    keyHoldsUnreadableDocument_ = false;
}

std::optional<std::string> UserDefaultsPreferencesStore::unreadableBytes() const
{
    try {
        return defaults_.data(key);
    } catch (const UnreadableValueError& error) {
        return error.remains;
    }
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
