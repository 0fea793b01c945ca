#include "core/UserDefaultsPreferencesStore.h"

#include "core/DevicesJSON.h"
#include "core/Diagnostics.h"

#include <nlohmann/json.hpp>

namespace quillmere {

namespace {

using nlohmann::json;

// Read leniently: a damaged value or entry is reported and skipped, never fatal.
std::optional<json> readSideValue(const Defaults& defaults, const char* key)
{
    try {
        const auto bytes = defaults.data(key);
        if (!bytes)
            return std::nullopt;
        return json::parse(*bytes);
    } catch (const std::exception& error) {
        diagnostics::report(diagnostics::Category::switching, "Couldn't read ", key, ": ", error);
        return std::nullopt;
    }
}

std::map<std::string, std::string> readNames(const Defaults& defaults)
{
    std::map<std::string, std::string> names;
    const auto value = readSideValue(defaults, UserDefaultsPreferencesStore::deviceNamesKey);
    if (!value || !value->is_object())
        return names;
    for (const auto& [uid, name] : value->items()) {
        if (name.is_string() && !name.get_ref<const std::string&>().empty())
            names.emplace(uid, name.get<std::string>());
    }
    return names;
}

std::set<std::string> readHidden(const Defaults& defaults)
{
    std::set<std::string> hidden;
    const auto value = readSideValue(defaults, UserDefaultsPreferencesStore::hiddenDevicesKey);
    if (!value || !value->is_array())
        return hidden;
    for (const auto& uid : *value) {
        if (uid.is_string())
            hidden.insert(uid.get<std::string>());
    }
    return hidden;
}

// Writes value under key when it differs from what the key holds; a value
// never read is only written when there is something to keep.
template <typename Value>
void writeSideValue(Defaults& defaults, const char* key, const Value& value, std::optional<Value>& stored)
{
    if (stored ? *stored == value : value.empty())
        return;
    // Names come from the server or the user: never fail on broken UTF-8.
    defaults.setData(key, json(value).dump(-1, ' ', false, json::error_handler_t::replace));
    stored = value;
}

} // namespace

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
    if (!stored) {
        auto preferences = firstLaunchPreferences();
        withCustomisations(preferences);
        return preferences;
    }
    // An unreadable document is reported, never replaced by an older one or by the first-launch values.
    SwitchPreferences preferences;
    try {
        preferences = decodeSwitchPreferences(*stored);
    } catch (...) {
        // A version-1 document is never overwritten, so only the current key needs a backup.
        keyHoldsUnreadableDocument_ = storedUnderKey;
        throw;
    }
    withCustomisations(preferences);
    return preferences;
}

void UserDefaultsPreferencesStore::withCustomisations(SwitchPreferences& preferences)
{
    storedNames_ = readNames(defaults_);
    storedHidden_ = readHidden(defaults_);
    preferences.customNames = *storedNames_;
    preferences.hiddenUIDs = *storedHidden_;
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
    writeSideValue(defaults_, deviceNamesKey, preferences.customNames, storedNames_);
    writeSideValue(defaults_, hiddenDevicesKey, preferences.hiddenUIDs, storedHidden_);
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
