#pragma once

#include "core/DeviceIdentity.h"
#include "core/Devices.h"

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
    std::vector<std::string> ports; // by name, the active one among them
    unsigned channels = 0;
    bool isHardware = false;
    std::optional<std::uint32_t> card;
    std::optional<std::uint32_t> ownerModule;
    std::map<std::string, std::string> properties;

    bool operator==(const SinkFacts&) const = default;
};

// Copies what the listing needs out of libpulse's record, with texts that are not
// UTF-8 repaired (bad bytes replaced), so names can always be saved.
SinkFacts sinkFacts(const pa_sink_info& info);

// How the sink is attached, from its properties.
DeviceTransport transportOf(const SinkFacts& sink);

// The output device for the sink, or absent when it is not listed (no channels,
// or one of our own routing or silent sinks).
std::optional<AudioDevice> outputDevice(const SinkFacts& sink);

// The listed output devices, in the sinks' order. A USB device can follow port
// changes when its identity is known and no other sink has the same one.
std::vector<AudioDevice> outputDevices(const std::vector<SinkFacts>& sinks);

} // namespace quillmere
