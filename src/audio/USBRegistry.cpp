/*
 * Builds a list of USB devices from the attribute files below a sysfs root. registryDevices
 * gathers and sorts the device folders, then keeps those that have a manufacturer, a product and a
 * bus and port path that fit a location; the serial number and its index may be absent. The
 * helpers answer unreadable or malformed input with an absent value, which the loop turns into a
 * skipped folder or an empty field.
 */
#include "audio/USBRegistry.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace quillmere::USBDeviceIdentity {

namespace {

// A sysfs attribute's text without its final line feed; absent when unreadable.
std::optional<std::string> readAttribute(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        return std::nullopt;
    // Strips a whole run of trailing line feeds and NUL bytes. A file holding nothing else gives
    // an empty string, which still counts as present.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

std::optional<std::uint32_t> parseDecimal(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12a" is refused by the end
    // check, and a number above 32 bits by the error code.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Bus number in bits 24-31, then one port per nibble from bit 20 down.
// Absent when the path doesn't fit that form (deeper than six hubs, or a port above 15).
std::optional<std::uint32_t> locationID(std::uint32_t bus, std::string_view devicePath)
{
    if (bus > 0xff)
        return std::nullopt;
    std::uint32_t location = bus << 24;
    if (devicePath == "0") // a root hub
        return location;
    int shift = 20;
    std::size_t start = 0;
    while (start <= devicePath.size()) {
        // Without a further dot, end is clamped to the size and the next start lies beyond it,
        // ending the loop. After a trailing dot start equals the size, so an empty last part is
        // still parsed and refused.
        const auto end = std::min(devicePath.find('.', start), devicePath.size());
        const auto port = parseDecimal(devicePath.substr(start, end - start));
        // Port 0 would look like an unused digit. The sixth port uses shift 0; a seventh finds -4
        // and is refused before the shift.
        if (!port || *port == 0 || *port > 0xf || shift < 0)
            return std::nullopt;
        // Bus 2 with path "1.3": 0x02000000, then 1 at bit 20 gives 0x02100000, then 3 at bit 16
        // gives 0x02130000.
        location |= *port << shift;
        shift -= 4;
        start = end + 1;
    }
    return location;
}

// iSerialNumber is byte 16 of the 18-byte device descriptor, the start of "descriptors".
std::optional<std::int64_t> serialNumberIndex(const std::filesystem::path& descriptorsFile)
{
    std::ifstream stream(descriptorsFile, std::ios::binary);
    char descriptor[18];
    if (!stream.read(descriptor, sizeof descriptor))
        return std::nullopt;
    if (static_cast<unsigned char>(descriptor[0]) < 18 || descriptor[1] != 1) // bLength, bDescriptorType DEVICE
        return std::nullopt;
    // The cast keeps indexes above 127 positive where char is signed. Index 0, USB's mark for no
    // serial string, is returned as 0, not as absent.
    return static_cast<unsigned char>(descriptor[16]);
}

} // namespace

std::vector<USBRegistryDevice> registryDevices(const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    // The error-code overloads keep a missing or unreadable root from throwing; the loop simply
    // ends.
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.find(':') != std::string::npos) // an interface, not a device
            continue;
        folders.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the result repeatable. The order is
    // textual: "1-10" comes before "1-2".
    std::sort(folders.begin(), folders.end());

    std::vector<USBRegistryDevice> devices;
    for (const auto& folder : folders) {
        auto manufacturer = readAttribute(folder / "manufacturer");
        auto product = readAttribute(folder / "product");
        const auto bus = readAttribute(folder / "busnum");
        const auto devicePath = readAttribute(folder / "devpath");
        if (!manufacturer || !product || !bus || !devicePath)
            continue;
        const auto busNumber = parseDecimal(*bus);
        const auto location = busNumber ? locationID(*busNumber, *devicePath) : std::nullopt;
        if (!location)
            continue;
        USBRegistryDevice device;
        device.manufacturer = std::move(*manufacturer);
        device.product = std::move(*product);
        device.locationID = *location;
        device.serialNumberIndex = serialNumberIndex(folder / "descriptors");
        device.serialNumber = readAttribute(folder / "serial");
        devices.push_back(std::move(device));
    }
    return devices;
}

} // namespace quillmere::USBDeviceIdentity
