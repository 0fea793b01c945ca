/*
 * Edits priority lists in place, where a row's index is its rank, and merges them with the
 * connected devices. The edits find rows by uid through positionOf and leave the list untouched
 * when they return false. reconcile works on several lists at once, because names, hidden marks
 * and identities belong to a uid and are shared by all lists that hold it.
 */
#include "core/PriorityListEditing.h"

#include "core/ProfileName.h"

#include <algorithm>

namespace quillmere::priorityList {

namespace {

bool listed(const std::vector<std::vector<DevicePreference>*>& lists, const std::string& uid)
{
    return std::any_of(lists.begin(), lists.end(),
                       [&](const std::vector<DevicePreference>* list) { return positionOf(*list, uid).has_value(); });
}

} // namespace

std::optional<std::size_t> positionOf(const std::vector<DevicePreference>& list, const std::string& uid)
{
    // With duplicate uids the first row, the best ranked, is the one found.
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const DevicePreference& entry) { return entry.uid == uid; });
    if (found == list.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

bool move(std::vector<DevicePreference>& list, const std::string& uid, int offset, const std::set<std::string>& hidden)
{
    const auto position = positionOf(list, uid);
    if (!position || offset == 0)
        return false;
    const long long direction = offset > 0 ? 1 : -1;
    auto target = static_cast<long long>(*position);
    // Only shown rows use up a step. In A, h, B with h hidden, moving A by 1 passes h and stops at
    // B, giving B, h, A. Running off either end returns false before anything is swapped.
    for (int steps = offset > 0 ? offset : -offset; steps > 0;) {
        target += direction;
        if (target < 0 || target >= static_cast<long long>(list.size()))
            return false;
        if (!hidden.contains(list[static_cast<std::size_t>(target)].uid))
            --steps;
    }
    // A swap rather than a shift, so the rows in between keep their indexes.
    std::swap(list[*position], list[static_cast<std::size_t>(target)]);
    return true;
}

bool moveToRankOf(std::vector<DevicePreference>& list, const std::string& uid, const std::string& targetUID)
{
    const auto from = positionOf(list, uid);
    const auto to = positionOf(list, targetUID);
    if (!from || !to || *from == *to)
        return false;
    auto entry = std::move(list[*from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
    // The old index of the target is right in both directions, though the erase may have shifted
    // the target. In A, B, C, D, moving A to C gives B, C, A, D, and moving D to B gives A, D, B,
    // C.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(*to), std::move(entry));
    return true;
}

bool moveToFirst(std::vector<DevicePreference>& list, const std::string& uid)
{
    const auto position = positionOf(list, uid);
    if (!position || *position == 0)
        return false;
    auto entry = std::move(list[*position]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
    list.insert(list.begin(), std::move(entry));
    return true;
}

bool setEnabled(std::vector<DevicePreference>& list, const std::string& uid, bool enabled)
{
    const auto position = positionOf(list, uid);
    if (!position)
        return false;
    list[*position].isEnabled = enabled;
    return true;
}

std::string userName(std::string_view name)
{
    // One line: a name shows in a row, a menu and a notification title.
    std::string oneLine(name);
    // Done before normalising, which trims line breaks only at the ends: "Desk\nSpeakers" becomes
    // "Desk Speakers".
    std::replace_if(
        oneLine.begin(), oneLine.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return normalizedProfileName(oneLine);
}

std::vector<std::string> candidates(const std::vector<DevicePreference>& list, const std::set<std::string>& hidden,
                                    const std::optional<std::string>& leading)
{
    std::vector<std::string> uids;
    // Taken without a look at the list or the hidden set, and it appears a second time if its own
    // row qualifies below.
    if (leading)
        uids.push_back(*leading);
    for (const auto& entry : list)
        if (entry.isEnabled && !hidden.contains(entry.uid))
            uids.push_back(entry.uid);
    return uids;
}

bool reconcile(SwitchPreferences& preferences, const std::vector<std::vector<DevicePreference>*>& lists,
               std::vector<AudioDevice>& available, std::optional<std::uint32_t> currentID,
               DevicePriority::KnownIdentities& knownIdentities, std::map<std::string, std::string>& ownNames)
{
    // Shared by all lists, so that the names and hidden marks are moved once, after every list is
    // up to date.
    DevicePriority::Adoptions adoptions;
    // A row stored for the sink that plays a card's port now is that port's row.
    auto known = knownIdentities;
    // The former uids go into a copy only, so they serve this matching and don't enter
    // knownIdentities.
    for (const auto& device : available)
        for (const auto& former : device.formerUIDs)
            if (!device.identity.empty())
                known[former] = device.identity;
    for (auto* list : lists)
        *list = DevicePriority::reconcile(*list, available, currentID, known, &adoptions);

    auto& names = preferences.customNames;
    auto& hidden = preferences.hiddenUIDs;
    for (const auto& [from, to] : adoptions) {
        // A name the new uid already has wins over the one carried along.
        if (const auto name = names.find(from); name != names.end())
            names.try_emplace(to, name->second);
        if (hidden.contains(from))
            hidden.insert(to);
    }
    // A second pass, so that no uid is erased while another pair may still copy from it. A uid
    // that some list still holds keeps its name and hidden mark.
    for (const auto& [from, to] : adoptions) {
        if (listed(lists, from))
            continue;
        names.erase(from);
        hidden.erase(from);
        ownNames.erase(from);
    }

    // A renamed device's own name changing shows nowhere, but the document keeps it.
    bool ownNameChanged = false;
    // Expects available to carry the devices' own names on entry, because they are noted here
    // before the user's name replaces them. A renamed device called "USB Audio" that has no note
    // yet compares against an empty text, so the result is true; the next call with the same own
    // name adds no change.
    for (auto& device : available) {
        if (!device.identity.empty())
            knownIdentities[device.uid] = device.identity;
        if (const auto name = names.find(device.uid); name != names.end()) {
            auto& own = ownNames[device.uid];
            ownNameChanged = ownNameChanged || own != device.name;
            own = device.name;
            device.name = name->second;
        }
    }
    // Rebuilt from the rows, so identities of uids that are no longer listed leave the document
    // but stay in knownIdentities. A uid in several lists is inserted once.
    preferences.deviceIdentities.clear();
    for (auto* list : lists) {
        for (auto& entry : *list) {
            if (const auto name = names.find(entry.uid); name != names.end())
                entry.name = name->second;
            if (const auto identity = knownIdentities.find(entry.uid); identity != knownIdentities.end())
                preferences.deviceIdentities.insert(*identity);
        }
    }
    return ownNameChanged;
}

} // namespace quillmere::priorityList
