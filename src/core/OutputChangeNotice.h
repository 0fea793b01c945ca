#pragma once

#include "core/Devices.h"

#include <functional>
#include <string>
#include <vector>

// What the user is told when automatic switching moved the default output.
namespace quillmere {

struct OutputChangeNotice {
    std::string uid; // the new output
    std::string title; // its shown name
    std::string body; // why: "USB Headset connected", "USB Headset disconnected · now Desk Speakers"

    bool operator==(const OutputChangeNotice&) const = default;
};

// The notice for a move from before to now, the connected devices being
// devicesBefore and devicesNow. shownName gives a device's name as the list shows it.
OutputChangeNotice describeOutputChange(const AudioDevice& before, const std::vector<AudioDevice>& devicesBefore,
                                        const AudioDevice& now, const std::vector<AudioDevice>& devicesNow,
                                        const std::function<std::string(const AudioDevice&)>& shownName);

} // namespace quillmere
