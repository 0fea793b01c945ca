#pragma once

#include "core/USBDeviceIdentity.h"

#include <filesystem>
#include <vector>

namespace quillmere::USBDeviceIdentity {

// The USB devices the kernel lists under root (sysfs), in name order; never
// fails: an unreadable folder gives an empty list and an unreadable device is
// left out. The location is the bus number in the top byte followed by one
// hexadecimal digit per port of the port path ("1-2.4" on bus 1 is 0x01240000).
std::vector<USBRegistryDevice> registryDevices(const std::filesystem::path& root = "/sys/bus/usb/devices");

} // namespace quillmere::USBDeviceIdentity
