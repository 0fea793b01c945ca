#pragma once

#include "core/Devices.h"

#include <cstdint>
#include <optional>
#include <vector>

// Pure functions on priority lists.
namespace quillmere::DevicePriority {

// Brings a stored list up to date with the connected devices: drops duplicates,
// refreshes names and transports, lets a USB device that changed port and a
// Bluetooth headset that changed profile take over its old entry, and appends
// devices never seen before.
std::vector<DevicePreference> reconcile(const std::vector<DevicePreference>& preferences,
                                        const std::vector<AudioDevice>& available,
                                        std::optional<std::uint32_t> currentID);

// The first enabled entry that is connected, as its connected device.
std::optional<AudioDevice> preferredDevice(const std::vector<DevicePreference>& preferences,
                                           const std::vector<AudioDevice>& available);

} // namespace quillmere::DevicePriority
