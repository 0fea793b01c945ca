#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The parsed form of a USB audio device UID:
// "AppleUSBAudioEngine:<manufacturer>:<product>:<instance>:<interfaces>".
struct USBDeviceUID {
    std::string manufacturer;
    std::string product;
    std::string instance;
    std::string interfaces;

    // Absent when uid is not a USB audio UID.
    static std::optional<USBDeviceUID> parse(std::string_view uid);
    // instance read as hexadecimal; absent when it is not a port location.
    std::optional<std::uint32_t> locationID() const;

    bool operator==(const USBDeviceUID&) const = default;
};

// One USB device of the system's registry snapshot.
struct USBRegistryDevice {
    std::string manufacturer;
    std::string product;
    std::uint32_t locationID = 0;
    std::optional<std::int64_t> serialNumberIndex;
    std::optional<std::string> serialNumber;

    bool operator==(const USBRegistryDevice&) const = default;
};

namespace USBDeviceIdentity {

// Whether the device with this UID may be recognised again on another port:
// true, false, or absent when that can't be told.
std::optional<bool> canFollowPortChanges(std::string_view uid, const std::vector<USBRegistryDevice>& registry);

} // namespace USBDeviceIdentity

} // namespace quillmere
