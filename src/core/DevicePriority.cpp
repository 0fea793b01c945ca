#include "core/DevicePriority.h"

#include "core/LocalizedCompare.h"
#include "core/USBDeviceIdentity.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillmere::DevicePriority {

namespace {

// A USB device's identity without its port (manufacturer, product and interfaces),
// and whether its UID names the port it sits on.
struct USBIdentity {
    std::string key;
    bool hasLocation = false;
};

// Absent for devices that aren't USB or whose UID isn't a USB audio UID.
std::optional<USBIdentity> usbIdentity(const std::string& uid, DeviceTransport transport)
{
    if (transport != DeviceTransport::usb)
        return std::nullopt;
    const auto parsed = USBDeviceUID::parse(uid);
    if (!parsed)
        return std::nullopt;
    return USBIdentity{parsed->manufacturer + ":" + parsed->product + ":" + parsed->interfaces,
                       parsed->locationID().has_value()};
}

bool hasIdentityKey(const std::optional<USBIdentity>& identity, const std::string& key)
{
    return identity && identity->key == key;
}

std::vector<DevicePreference> removeDuplicates(const std::vector<DevicePreference>& preferences)
{
    std::vector<DevicePreference> kept;
    std::unordered_set<std::string> seen;
    for (const auto& entry : preferences) {
        if (seen.insert(entry.uid).second)
            kept.push_back(entry);
    }
    return kept;
}

void refreshKnownDevices(std::vector<DevicePreference>& list, const std::vector<AudioDevice>& available)
{
    for (auto& entry : list) {
        const auto device = std::find_if(available.begin(), available.end(),
                                         [&](const AudioDevice& candidate) { return candidate.uid == entry.uid; });
        if (device == available.end())
            continue;
        entry.name = device->name;
        entry.transport = device->transport;
        // Once a device proved it can't follow port changes, it never can.
        if (entry.canFollowUSBPortChanges != false && device->canFollowUSBPortChanges)
            entry.canFollowUSBPortChanges = device->canFollowUSBPortChanges;
    }
}

void adoptUSBDevicesThatChangedPort(std::vector<DevicePreference>& list, const std::vector<AudioDevice>& available)
{
    const bool anyCanFollow = std::any_of(available.begin(), available.end(), [](const AudioDevice& device) {
        return device.transport == DeviceTransport::usb && device.canFollowUSBPortChanges == true;
    });
    if (!anyCanFollow)
        return;

    // Each UID is parsed once; listIdentities follows list as entries are replaced and erased.
    std::vector<std::optional<USBIdentity>> availableIdentities;
    availableIdentities.reserve(available.size());
    for (const auto& device : available)
        availableIdentities.push_back(usbIdentity(device.uid, device.transport));
    std::vector<std::optional<USBIdentity>> listIdentities;
    listIdentities.reserve(list.size());
    for (const auto& entry : list)
        listIdentities.push_back(usbIdentity(entry.uid, entry.transport));

    for (std::size_t deviceIndex = 0; deviceIndex < available.size(); ++deviceIndex) {
        const auto& device = available[deviceIndex];
        const auto& identity = availableIdentities[deviceIndex];
        if (!identity || device.canFollowUSBPortChanges != true)
            continue;

        // Two identical devices at once: neither may take over an old entry.
        const auto twins = std::count_if(availableIdentities.begin(), availableIdentities.end(),
                                         [&](const auto& other) { return hasIdentityKey(other, identity->key); });
        if (twins != 1)
            continue;

        std::vector<std::size_t> candidates;
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (hasIdentityKey(listIdentities[index], identity->key))
                candidates.push_back(index);
        }
        if (std::any_of(candidates.begin(), candidates.end(),
                        [&](std::size_t index) { return list[index].canFollowUSBPortChanges == false; }))
            continue;
        std::erase_if(candidates, [&](std::size_t index) { return !listIdentities[index]->hasLocation; });
        if (candidates.empty())
            continue;

        list[candidates.front()] = DevicePreference(device, list[candidates.front()].isEnabled);
        listIdentities[candidates.front()] = identity;
        for (auto index = candidates.rbegin(); index + 1 != candidates.rend(); ++index) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
            listIdentities.erase(listIdentities.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    }
}

// The Bluetooth address a sink's name carries, upper-case with colons: PulseAudio
// names a headset's sink per profile ("bluez_sink.<address>.a2dp_sink",
// "….handsfree_head_unit"), PipeWire by node ("bluez_output.<address>.1"), with
// the colons of the address written as underscores.
std::optional<std::string> bluetoothAddress(std::string_view uid)
{
    for (const std::string_view prefix : {"bluez_sink.", "bluez_output."}) {
        if (!uid.starts_with(prefix))
            continue;
        const auto rest = uid.substr(prefix.size());
        constexpr std::size_t length = 17; // six pairs of hex digits and five separators
        if (rest.size() < length || (rest.size() > length && rest[length] != '.'))
            return std::nullopt;
        std::string address(rest.substr(0, length));
        for (std::size_t index = 0; index < length; ++index) {
            auto& character = address[index];
            if (index % 3 == 2) {
                if (character != '_' && character != ':')
                    return std::nullopt;
                character = ':';
            } else if (std::isxdigit(static_cast<unsigned char>(character))) {
                character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
            } else {
                return std::nullopt;
            }
        }
        return address;
    }
    return std::nullopt;
}

std::optional<std::string> bluetoothAddress(const std::string& uid, DeviceTransport transport)
{
    if (transport != DeviceTransport::bluetooth)
        return std::nullopt;
    return bluetoothAddress(uid);
}

// A headset that changes profile shows up as another sink of the same address:
// it takes over the headset's entry as a USB device on another port does, and
// older entries of the same headset go.
void adoptBluetoothProfileChanges(std::vector<DevicePreference>& list, const std::vector<AudioDevice>& available)
{
    std::vector<std::optional<std::string>> availableAddresses;
    availableAddresses.reserve(available.size());
    bool anyBluetooth = false;
    for (const auto& device : available) {
        availableAddresses.push_back(bluetoothAddress(device.uid, device.transport));
        anyBluetooth = anyBluetooth || availableAddresses.back().has_value();
    }
    if (!anyBluetooth)
        return;
    std::vector<std::optional<std::string>> listAddresses;
    listAddresses.reserve(list.size());
    for (const auto& entry : list)
        listAddresses.push_back(bluetoothAddress(entry.uid, entry.transport));

    for (std::size_t deviceIndex = 0; deviceIndex < available.size(); ++deviceIndex) {
        const auto& device = available[deviceIndex];
        const auto& address = availableAddresses[deviceIndex];
        if (!address)
            continue;
        // Two outputs of one headset at once are two outputs: neither takes the other's entry.
        if (std::count(availableAddresses.begin(), availableAddresses.end(), address) != 1)
            continue;

        // The device's own entry, if listed, is one of them; every other is offline.
        std::vector<std::size_t> candidates;
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (listAddresses[index] == address)
                candidates.push_back(index);
        }
        if (candidates.empty() || (candidates.size() == 1 && list[candidates.front()].uid == device.uid))
            continue;

        list[candidates.front()] = DevicePreference(device, list[candidates.front()].isEnabled);
        for (auto index = candidates.rbegin(); index + 1 != candidates.rend(); ++index) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
            listAddresses.erase(listAddresses.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    }
}

void appendNewDevices(std::vector<DevicePreference>& list, const std::vector<AudioDevice>& available,
                      bool startedEmpty, std::optional<std::uint32_t> currentID)
{
    std::unordered_set<std::string> known;
    for (const auto& entry : list)
        known.insert(entry.uid);

    std::vector<AudioDevice> newDevices;
    std::copy_if(available.begin(), available.end(), std::back_inserter(newDevices),
                 [&](const AudioDevice& device) { return !known.contains(device.uid); });

    const bool currentComesFirst = startedEmpty && currentID.has_value();
    std::stable_sort(newDevices.begin(), newDevices.end(), [&](const AudioDevice& a, const AudioDevice& b) {
        if (currentComesFirst) {
            const bool aIsCurrent = a.id == *currentID;
            const bool bIsCurrent = b.id == *currentID;
            if (aIsCurrent != bIsCurrent)
                return aIsCurrent;
        }
        return localizedStandardLess(a.name, b.name);
    });

    std::unordered_set<std::string> appended;
    for (const auto& device : newDevices) {
        if (!appended.insert(device.uid).second)
            continue;
        // A virtual device only starts enabled when the user is listening to it now.
        const bool isEnabled = device.transport != DeviceTransport::virtual_ || device.id == currentID;
        list.emplace_back(device, isEnabled);
    }
}

} // namespace

std::vector<DevicePreference> reconcile(const std::vector<DevicePreference>& preferences,
                                        const std::vector<AudioDevice>& available,
                                        std::optional<std::uint32_t> currentID)
{
    auto list = removeDuplicates(preferences);
    refreshKnownDevices(list, available);
    adoptUSBDevicesThatChangedPort(list, available);
    adoptBluetoothProfileChanges(list, available);
    appendNewDevices(list, available, preferences.empty(), currentID);
    return list;
}

std::optional<AudioDevice> preferredDevice(const std::vector<DevicePreference>& preferences,
                                           const std::vector<AudioDevice>& available)
{
    for (const auto& entry : preferences) {
        if (!entry.isEnabled)
            continue;
        const auto device = std::find_if(available.begin(), available.end(),
                                         [&](const AudioDevice& candidate) { return candidate.uid == entry.uid; });
        if (device != available.end())
            return *device;
    }
    return std::nullopt;
}

} // namespace quillmere::DevicePriority
