/*
 * Judges from a UID and a registry snapshot whether a USB audio device can be recognised on
 * another port. canFollowPortChanges parses the UID, looks for a single registry entry with the
 * same manufacturer and product, then weighs that entry's serial number data and finally its
 * location. The answer has three states: false when something rules it out, absent when the
 * evidence is missing or doesn't fit.
 */
#include "core/USBDeviceIdentity.h"

#include <algorithm>
#include <charconv>

namespace quillmere {

namespace {

constexpr std::string_view usbAudioEnginePrefix = "AppleUSBAudioEngine";

// Splits at every separator, keeping empty parts.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    // The parts are views into the caller's text and last no longer than it does. Empty text gives
    // one empty part, so the result is never empty.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isDecimalUInt32(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone aren't enough: 4294967295 passes, but 4294967296 overflows and from_chars
    // reports an error.
    return error == std::errc() && end == text.data() + text.size();
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::optional<USBDeviceUID> USBDeviceUID::parse(std::string_view uid)
{
    // Five parts at most are worth splitting; more means no match anyway.
    if (std::count(uid.begin(), uid.end(), ':') != 4)
        return std::nullopt;
    // Four colons give exactly five parts, so the indexes up to 4 used below exist.
    const auto parts = split(uid, ':');
    if (parts[0] != usbAudioEnginePrefix)
        return std::nullopt;
    if (std::any_of(parts.begin() + 1, parts.end(), [](std::string_view part) { return part.empty(); }))
        return std::nullopt;
    // "1,2" is accepted; "1,,2" and "1," fail because split keeps the empty part. The list is
    // checked here but stored unsplit.
    const auto interfaces = split(parts[4], ',');
    if (!std::all_of(interfaces.begin(), interfaces.end(), isDecimalUInt32))
        return std::nullopt;
    return USBDeviceUID{std::string(parts[1]), std::string(parts[2]), std::string(parts[3]), std::string(parts[4])};
}

std::optional<std::uint32_t> USBDeviceUID::locationID() const
{
    // Eight hexadecimal digits are the most that fit 32 bits: "14100000" gives 0x14100000. Other
    // text made of such digits parses too, which is why canFollowPortChanges compares the result
    // with the registry.
    if (instance.empty() || instance.size() > 8 || !std::all_of(instance.begin(), instance.end(), isHexDigit))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(instance.data(), instance.data() + instance.size(), value, 16);
    if (error != std::errc() || end != instance.data() + instance.size() || value == 0)
        return std::nullopt;
    return value;
}

namespace USBDeviceIdentity {

std::optional<bool> canFollowPortChanges(std::string_view uid, const std::vector<USBRegistryDevice>& registry)
{
    const auto parsed = USBDeviceUID::parse(uid);
    if (!parsed)
        return std::nullopt;

    const USBRegistryDevice* match = nullptr;
    // The search goes on after the first match, since a second one changes the answer to false.
    for (const auto& device : registry) {
        if (device.manufacturer != parsed->manufacturer || device.product != parsed->product)
            continue;
        if (match != nullptr)
            return false; // identical devices can't be told apart
        match = &device;
    }
    if (match == nullptr)
        return std::nullopt;

    // Tested before the index, so a non-empty serial number settles the answer even when the index
    // is absent. An empty one counts as none.
    if (match->serialNumber && !match->serialNumber->empty())
        return false;
    if (!match->serialNumberIndex)
        return std::nullopt;
    if (*match->serialNumberIndex != 0)
        return false;
    // The entry has no serial number here, so true needs the UID's instance to be this very
    // entry's location.
    const auto location = parsed->locationID();
    if (location && *location == match->locationID)
        return true;
    return std::nullopt;
}

} // namespace USBDeviceIdentity

} // namespace quillmere
