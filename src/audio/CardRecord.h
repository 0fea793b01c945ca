#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct pa_card_info;

// What the server tells about one card: its ports, across all of its
// profiles, and the profiles themselves.
namespace quillmere {

struct CardProfile {
    std::string name;
    std::string description;
    std::uint32_t sinks = 0;
    std::uint32_t sources = 0;
    std::uint32_t priority = 0;
    bool available = false;

    bool operator==(const CardProfile&) const = default;
};

struct CardPort {
    enum class Availability { unknown, no, yes };

    std::string name;
    std::string description;
    bool isOutput = false;
    Availability availability = Availability::unknown;
    std::uint32_t priority = 0;
    bool isDisplay = false; // an HDMI or DisplayPort connector
    std::vector<std::string> profiles; // the profiles that contain it

    bool operator==(const CardPort&) const = default;
};

struct CardRecord {
    std::uint32_t index = 0;
    std::string name;
    std::map<std::string, std::string> properties;
    std::vector<CardPort> ports;
    std::vector<CardProfile> profiles;
    std::string activeProfile;

    const CardProfile* profile(std::string_view name) const;
    const CardPort* port(std::string_view name) const;
    bool operator==(const CardRecord&) const = default;
};

// Copies what the device layer needs out of libpulse's record, texts repaired to UTF-8.
CardRecord cardRecord(const pa_card_info& info);

// A profile that never plays through the card's ports as a user picks them.
bool isOffOrProAudio(std::string_view profile);

// The parts of an ALSA card profile's name: "output:hdmi-stereo+input:analog-stereo"
// plays the mapping "hdmi-stereo" and records from "analog-stereo". Empty when
// the name has no such part (UCM's "HiFi", "off").
std::string outputMappingOf(std::string_view profile);
std::string inputMappingOf(std::string_view profile);

// Which of `profiles` (best first) to set to play one of them: the first that
// keeps the card's current input (the same input mapping, or as the active
// profile records or not where names have no mappings), else the best.
// Empty when there are none.
std::string profileKeepingInput(const CardRecord& card, const std::vector<std::string>& profiles);
// The same to record from one of them, keeping the card's current output.
std::string profileKeepingOutput(const CardRecord& card, const std::vector<std::string>& profiles);

} // namespace quillmere
