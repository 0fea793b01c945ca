#pragma once

#include "core/DeviceIdentity.h"
#include "core/Devices.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct pa_sink_info;
struct pa_source_info;

// What the server tells about one device node, a sink or a source, and how
// it becomes an output or an input device.
namespace quillmere {

struct NodeFacts {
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
    std::optional<std::uint32_t> monitorOfSink; // a source's: the sink it records
    std::map<std::string, std::string> properties;

    bool operator==(const NodeFacts&) const = default;
};
using SinkFacts = NodeFacts;
using SourceFacts = NodeFacts;

// Copy what the listing needs out of libpulse's records, with texts that are not
// UTF-8 repaired (bad bytes replaced), so names can always be saved.
SinkFacts sinkFacts(const pa_sink_info& info);
SourceFacts sourceFacts(const pa_source_info& info);

// How the node is attached, from its properties.
DeviceTransport transportOf(const NodeFacts& node);

// A source that records what a sink plays: never an input a user means.
bool isSinkMonitor(const SourceFacts& source);

// The output device for the sink, or absent when it is not listed (no channels,
// or one of our own routing or silent sinks).
std::optional<AudioDevice> outputDevice(const SinkFacts& sink);
// The input device for the source, or absent when it is not listed (no
// channels, or a sink's monitor).
std::optional<AudioDevice> inputDevice(const SourceFacts& source);

// The listed devices, in the nodes' order. A USB device can follow port
// changes when its identity is known and no other node has the same one.
std::vector<AudioDevice> outputDevices(const std::vector<SinkFacts>& sinks);
std::vector<AudioDevice> inputDevices(const std::vector<SourceFacts>& sources);

} // namespace quillmere
