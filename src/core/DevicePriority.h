#pragma once

#include "core/Devices.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Pure functions on priority lists.
namespace quillmere::DevicePriority {

// The identities of outputs seen earlier, by uid: a listed row whose device is
// gone is recognised by the identity its device had.
using KnownIdentities = std::map<std::string, std::string>;
// The listed uids whose rows a connected device took over, each with the device's uid.
using Adoptions = std::map<std::string, std::string>;

// Brings a stored list up to date with the connected devices: drops duplicates,
// refreshes names and transports, lets a connected device whose identity matches
// listed rows take the highest one's place (a new port, profile, card number or
// name suffix), and appends devices never seen before. Takeovers are added to
// adoptions when given.
std::vector<DevicePreference> reconcile(const std::vector<DevicePreference>& preferences,
                                        const std::vector<AudioDevice>& available,
                                        std::optional<std::uint32_t> currentID, const KnownIdentities& known = {},
                                        Adoptions* adoptions = nullptr);

// The first enabled, not hidden entry that is connected, as its connected device.
std::optional<AudioDevice> preferredDevice(const std::vector<DevicePreference>& preferences,
                                           const std::vector<AudioDevice>& available,
                                           const std::set<std::string>& hidden = {});

} // namespace quillmere::DevicePriority
