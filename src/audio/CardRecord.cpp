/*
 * Copies libpulse's card info into a CardRecord that owns its text, and answers questions about
 * profile names. The lookups search that copy by name. The mapping helpers cut a name at its plus
 * signs, and the profile choice at the end builds on both: it compares a candidate's other
 * direction with the active profile's. No state is kept between calls.
 */
#include "audio/CardRecord.h"

#include "core/UTF8Text.h"

#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <cctype>

namespace quillmere {

namespace {

// A null string becomes an empty one, so the copying below needs no null checks on texts.
std::string text(const char* value)
{
    return value ? utf8::repaired(value) : std::string();
}

std::string lowercase(std::string text)
{
    // tolower is undefined for negative values, and bytes of UTF-8 text can be negative as plain
    // char, hence the unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool namesDisplay(const std::string& text)
{
    const auto lower = lowercase(text);
    return lower.find("hdmi") != std::string::npos || lower.find("displayport") != std::string::npos;
}

CardPort::Availability availability(int available)
{
    switch (available) {
    case PA_PORT_AVAILABLE_NO:
        return CardPort::Availability::no;
    case PA_PORT_AVAILABLE_YES:
        return CardPort::Availability::yes;
    default:
        return CardPort::Availability::unknown;
    }
}

// The named part ("output:" or "input:") of a profile name whose parts are joined by "+".
std::string mappingOf(std::string_view profile, std::string_view part)
{
    // For "output:hdmi-stereo+input:analog-stereo" and "input:", the first piece ends at 18 and
    // doesn't match; the second starts at 19 and yields "analog-stereo". The last piece has no
    // plus, so its end is clamped to the size, and the next start lies past it and ends the loop.
    std::size_t start = 0;
    while (start <= profile.size()) {
        const auto end = std::min(profile.find('+', start), profile.size());
        const auto piece = profile.substr(start, end - start);
        if (piece.starts_with(part))
            return std::string(piece.substr(part.size()));
        start = end + 1;
    }
    return {};
}

} // namespace

// The result points into this record's vector: it holds while the record lives and its profiles
// stay unchanged. Null when no profile has the name.
const CardProfile* CardRecord::profile(std::string_view name) const
{
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const CardProfile& profile) { return profile.name == name; });
    return found == profiles.end() ? nullptr : &*found;
}

const CardPort* CardRecord::port(std::string_view name) const
{
    const auto found =
        std::find_if(ports.begin(), ports.end(), [&](const CardPort& port) { return port.name == name; });
    return found == ports.end() ? nullptr : &*found;
}

CardRecord cardRecord(const pa_card_info& info)
{
    CardRecord card;
    card.index = info.index;
    card.name = text(info.name);
    // The iteration state must start as null; libpulse advances it and returns a null key at the
    // end.
    void* iteration = nullptr;
    while (const char* key = pa_proplist_iterate(info.proplist, &iteration))
        card.properties[text(key)] = text(pa_proplist_gets(info.proplist, key));
    for (std::uint32_t index = 0; index < info.n_profiles && info.profiles2; ++index) {
        const auto* profile = info.profiles2[index];
        if (!profile)
            break;
        card.profiles.push_back({text(profile->name), text(profile->description), profile->n_sinks, profile->n_sources,
                                 profile->priority, profile->available != 0});
    }
    // Without an active profile the name stays empty, which profileKeeping treats as recording or
    // playing nothing.
    if (info.active_profile2)
        card.activeProfile = text(info.active_profile2->name);
    for (std::uint32_t index = 0; index < info.n_ports && info.ports; ++index) {
        const auto* port = info.ports[index];
        if (!port)
            break;
        CardPort record;
        record.name = text(port->name);
        record.description = text(port->description);
        record.isOutput = port->direction == PA_DIRECTION_OUTPUT;
        record.availability = availability(port->available);
        record.priority = port->priority;
        // The port type alone isn't relied on: a port of another type still counts when its name
        // or description mentions the connector.
        record.isDisplay =
            port->type == PA_DEVICE_PORT_TYPE_HDMI || namesDisplay(record.name) || namesDisplay(record.description);
        for (std::uint32_t each = 0; each < port->n_profiles && port->profiles2; ++each) {
            if (!port->profiles2[each])
                break;
            record.profiles.push_back(text(port->profiles2[each]->name));
        }
        card.ports.push_back(std::move(record));
    }
    return card;
}

bool isOffOrProAudio(std::string_view profile)
{
    return profile == "off" || profile == "pro-audio";
}

std::string outputMappingOf(std::string_view profile)
{
    return mappingOf(profile, "output:");
}

std::string inputMappingOf(std::string_view profile)
{
    return mappingOf(profile, "input:");
}

namespace {

// The first of `profiles` whose other direction is the active profile's: the
// same mapping, or where names have no mappings, whether it has nodes.
std::string profileKeeping(const CardRecord& card, const std::vector<std::string>& profiles,
                           std::string (*mappingOf)(std::string_view), std::uint32_t CardProfile::*nodes)
{
    // The last line takes the front, which an empty list doesn't have.
    if (profiles.empty())
        return {};
    const auto kept = mappingOf(card.activeProfile);
    const auto* active = card.profile(card.activeProfile);
    const bool has = active && active->*nodes > 0;
    for (const auto& name : profiles) {
        const auto* profile = card.profile(name);
        // With "output:a+input:b" active and the input to be kept, "output:c" has no input mapping
        // and is passed over for "output:c+input:b". If the active name has no such mapping, the
        // node counts decide: a candidate matches when both have some or both have none.
        const bool keeps = kept.empty() ? (profile && (profile->*nodes > 0) == has) : mappingOf(name) == kept;
        if (keeps)
            return name;
    }
    // No candidate keeps the other direction, so the best one wins and that direction changes.
    return profiles.front();
}

} // namespace

std::string profileKeepingInput(const CardRecord& card, const std::vector<std::string>& profiles)
{
    return profileKeeping(card, profiles, &inputMappingOf, &CardProfile::sources);
}

std::string profileKeepingOutput(const CardRecord& card, const std::vector<std::string>& profiles)
{
    return profileKeeping(card, profiles, &outputMappingOf, &CardProfile::sinks);
}

} // namespace quillmere
