/*
 * Words the notice by comparing the device lists from before and after the move, matching devices
 * by uid. The first cause that fits wins, from the most direct to the least. The shown name of the
 * new output serves as title and as the ending of most bodies.
 */
#include "core/OutputChangeNotice.h"

#include <algorithm>
#include <optional>

namespace quillmere {

namespace {

constexpr const char* separator = " \u00b7 ";

bool contains(const std::vector<AudioDevice>& devices, const std::string& uid)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& device) { return device.uid == uid; });
}

// The first of devices that others lacks.
std::optional<AudioDevice> firstMissing(const std::vector<AudioDevice>& devices, const std::vector<AudioDevice>& others)
{
    // List order decides when several devices are missing; only the first is named.
    for (const auto& device : devices) {
        if (!contains(others, device.uid))
            return device;
    }
    return std::nullopt;
}

} // namespace

OutputChangeNotice describeOutputChange(const AudioDevice& before, const std::vector<AudioDevice>& devicesBefore,
                                        const AudioDevice& now, const std::vector<AudioDevice>& devicesNow,
                                        const std::function<std::string(const AudioDevice&)>& shownName)
{
    OutputChangeNotice notice{now.uid, shownName(now), {}};
    const std::string andNow = separator + std::string("now ") + notice.title;
    // The new output's own arrival comes first and needs no "now" part, since it names the output
    // already. If Headset replaces Speakers as Speakers vanish, the body is "Headset connected";
    // had Headset been there before, it would be "Speakers disconnected · now Headset".
    if (!contains(devicesBefore, now.uid))
        notice.body = notice.title + " connected";
    else if (!contains(devicesNow, before.uid))
        notice.body = shownName(before) + " disconnected" + andNow;
    else if (const auto connected = firstMissing(devicesNow, devicesBefore))
        notice.body = shownName(*connected) + " connected" + andNow;
    else if (const auto disconnected = firstMissing(devicesBefore, devicesNow))
        notice.body = shownName(*disconnected) + " disconnected" + andNow;
    else
        // Back to the list's choice after an output chosen elsewhere, with the same devices as before.
        notice.body = "Chosen by automatic switching";
    return notice;
}

} // namespace quillmere
