// Feeds arbitrary text to the device identity rule: the first line is a sink
// name, every further line a "key=value" property. Besides crashes it checks
// that a name always gives an identity, and that a name's identity is that of
// the name with its server suffix already gone.
#include "core/DeviceIdentity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lineEnd = std::min(text.find('\n'), text.size());
    const auto name = text.substr(0, lineEnd);
    text.remove_prefix(std::min(lineEnd + 1, text.size()));

    quillmere::DeviceIdentity::Properties properties;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const auto line = text.substr(0, end);
        if (const auto equals = line.find('='); equals != std::string_view::npos)
            properties[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        text.remove_prefix(std::min(end + 1, text.size()));
    }

    const auto identity = quillmere::DeviceIdentity::fromProperties(properties);
    if (!identity.empty() && !identity.starts_with("bluetooth:") && !identity.starts_with("usb:")
        && !identity.starts_with("alsa:"))
        std::abort();

    for (const auto transport : {quillmere::DeviceTransport::bluetooth, quillmere::DeviceTransport::usb}) {
        const auto fromName = quillmere::DeviceIdentity::fromName(name, transport);
        if (fromName.starts_with("name:")) {
            const auto once = std::string_view(fromName).substr(5);
            if (once.size() < name.size()
                && quillmere::DeviceIdentity::fromName(std::string(once) + ".2", transport) != fromName)
                std::abort();
        } else if (!fromName.starts_with("bluetooth:") || transport != quillmere::DeviceTransport::bluetooth) {
            std::abort();
        }
    }
    return 0;
}
