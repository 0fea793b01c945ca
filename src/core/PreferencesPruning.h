#pragma once

#include "core/Devices.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

// Which rows a save keeps, so that the stored document stays small enough to be
// read again. Every device ever seen is added to every list; a row is dropped
// from all lists once its device has not been seen for `keptFor`, unless the
// user renamed or hid it. Should the document still pass its budget, the rows
// seen longest ago go first, the lowest ranked of one day first, and renamed
// or hidden rows only after all others.
namespace quillmere::preferencesPruning {

// A UTC day, as the store keeps it: "2027-01-04".
using LastSeen = std::map<std::string, std::string>; // uid -> day

inline constexpr auto keptFor = std::chrono::days(90);

std::string dayOf(std::chrono::system_clock::time_point time);

// The preferences as they are to be stored; `lastSeen` loses the uids `preferences` doesn't list.
// A row without a day counts as seen now, so rows stored before days were kept start their time then.
SwitchPreferences pruned(SwitchPreferences preferences, LastSeen& lastSeen, std::chrono::system_clock::time_point now,
                         std::size_t documentBudget);

} // namespace quillmere::preferencesPruning
