#pragma once

#include "audio/PulseConnection.h"

#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct pa_ext_stream_restore_info;

// The server calls routing makes: plain reads and writes over a connection,
// holding no state. Each is called with the connection's lock held, never on
// its loop thread, and throws PulseError (the server's answer, or a timeout).
namespace quillmere {

struct RoutingSinkState {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    std::uint32_t rate = 0;
    unsigned channels = 0;
    std::optional<std::uint32_t> nodeID; // PipeWire's node, on PipeWire
};

struct RoutingStreamState {
    std::uint32_t index = 0;
    std::uint32_t sink = 0;
    bool corked = false;
    std::int32_t processID = 0;
    std::string applicationID;
    std::string binary;
    std::string restoreGroup;            // the group the server remembers targets for
    std::optional<std::uint32_t> nodeID; // PipeWire's node, on PipeWire
    std::string serial; // PipeWire's node serial, never reused; empty elsewhere
};

struct RoutingServerFacts {
    std::string name;
    std::string defaultSink; // its name; empty when there is none
    std::uint32_t cookie = 0; // chosen at random when the server starts
    bool isPipeWire() const { return name.find("PipeWire") != std::string::npos; }
};

// One entry of PulseAudio's stream-restore database.
struct RestoreEntry {
    std::string name;
    pa_channel_map channelMap{};
    pa_cvolume volume{};
    std::optional<std::string> device;
    int mute = 0;
};

namespace serverQueries {

std::vector<RoutingSinkState> sinks(PulseConnection& connection);
// Absent when no sink has this index.
std::optional<RoutingSinkState> sink(PulseConnection& connection, std::uint32_t index);
std::optional<RoutingSinkState> sink(PulseConnection& connection, const std::string& name);
std::vector<RoutingStreamState> streams(PulseConnection& connection);
// Absent when no stream has this index.
std::optional<RoutingStreamState> stream(PulseConnection& connection, std::uint32_t index);
RoutingServerFacts server(PulseConnection& connection);
// Moves as a user would: the server then remembers the sink as the stream's own choice.
void move(PulseConnection& connection, std::uint32_t stream, std::uint32_t sink);
// Returns the module's index.
std::uint32_t loadModule(PulseConnection& connection, const std::string& name, const std::string& arguments);
void unloadModule(PulseConnection& connection, std::uint32_t module);
std::vector<RestoreEntry> restoreEntries(PulseConnection& connection);
// Writes the entry as it is with another device (absent: none), keeping its volume and mute.
void writeRestoreEntry(PulseConnection& connection, const RestoreEntry& entry, const std::optional<std::string>& device);

// For callbacks on the loop thread.
RestoreEntry restoreEntry(const pa_ext_stream_restore_info& info);

} // namespace serverQueries

} // namespace quillmere
