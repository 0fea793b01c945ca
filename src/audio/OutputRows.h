#pragma once

#include "audio/CardRecord.h"
#include "audio/SinkFacts.h"
#include "core/Devices.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a user chooses to play on. A card that offers several outputs (its
// output ports across all of its profiles, or where it reports no ports, the
// outputs of its profiles) gives a row for each, whether or not its profile is
// active; every other sink is a row of its own, as is a Bluetooth device
// whatever its profiles.
namespace quillmere {

struct OutputRow {
    AudioDevice device;
    // The sink that carries it now; absent while no active profile of its card contains it.
    std::optional<std::uint32_t> sink;
    // It is what that sink plays now: the sink's own row, or the port active on it.
    bool isActive = false;
    // For a card's output: the card, and the port's name or, standing in for
    // a port, the profile output's mapping ("output:hdmi-stereo-extra1").
    std::optional<std::uint32_t> card;
    std::string port;
    // The card's available profiles that contain it, best first.
    std::vector<std::string> profiles;

    bool isCardOutput() const { return card.has_value(); }
    bool operator==(const OutputRow&) const = default;
};

// Every connected row: a card's outputs where its first sink stands (at the
// end when none of its sinks exists), in the card's order; the other sinks in
// the server's order. A card output is connected when its port is not known
// to be unplugged and an available profile of the card contains it.
std::vector<OutputRow> outputRows(const std::map<std::uint32_t, SinkFacts>& sinks,
                                  const std::map<std::uint32_t, CardRecord>& cards);

// The row the sink plays now; nullptr when it plays none.
const OutputRow* rowPlayedBy(const std::vector<OutputRow>& rows, std::uint32_t sink);
const OutputRow* rowWithUID(const std::vector<OutputRow>& rows, const std::string& uid);

// A card output's uid: the card's identity (a reboot's new card number keeps
// it) and the port's name.
std::string cardOutputUID(const std::string& cardIdentity, const std::string& port);

} // namespace quillmere
