/*
 * Thins the preferences for saving in two passes: by age first, then by encoded size while the
 * result exceeds the budget. Both passes gather uids in one set, and a dropped uid leaves the main
 * list and each profile's list together. Preferences come in by value, but the day map is changed
 * in place.
 */
#include "core/PreferencesPruning.h"

#include "core/DevicesJSON.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

namespace quillmere::preferencesPruning {

namespace {

std::vector<std::vector<DevicePreference>*> listsOf(SwitchPreferences& preferences)
{
    std::vector<std::vector<DevicePreference>*> lists{&preferences.devices};
    for (auto& profile : preferences.profiles)
        lists.push_back(&profile.devices);
    return lists;
}

void dropRows(SwitchPreferences& preferences, const std::set<std::string>& uids)
{
    if (uids.empty())
        return;
    for (auto* list : listsOf(preferences))
        std::erase_if(*list, [&](const DevicePreference& entry) { return uids.contains(entry.uid); });
}

} // namespace

std::string dayOf(std::chrono::system_clock::time_point time)
{
    // floor gives the earlier day even before 1970. Zero padding makes text order match date
    // order, which the age test relies on.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(time)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

SwitchPreferences pruned(SwitchPreferences preferences, LastSeen& lastSeen, std::chrono::system_clock::time_point now,
                         std::size_t documentBudget)
{
    // The bytes each listed uid's rows take.
    std::map<std::string, std::size_t> bytes;
    for (auto* list : listsOf(preferences))
        for (const auto& entry : *list)
            bytes[entry.uid] += encodeJSON(entry).size() + 1;
    for (auto it = lastSeen.begin(); it != lastSeen.end();)
        it = bytes.contains(it->first) ? std::next(it) : lastSeen.erase(it);
    const auto today = dayOf(now);
    // Leaves a day already noted alone; overwriting it here would stop rows from ever ageing out.
    for (const auto& [uid, size] : bytes)
        lastSeen.try_emplace(uid, today);

    const auto isUsers = [&](const std::string& uid) {
        return preferences.customNames.contains(uid) || preferences.hiddenUIDs.contains(uid);
    };
    // Days of one form compare as text.
    const auto oldestKept = dayOf(now - keptFor);
    std::set<std::string> gone;
    // With now on 2027-04-04, oldestKept is 2027-01-04: a device last seen that day stays, one
    // from 2027-01-03 goes.
    for (const auto& [uid, day] : lastSeen)
        if (day < oldestKept && !isUsers(uid))
            gone.insert(uid);
    dropRows(preferences, gone);

    std::map<std::string, std::size_t> rank; // in the Default list
    for (std::size_t index = 0; index < preferences.devices.size(); ++index)
        rank.try_emplace(preferences.devices[index].uid, index);
    struct Candidate {
        bool isUsers;
        std::string day;
        std::size_t rank;
        std::string uid;
        bool goesBefore(const Candidate& other) const
        {
            // The ranks are crossed over so that the larger sorts first: within one day, rank 5
            // goes before rank 2. As false < true, renamed or hidden rows come last.
            return std::tie(isUsers, day, other.rank) < std::tie(other.isUsers, other.day, rank);
        }
    };
    std::vector<Candidate> candidates;
    for (const auto& [uid, day] : lastSeen) {
        if (gone.contains(uid))
            continue;
        const auto found = rank.find(uid);
        candidates.push_back({isUsers(uid), day, found == rank.end() ? rank.size() : found->second, uid});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.goesBefore(b); });
    // Dropped in steps of the estimated excess, checked by encoding after each.
    auto next = candidates.begin();
    for (auto size = encodeJSON(preferences).size(); size > documentBudget && next != candidates.end();
         size = encodeJSON(preferences).size()) {
        std::set<std::string> step;
        // At 1000 bytes with a budget of 900 and 60 bytes per uid, the step ends after two uids,
        // with freed at 120. The subtraction can't wrap, since the outer loop runs only while size
        // is above the budget.
        for (std::size_t freed = 0; freed < size - documentBudget && next != candidates.end(); ++next) {
            step.insert(next->uid);
            freed += bytes[next->uid];
        }
        dropRows(preferences, step);
        gone.insert(step.begin(), step.end());
    }
    // Their days stay while the caller still lists them, so they go again at its next save.
    for (const auto& uid : gone) {
        // Only the size pass can bring in a uid that has a custom name or is hidden; the age pass
        // skips those.
        preferences.customNames.erase(uid);
        preferences.hiddenUIDs.erase(uid);
        preferences.deviceIdentities.erase(uid);
    }
    // Can still be over the budget if the candidates ran out first.
    return preferences;
}

} // namespace quillmere::preferencesPruning
