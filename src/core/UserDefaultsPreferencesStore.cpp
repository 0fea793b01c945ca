/*
 * Loads and saves one preferences document, for outputs or inputs depending on keys_, with names,
 * hidden devices, identities and last-seen days under side keys of their own. A document that
 * can't be read makes load() throw, while a damaged side value is reported and read as empty. In
 * both cases the old bytes are copied to a backup key before the next write replaces them. The
 * stored* members mirror what the side keys hold, so unchanged values aren't written again.
 */
#include "core/UserDefaultsPreferencesStore.h"

#include "core/DevicesJSON.h"
#include "core/Diagnostics.h"

#include <nlohmann/json.hpp>

namespace quillmere {

namespace {

using nlohmann::json;

// Read leniently: a damaged value or entry is reported and skipped, never fatal.
// A value that isn't JSON of the expected kind at all is noted in `unreadable`.
std::optional<json> readSideValue(const Defaults& defaults, const char* key, std::set<std::string>& unreadable,
                                  json::value_t kind)
{
    // A missing key and a damaged value both return nothing, but only the damaged one enters
    // `unreadable`, which later makes writeSideValue() back it up. The kind check throws into the
    // same handler as a parse error, so the readers below can rely on getting an object or an
    // array.
    try {
        const auto bytes = defaults.data(key);
        if (!bytes)
            return std::nullopt;
        auto value = json::parse(*bytes);
        if (value.type() != kind)
            throw std::runtime_error("not of the expected kind");
        return value;
    } catch (const std::exception& error) {
        diagnostics::report(diagnostics::Category::switching, "Couldn't read ", key, ": ", error);
        unreadable.insert(key);
        return std::nullopt;
    }
}

// Used for names and identities alike. Entries that are empty or not strings are dropped: {"a":
// "Desk", "b": "", "c": 3} gives only a.
std::map<std::string, std::string> namesIn(const std::optional<json>& value)
{
    std::map<std::string, std::string> names;
    if (!value)
        return names;
    for (const auto& [uid, name] : value->items()) {
        if (name.is_string() && !name.get_ref<const std::string&>().empty())
            names.emplace(uid, name.get<std::string>());
    }
    return names;
}

std::map<std::string, std::string> daysIn(const std::optional<json>& value)
{
    std::map<std::string, std::string> days;
    if (!value)
        return days;
    for (const auto& [uid, day] : value->items()) {
        if (day.is_string())
            days.emplace(uid, day.get<std::string>());
    }
    return days;
}

std::set<std::string> hiddenIn(const std::optional<json>& value)
{
    std::set<std::string> hidden;
    if (!value)
        return hidden;
    for (const auto& uid : *value) {
        if (uid.is_string())
            hidden.insert(uid.get<std::string>());
    }
    return hidden;
}

} // namespace

// Filled in by position, so the order must match the fields of Keys. The last value tells whether
// the document is an input list and selects the decoder and encoder.
const UserDefaultsPreferencesStore::Keys UserDefaultsPreferencesStore::outputKeys{key,
                                                                                  version1Key,
                                                                                  unreadableBackupKey,
                                                                                  deviceNamesKey,
                                                                                  hiddenDevicesKey,
                                                                                  deviceIdentitiesKey,
                                                                                  lastSeenKey,
                                                                                  documentBudget,
                                                                                  false};
// The null second entry means there is no older document, so load() skips that fallback for
// inputs.
const UserDefaultsPreferencesStore::Keys UserDefaultsPreferencesStore::inputKeys{
    inputsKey,          nullptr,          inputsUnreadableBackupKey, inputNamesKey, hiddenInputsKey,
    inputIdentitiesKey, inputLastSeenKey, inputsDocumentBudget,      true};

std::unique_ptr<PreferencesStoring> UserDefaultsPreferencesStore::inputStore()
{
    return std::unique_ptr<PreferencesStoring>(new UserDefaultsPreferencesStore(defaults_, clock_, inputKeys));
}

SwitchPreferences UserDefaultsPreferencesStore::load()
{
    keyHoldsUnreadableDocument_ = false;
    std::optional<std::string> stored;
    try {
        stored = defaults_.data(keys_.document);
    } catch (const UnreadableValueError&) {
        keyHoldsUnreadableDocument_ = true;
        throw;
    }
    // Noted before the fallback below, which may fill `stored` from the older key.
    const bool storedUnderKey = stored.has_value();
    if (!stored && keys_.olderDocument)
        stored = defaults_.data(keys_.olderDocument);
    if (!stored) {
        // The side keys are read even without a document, since they are stored apart from it.
        auto preferences = firstLaunchPreferences();
        loadCustomisations(preferences);
        return preferences;
    }
    // An unreadable document is reported, never replaced by an older one or by the first-launch values.
    SwitchPreferences preferences;
    try {
        preferences = keys_.inputList ? decodeInputList(*stored) : decodeSwitchPreferences(*stored);
    } catch (...) {
        // A version-1 document is never overwritten, so only the current key needs a backup.
        keyHoldsUnreadableDocument_ = storedUnderKey;
        throw;
    }
    loadCustomisations(preferences);
    return preferences;
}

// Reached only once the document has been decoded or found missing; when load() throws, the
// stored* values stay as they were.
void UserDefaultsPreferencesStore::loadCustomisations(SwitchPreferences& preferences)
{
    unreadableSideKeys_.clear();
    storedNames_ = namesIn(readSideValue(defaults_, keys_.names, unreadableSideKeys_, json::value_t::object));
    storedHidden_ = hiddenIn(readSideValue(defaults_, keys_.hidden, unreadableSideKeys_, json::value_t::array));
    storedIdentities_ = namesIn(readSideValue(defaults_, keys_.identities, unreadableSideKeys_, json::value_t::object));
    storedLastSeen_ = daysIn(readSideValue(defaults_, keys_.lastSeen, unreadableSideKeys_, json::value_t::object));
    // lastSeen_ is the working copy that noteConnected() changes; storedLastSeen_ stays at what
    // the key holds, and the difference decides whether to write.
    lastSeen_ = *storedLastSeen_;
    preferences.customNames = *storedNames_;
    preferences.hiddenUIDs = *storedHidden_;
    preferences.deviceIdentities = *storedIdentities_;
}

// Written at once, at most once a day for each device.
void UserDefaultsPreferencesStore::noteConnected(const std::vector<std::string>& uids)
{
    const auto today = preferencesPruning::dayOf(clock_());
    for (const auto& uid : uids)
        lastSeen_[uid] = today;
    // Until a load has read the stored days, new ones stay in memory, so that a partial map
    // doesn't replace them.
    if (storedLastSeen_)
        writeSideValue(keys_.lastSeen, lastSeen_, storedLastSeen_);
}

// Writes value under key when it differs from what the key holds; a value
// never read is only written when there is something to keep.
template <typename Value>
void UserDefaultsPreferencesStore::writeSideValue(const char* key, const Value& value, std::optional<Value>& stored)
{
    // An empty map that was never read is not written, but one that was read and has since been
    // emptied is.
    if (stored ? *stored == value : value.empty())
        return;
    if (unreadableSideKeys_.contains(key)) {
        if (const auto unreadable = unreadableBytes(key))
            defaults_.setData(std::string(key) + ".unreadable", *unreadable);
        // Taken off the set so that the next write doesn't replace the backup with the good value
        // written now.
        unreadableSideKeys_.erase(key);
    }
    // Names come from the server or the user: never fail on broken UTF-8.
    defaults_.setData(key, json(value).dump(-1, ' ', false, json::error_handler_t::replace));
    // Set only after the write: if setData throws, the value still differs and the next call tries
    // again.
    stored = value;
}

void UserDefaultsPreferencesStore::save(const SwitchPreferences& unpruned)
{
    // Pruning gets a copy of the days, and lastSeen_ takes it over only after the document is
    // written. A failure before then leaves the member unchanged.
    auto lastSeen = lastSeen_;
    const auto preferences = preferencesPruning::pruned(unpruned, lastSeen, clock_(), keys_.budget);
    // Encoded before anything is stored, so an encoding error leaves both the document and its
    // backup key untouched.
    const std::string document = keys_.inputList ? encodeInputListJSON(preferences) : encodeJSON(preferences);
    if (keyHoldsUnreadableDocument_) {
        if (const auto unreadable = unreadableBytes(keys_.document))
            defaults_.setData(keys_.unreadableBackup, *unreadable);
    }
    defaults_.setData(keys_.document, document);
    // Cleared only after the new document is in place; if that write throws, the next save makes
    // the backup again.
    keyHoldsUnreadableDocument_ = false;
    writeSideValue(keys_.names, preferences.customNames, storedNames_);
    writeSideValue(keys_.hidden, preferences.hiddenUIDs, storedHidden_);
    lastSeen_ = std::move(lastSeen);
    writeSideValue(keys_.lastSeen, lastSeen_, storedLastSeen_);
    writeSideValue(keys_.identities, preferences.deviceIdentities, storedIdentities_);
}

// Covers both kinds of damage: bytes that can be fetched but not decoded are returned as they are,
// and for a value that can't be fetched the error carries what remains of it.
std::optional<std::string> UserDefaultsPreferencesStore::unreadableBytes(const std::string& key) const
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
