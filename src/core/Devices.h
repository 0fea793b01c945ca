#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The value records shared by the whole program: devices as the hardware
// reports them, priority-list entries, profiles, rules and the stored
// preferences document.
namespace quillmere {

enum class DeviceTransport {
    builtIn,
    bluetooth,
    usb,
    display,
    airPlay,
    virtual_, // "virtual" is a C++ keyword
    other,
};

// The JSON raw value ("builtIn", "virtual", ...).
std::string_view rawValue(DeviceTransport transport);
// Exact, case-sensitive; absent for any other text.
std::optional<DeviceTransport> transportFromRawValue(std::string_view raw);
// User-facing label ("Built-in", "Audio device", ...).
std::string_view label(DeviceTransport transport);
// Symbol name, resolved to a glyph by the user interface.
std::string_view symbol(DeviceTransport transport);

struct AudioDevice {
    std::uint32_t id = 0;
    std::string uid;
    std::string name;
    DeviceTransport transport = DeviceTransport::other;
    std::optional<bool> canFollowUSBPortChanges;
    // The physical device behind the output, from the server's properties
    // (DeviceIdentity::fromProperties); empty when they tell nothing. Never stored.
    std::string identity{};
    // Earlier uids of this output: the sink that plays it now, where the output
    // is a port of a card. A row listed under one of them becomes this one's. Never stored.
    std::vector<std::string> formerUIDs{};

    bool operator==(const AudioDevice&) const = default;
};

struct DevicePreference {
    std::string uid;
    std::string name;
    DeviceTransport transport = DeviceTransport::other;
    bool isEnabled = true;
    std::optional<bool> canFollowUSBPortChanges;

    DevicePreference() = default;
    DevicePreference(std::string uid, std::string name, DeviceTransport transport, bool isEnabled,
                     std::optional<bool> canFollowUSBPortChanges = std::nullopt)
        : uid(std::move(uid))
        , name(std::move(name))
        , transport(transport)
        , isEnabled(isEnabled)
        , canFollowUSBPortChanges(canFollowUSBPortChanges)
    {
    }
    DevicePreference(const AudioDevice& device, bool isEnabled)
        : DevicePreference(device.uid, device.name, device.transport, isEnabled, device.canFollowUSBPortChanges)
    {
    }

    const std::string& id() const { return uid; }
    bool operator==(const DevicePreference&) const = default;
};

struct AudioProfile {
    std::string id;
    std::string name;
    std::vector<DevicePreference> devices;
    bool followSystemSounds = false;

    bool operator==(const AudioProfile&) const = default;
};

struct ApplicationProfileRule {
    std::string id;
    std::string applicationID;
    std::string appName;
    std::string profileID;
    bool isEnabled = true;

    bool operator==(const ApplicationProfileRule&) const = default;
};

struct SwitchPreferences {
    std::vector<DevicePreference> devices;
    bool automaticSwitching = false;
    bool followSystemSounds = false;
    std::vector<AudioProfile> profiles;
    std::vector<ApplicationProfileRule> appRules;
    bool followsApplicationRules = true;
    std::optional<std::string> selectedProfileID;
    // Names the user gave devices and the devices hidden from the list, by
    // uid, for every list. Stored beside the document under their own keys,
    // so its format stays; the document's rows keep the devices' own names.
    std::map<std::string, std::string> customNames;
    std::set<std::string> hiddenUIDs;
    // The physical device behind each listed row, by uid (DeviceIdentity), so
    // that a device back under another uid after a restart keeps its row.
    // Stored beside the document too.
    std::map<std::string, std::string> deviceIdentities;
    // The input list's document only: its input of the current output's device comes first.
    bool usesOutputsMicrophone = false;

    bool operator==(const SwitchPreferences&) const = default;
};

} // namespace quillmere
