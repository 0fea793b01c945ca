/*
 * Keeps two names for a renamed device: the rows and devices_ show the user's, while ownNames_
 * remembers the device's own. takeStoredNames() sets this up from the loaded rows, renameDevice()
 * changes it through showName(), and storedPreferences() turns it back in a copy. Hidden uids are
 * a plain set beside the names, and dropCustomisationsOfUnlisted() clears both for a uid that no
 * list holds.
 */
#include "core/PriorityListEditing.h"
#include "core/SwitcherModel.h"

#include <algorithm>
#include <utility>

// The names users give devices and the devices they hide. Both belong to a
// uid, not to a list: every list shows them, and a row's takeover by a new
// uid carries them along.
namespace quillmere {

// The Default list comes first, then the profiles in order. The pointers lead into preferences, so
// adding or removing a profile invalidates them.
std::vector<std::vector<DevicePreference>*> SwitcherModel::allLists(SwitchPreferences& preferences)
{
    std::vector<std::vector<DevicePreference>*> lists{&preferences.devices};
    for (auto& profile : preferences.profiles)
        lists.push_back(&profile.devices);
    return lists;
}

std::vector<const std::vector<DevicePreference>*> SwitcherModel::allLists(const SwitchPreferences& preferences)
{
    std::vector<const std::vector<DevicePreference>*> lists{&preferences.devices};
    for (const auto& profile : preferences.profiles)
        lists.push_back(&profile.devices);
    return lists;
}

// The loaded rows hold the devices' own names: remember them, show the user's.
void SwitcherModel::takeStoredNames()
{
    const auto& names = preferences_.customNames;
    for (auto* list : allLists(preferences_)) {
        for (auto& entry : *list) {
            const auto name = names.find(entry.uid);
            if (name == names.end())
                continue;
            // Must precede the overwrite below. A uid found in several lists keeps the own name
            // from the first of them.
            ownNames_.try_emplace(entry.uid, entry.name);
            entry.name = name->second;
        }
    }
}

bool SwitcherModel::listsDevice(const std::string& uid) const
{
    return listsDevice(preferences_, uid);
}

bool SwitcherModel::listsDevice(const SwitchPreferences& preferences, const std::string& uid)
{
    const auto lists = allLists(preferences);
    return std::any_of(lists.begin(), lists.end(), [&](const auto* list) {
        return std::any_of(list->begin(), list->end(), [&](const DevicePreference& entry) { return entry.uid == uid; });
    });
}

// ownNames_ is asked first because the rows of a renamed device hold the user's name.
std::optional<std::string> SwitcherModel::ownName(const std::string& uid) const
{
    if (const auto own = ownNames_.find(uid); own != ownNames_.end())
        return own->second;
    // Not renamed: what the rows show is the device's own name.
    for (const auto* list : allLists(preferences_)) {
        const auto entry = std::find_if(list->begin(), list->end(),
                                        [&](const DevicePreference& candidate) { return candidate.uid == uid; });
        if (entry != list->end())
            return entry->name;
    }
    return std::nullopt;
}

void SwitcherModel::showName(const std::string& uid, const std::string& name)
{
    for (auto* list : allLists(preferences_)) {
        for (auto& entry : *list) {
            if (entry.uid == uid)
                entry.name = name;
        }
    }
    for (auto& device : devices_) {
        if (device.uid == uid)
            device.name = name;
    }
}

bool SwitcherModel::renameDevice(const std::string& uid, std::string_view name)
{
    const auto own = ownName(uid);
    if (!own)
        return false;
    auto normalized = priorityList::userName(name);
    auto& names = preferences_.customNames;
    // An empty name and the device's own both undo the renaming: for "Speakers" shown as "Desk",
    // either "" or "Speakers" brings "Speakers" back.
    if (normalized.empty() || normalized == *own) {
        if (names.erase(uid) == 0)
            return true;
        ownNames_.erase(uid);
        showName(uid, *own);
    } else {
        const auto current = names.find(uid);
        if (current != names.end() && current->second == normalized)
            return true;
        // Keeps an own name already remembered, so going from "Desk" to "Shelf" still leaves
        // "Speakers" to return to.
        ownNames_.try_emplace(uid, *own);
        names[uid] = normalized;
        showName(uid, normalized);
    }
    notifyObservers();
    save();
    return true;
}

// False means that no list holds the uid; a request that changes nothing returns true without
// saving or notifying.
bool SwitcherModel::setHidden(const std::string& uid, bool hidden)
{
    if (!listsDevice(uid))
        return false;
    if (hidden == isHidden(uid))
        return true;
    if (hidden)
        preferences_.hiddenUIDs.insert(uid);
    else
        preferences_.hiddenUIDs.erase(uid);
    notifyObservers();
    save();
    // Hiding the current output moves on, as excluding it does.
    applyPriority();
    return true;
}

void SwitcherModel::dropCustomisationsOfUnlisted(const std::string& uid)
{
    // A row in any other list still needs the name and the hidden mark, so they stay until the
    // last one is gone.
    if (listsDevice(uid))
        return;
    preferences_.customNames.erase(uid);
    preferences_.hiddenUIDs.erase(uid);
    ownNames_.erase(uid);
}

SwitchPreferences SwitcherModel::storedPreferences() const
{
    auto stored = preferences_;
    for (auto* list : allLists(stored)) {
        for (auto& entry : *list) {
            if (const auto own = ownNames_.find(entry.uid); own != ownNames_.end())
                entry.name = own->second;
        }
    }
    return stored;
}

} // namespace quillmere
