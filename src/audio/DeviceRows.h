#pragma once

#include "audio/CardRecord.h"
#include "audio/NodeFacts.h"
#include "core/Devices.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a user chooses to play on, or to record from. A card that offers
// several of one direction (its ports of that direction across all of its
// profiles, or where it reports no ports, the mappings of its profiles) gives
// a row for each, whether or not its profile is active; every other node is a
// row of its own, as is a Bluetooth device whatever its profiles.
namespace quillmere {

enum class Direction { output, input };

struct DeviceRow {
    AudioDevice device;
    // The sink or source that carries it now; absent while no active profile of its card contains it.
    std::optional<std::uint32_t> node;
    // It is what that node plays or records now: the node's own row, or the port active on it.
    bool isActive = false;
    // For a card's row: the card, and the port's name or, standing in for a
    // port, the profile's mapping ("output:hdmi-stereo-extra1", "input:analog-stereo").
    std::optional<std::uint32_t> card;
    std::string port;
    // The card's available profiles that contain it, best first.
    std::vector<std::string> profiles;

    bool isCardRow() const { return card.has_value(); }
    bool operator==(const DeviceRow&) const = default;
};
using OutputRow = DeviceRow;
using InputRow = DeviceRow;

// Every connected row: a card's rows where its first node stands (at the end
// when none of its nodes exists), in the card's order; the other nodes in the
// server's order. A card's row is connected when its port is not known to be
// unplugged and an available profile of the card contains it. Inputs leave
// out the monitors of sinks.
std::vector<DeviceRow> deviceRows(Direction direction, const std::map<std::uint32_t, NodeFacts>& nodes,
                                  const std::map<std::uint32_t, CardRecord>& cards);
inline std::vector<OutputRow> outputRows(const std::map<std::uint32_t, SinkFacts>& sinks,
                                         const std::map<std::uint32_t, CardRecord>& cards)
{
    return deviceRows(Direction::output, sinks, cards);
}
inline std::vector<InputRow> inputRows(const std::map<std::uint32_t, SourceFacts>& sources,
                                       const std::map<std::uint32_t, CardRecord>& cards)
{
    return deviceRows(Direction::input, sources, cards);
}

// Whether the card's node stays under `profile`: the profile contains its
// active port or, where it has none, plays (or records) its mapping.
bool profileKeeps(Direction direction, const CardRecord& card, const NodeFacts& node, std::string_view profile);
// Which of `profiles` (best first) to set to record from one of them while the
// card's sinks `playing` go on playing: profileKeepingOutput's choice when it
// keeps them all, else the first that does. Empty when every one ends one of them.
std::string profileKeepingPlayingOutputs(const CardRecord& card, const std::vector<std::string>& profiles,
                                         const std::vector<const SinkFacts*>& playing);

// The row the node plays or records now; nullptr when it carries none.
const DeviceRow* rowCarriedBy(const std::vector<DeviceRow>& rows, std::uint32_t node);
inline const OutputRow* rowPlayedBy(const std::vector<OutputRow>& rows, std::uint32_t sink)
{
    return rowCarriedBy(rows, sink);
}
const DeviceRow* rowWithUID(const std::vector<DeviceRow>& rows, const std::string& uid);

// A card's row uid: the card's identity (a reboot's new card number keeps it)
// and the port's name.
std::string cardRowUID(const std::string& cardIdentity, const std::string& port);

} // namespace quillmere
