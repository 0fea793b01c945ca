// Feeds arbitrary text to the USB UID parser and the port-change rule, checking
// that a parsed UID puts back together into exactly the text it came from.
#include "core/USBDeviceIdentity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view uid(reinterpret_cast<const char*>(data), size);
    const auto parsed = quillmere::USBDeviceUID::parse(uid);
    if (!parsed) {
        if (quillmere::USBDeviceIdentity::canFollowPortChanges(uid, {}).has_value())
            std::abort();
        return 0;
    }
    if (parsed->manufacturer.empty() || parsed->product.empty() || parsed->instance.empty() ||
        parsed->interfaces.empty())
        std::abort();
    const std::string rebuilt = "AppleUSBAudioEngine:" + parsed->manufacturer + ":" + parsed->product + ":" +
                                parsed->instance + ":" + parsed->interfaces;
    if (rebuilt != uid)
        std::abort();

    const auto location = parsed->locationID();
    if (location && (*location == 0 || parsed->instance.size() > 8))
        std::abort();

    // The one registry entry that makes the device followable exactly when it has a location.
    const quillmere::USBRegistryDevice device{parsed->manufacturer, parsed->product, location.value_or(1), 0,
                                              std::nullopt};
    const auto answer = quillmere::USBDeviceIdentity::canFollowPortChanges(uid, {device});
    if (answer != (location ? std::optional<bool>(true) : std::nullopt))
        std::abort();
    if (quillmere::USBDeviceIdentity::canFollowPortChanges(uid, {device, device}) != false)
        std::abort();
    return 0;
}
