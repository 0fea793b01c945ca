#pragma once

#include "core/DevicePriority.h"
#include "core/Devices.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What both directions' engines do to their lists: the user's edits, the
// reconciliation with the connected devices together with the names and
// hidden state that belong to uids, and the candidates for a vanished default.
namespace quillmere::priorityList {

std::optional<std::size_t> positionOf(const std::vector<DevicePreference>& list, const std::string& uid);

// Each returns whether the list changed. Hidden rows keep their places: a step
// of move goes past them to the next shown row.
bool move(std::vector<DevicePreference>& list, const std::string& uid, int offset, const std::set<std::string>& hidden);
bool moveToRankOf(std::vector<DevicePreference>& list, const std::string& uid, const std::string& targetUID);
bool moveToFirst(std::vector<DevicePreference>& list, const std::string& uid);
// Whether the list holds uid.
bool setEnabled(std::vector<DevicePreference>& list, const std::string& uid, bool enabled);

// A name the user gives a device, on one line, trimmed and cut to length; empty: refused.
std::string userName(std::string_view name);

// The enabled, shown rows' uids, best first, after leading when given.
std::vector<std::string> candidates(const std::vector<DevicePreference>& list, const std::set<std::string>& hidden,
                                    const std::optional<std::string>& leading = std::nullopt);

// Brings each of lists (all within preferences) up to date with the connected
// devices: rows adopted by a device under another uid carry their names and
// hidden state along, identities seen are remembered (and stored for listed
// rows), renamed devices' own names are noted, and the user's names show in
// the rows and in available. Returns whether a renamed device's own name changed.
bool reconcile(SwitchPreferences& preferences, const std::vector<std::vector<DevicePreference>*>& lists,
               std::vector<AudioDevice>& available, std::optional<std::uint32_t> currentID,
               DevicePriority::KnownIdentities& knownIdentities, std::map<std::string, std::string>& ownNames);

} // namespace quillmere::priorityList
