#pragma once

#include "core/Devices.h"
#include "core/USBDeviceIdentity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct pa_sink_info;

// What the server tells about one sink, and how a sink becomes an output device.
namespace quillmere {

struct SinkFacts {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    std::string driver;
    std::string activePort;
    unsigned channels = 0;
    bool isHardware = false;
    std::map<std::string, std::string> properties;

    bool operator==(const SinkFacts&) const = default;
};

// Copies what the listing needs out of libpulse's record, with texts that are not
// UTF-8 repaired (bad bytes replaced), so names can always be saved.
SinkFacts sinkFacts(const pa_sink_info& info);

// How the sink is attached, from its properties.
DeviceTransport transportOf(const SinkFacts& sink);

// The output device for the sink, or absent when it is not listed (no channels,
// or one of our own routing sinks). The USB rule answers only for USB devices.
std::optional<AudioDevice> outputDevice(const SinkFacts& sink, const std::vector<USBRegistryDevice>& registry);

} // namespace quillmere
