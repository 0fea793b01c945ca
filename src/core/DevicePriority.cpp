#include "core/DevicePriority.h"

#include "core/DeviceIdentity.h"
#include "core/LocalizedCompare.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quillmere::DevicePriority {

namespace {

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

// Up to two keys: the identity from properties (the connected device's, else
// the one remembered for the uid) and the one the name alone gives.
struct Keys {
    std::string_view fromProperties; // views the device's or the remembered identity
    std::string fromName;

    bool shares(const Keys& other) const
    {
        return (!fromProperties.empty() && fromProperties == other.fromProperties) || fromName == other.fromName;
    }
};

Keys keys(const AudioDevice& device)
{
    return {device.identity, DeviceIdentity::fromName(device.uid, device.transport)};
}

Keys keys(const DevicePreference& entry, const std::vector<std::pair<std::string_view, const AudioDevice*>>& byUID,
          const KnownIdentities& known)
{
    std::string_view identity;
    const auto device = std::lower_bound(byUID.begin(), byUID.end(), std::string_view(entry.uid),
                                         [](const auto& item, std::string_view uid) { return item.first < uid; });
    if (device != byUID.end() && device->first == entry.uid) {
        identity = device->second->identity;
    } else if (const auto remembered = known.find(entry.uid); remembered != known.end()) {
        identity = remembered->second;
    }
    return {identity, DeviceIdentity::fromName(entry.uid, entry.transport)};
}

// A connected device takes the place of the highest listed row of the same
// physical device, keeping its rank and enabled state; the other rows of it go.
// Two outputs of one identity at once are two outputs: neither takes a row. A
// USB device does so only when it can follow port changes and no row of it
// proved it can't.
void adoptRowsOfTheSameDevice(std::vector<DevicePreference>& list, const std::vector<AudioDevice>& available,
                              const KnownIdentities& known, Adoptions* adoptions)
{
    // Sorted views, not hash maps: a refresh reconciles every list, so this runs often.
    using Index = std::vector<std::string_view>;
    const auto sorted = [](Index index) {
        std::sort(index.begin(), index.end());
        return index;
    };
    const auto count = [](const Index& index, std::string_view key) {
        const auto [first, last] = std::equal_range(index.begin(), index.end(), key);
        return static_cast<int>(last - first);
    };
    std::vector<std::pair<std::string_view, const AudioDevice*>> byUID;
    byUID.reserve(available.size());
    std::vector<Keys> availableKeys;
    availableKeys.reserve(available.size());
    Index devicesByProperties;
    Index devicesByName;
    for (const auto& device : available) {
        byUID.emplace_back(device.uid, &device);
        availableKeys.push_back(keys(device));
    }
    std::sort(byUID.begin(), byUID.end());
    for (const auto& deviceKeys : availableKeys) {
        if (!deviceKeys.fromProperties.empty())
            devicesByProperties.push_back(deviceKeys.fromProperties);
        devicesByName.push_back(deviceKeys.fromName);
    }
    devicesByProperties = sorted(std::move(devicesByProperties));
    devicesByName = sorted(std::move(devicesByName));
    std::vector<Keys> listKeys;
    listKeys.reserve(list.size());
    for (const auto& entry : list)
        listKeys.push_back(keys(entry, byUID, known));

    // The usual refresh: each device has its own row and no other row of it. Checked
    // on the sorted keys first; only a list that will change is walked below.
    Index rowsByUID;
    Index rowsByProperties;
    Index rowsByName;
    for (std::size_t index = 0; index < list.size(); ++index) {
        rowsByUID.push_back(list[index].uid);
        if (!listKeys[index].fromProperties.empty())
            rowsByProperties.push_back(listKeys[index].fromProperties);
        rowsByName.push_back(listKeys[index].fromName);
    }
    rowsByUID = sorted(std::move(rowsByUID));
    rowsByProperties = sorted(std::move(rowsByProperties));
    rowsByName = sorted(std::move(rowsByName));
    const bool anyChange = std::any_of(available.begin(), available.end(), [&](const AudioDevice& device) {
        const auto& deviceKeys = availableKeys[static_cast<std::size_t>(&device - available.data())];
        const int ownRows = count(rowsByUID, device.uid);
        const int sharing =
            std::max(deviceKeys.fromProperties.empty() ? 0 : count(rowsByProperties, deviceKeys.fromProperties),
                     count(rowsByName, deviceKeys.fromName));
        // Its own row alone is what every key finds: nothing to take over or merge.
        return !(ownRows <= 1 && sharing <= ownRows);
    });
    if (!anyChange)
        return;

    for (std::size_t deviceIndex = 0; deviceIndex < available.size(); ++deviceIndex) {
        const auto& device = available[deviceIndex];
        const auto& deviceKeys = availableKeys[deviceIndex];
        const bool isUSB = device.transport == DeviceTransport::usb;
        if (isUSB && device.canFollowUSBPortChanges != true)
            continue;
        // Another output with a key of this one: neither takes a row.
        if ((!deviceKeys.fromProperties.empty() && count(devicesByProperties, deviceKeys.fromProperties) > 1)
            || count(devicesByName, deviceKeys.fromName) > 1)
            continue;

        std::vector<std::size_t> candidates;
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (list[index].uid == device.uid || listKeys[index].shares(deviceKeys))
                candidates.push_back(index);
        }
        if (candidates.empty() || (candidates.size() == 1 && list[candidates.front()].uid == device.uid))
            continue;
        if (isUSB && std::any_of(candidates.begin(), candidates.end(), [&](std::size_t index) {
                return list[index].canFollowUSBPortChanges == false;
            }))
            continue;

        if (adoptions) {
            for (const auto index : candidates) {
                if (list[index].uid != device.uid)
                    adoptions->emplace(list[index].uid, device.uid);
            }
        }
        list[candidates.front()] = DevicePreference(device, list[candidates.front()].isEnabled);
        listKeys[candidates.front()] = deviceKeys;
        for (auto index = candidates.rbegin(); index + 1 != candidates.rend(); ++index) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
            listKeys.erase(listKeys.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    }
}

void appendNewDevices(std::vector<DevicePreference>& list, const std::vector<AudioDevice>& available, bool startedEmpty,
                      std::optional<std::uint32_t> currentID)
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
                                        std::optional<std::uint32_t> currentID, const KnownIdentities& known,
                                        Adoptions* adoptions)
{
    auto list = removeDuplicates(preferences);
    refreshKnownDevices(list, available);
    adoptRowsOfTheSameDevice(list, available, known, adoptions);
    appendNewDevices(list, available, preferences.empty(), currentID);
    return list;
}

std::optional<AudioDevice> preferredDevice(const std::vector<DevicePreference>& preferences,
                                           const std::vector<AudioDevice>& available,
                                           const std::set<std::string>& hidden)
{
    for (const auto& entry : preferences) {
        if (!entry.isEnabled || hidden.contains(entry.uid))
            continue;
        const auto device = std::find_if(available.begin(), available.end(),
                                         [&](const AudioDevice& candidate) { return candidate.uid == entry.uid; });
        if (device != available.end())
            return *device;
    }
    return std::nullopt;
}

} // namespace quillmere::DevicePriority
