#pragma once

#include "core/Devices.h"

#include <map>
#include <string>
#include <string_view>

// What tells one physical output apart from every other, so that a device whose
// sink name changed keeps its row.
namespace quillmere::DeviceIdentity {

using Properties = std::map<std::string, std::string>;

// From a sink's properties, its card's filling in what the sink lacks: the
// Bluetooth address, or the USB device (vendor, product, serial) or ALSA card
// (by name) with the card's PCM device. Empty when the properties tell nothing.
std::string fromProperties(const Properties& properties);

// From a sink name alone: a Bluetooth headset's address, or the name without a
// trailing ".N" the server adds after a name clash. Never empty for a name.
std::string fromName(std::string_view name, DeviceTransport transport);

} // namespace quillmere::DeviceIdentity
