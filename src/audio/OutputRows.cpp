/*
 * The list of outputs is built in three steps, all on local data. First each card's choices
 * (ports, or mappings in their place) become rows, provided the card offers at least two, and each
 * row is matched with the sink that carries it. Then the sinks are walked in index order to fix
 * where card rows and stand-alone sinks go. Last, the stand-alone sinks pass through outputDevices
 * together and everything is joined in that order. The lookups at the end search the finished
 * list.
 */
#include "audio/OutputRows.h"

#include "core/DeviceIdentity.h"

#include <algorithm>
#include <set>
#include <variant>

namespace quillmere {

namespace {

// Row ids of card outputs stay clear of sink indices, which count up from 0.
constexpr std::uint32_t cardOutputIDs = 0x80000000u;
// Marks a choice that stands for a mapping; carries and playsNow tell it from a port by this
// prefix.
constexpr const char* mappingPrefix = "output:";

// One thing a card can play on, before anything is dropped for being unplugged or having no usable
// profile. `profiles` is unfiltered and in the card's order.
struct Choice {
    std::string name; // the port's, or "output:<mapping>"
    std::string description;
    CardPort::Availability availability = CardPort::Availability::unknown;
    bool isDisplay = false;
    std::vector<std::string> profiles;
};

std::string property(const std::map<std::string, std::string>& properties, const char* key)
{
    const auto found = properties.find(key);
    return found == properties.end() ? std::string() : found->second;
}

bool isBluetooth(const CardRecord& card)
{
    const auto api = property(card.properties, "device.api");
    return property(card.properties, "device.bus") == "bluetooth" || api == "bluez" || api == "bluez5";
}

// "Digital Stereo (HDMI 2) Output" names the mapping "Digital Stereo (HDMI 2)".
std::string mappingDescription(const CardRecord& card, const std::string& mapping)
{
    // The output-only profile is preferred; failing that, the first profile with this mapping
    // serves, perhaps one combined with an input. "Digital Stereo (HDMI 2) Output + Analog Stereo
    // Input" is cut at " + ", then loses " Output". Without a description the mapping itself is
    // shown.
    const CardProfile* profile = card.profile(mappingPrefix + mapping);
    if (!profile) {
        const auto found = std::find_if(card.profiles.begin(), card.profiles.end(),
                                        [&](const CardProfile& each) { return outputMappingOf(each.name) == mapping; });
        profile = found == card.profiles.end() ? nullptr : &*found;
    }
    if (!profile || profile->description.empty())
        return mapping;
    auto description = profile->description.substr(0, profile->description.find(" + "));
    constexpr std::string_view suffix = " Output";
    if (description.size() > suffix.size() && description.ends_with(suffix))
        description.resize(description.size() - suffix.size());
    return description;
}

// What the card offers to play on: its output ports, else its profiles' outputs.
std::vector<Choice> choicesOf(const CardRecord& card)
{
    std::vector<Choice> choices;
    // No choices means no card rows, so a Bluetooth sink is listed as a row of its own.
    if (isBluetooth(card))
        return choices;
    for (const auto& port : card.ports) {
        if (port.isOutput)
            choices.push_back({port.name, port.description, port.availability, port.isDisplay, port.profiles});
    }
    // Unplugged ports count here too, so a card with output ports never falls back to mappings.
    if (!choices.empty())
        return choices;
    for (const auto& profile : card.profiles) {
        const auto mapping = outputMappingOf(profile.name);
        if (mapping.empty() || isOffOrProAudio(profile.name))
            continue;
        const auto name = mappingPrefix + mapping;
        // Profiles that share a mapping, such as one with and one without an input, are gathered
        // in one choice.
        auto known =
            std::find_if(choices.begin(), choices.end(), [&](const Choice& each) { return each.name == name; });
        if (known == choices.end()) {
            const auto description = mappingDescription(card, mapping);
            const auto lower = [](std::string text) {
                std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
                return text;
            };
            const auto shown = lower(description + " " + mapping);
            const bool isDisplay =
                shown.find("hdmi") != std::string::npos || shown.find("displayport") != std::string::npos;
            // insert may move the vector's elements, so `known` has to be taken anew from its
            // result before it is used below.
            known = choices.insert(choices.end(), {name, description, CardPort::Availability::unknown, isDisplay, {}});
        }
        known->profiles.push_back(profile.name);
    }
    return choices;
}

// The card's available profiles among `profiles`, best first.
std::vector<std::string> playableProfiles(const CardRecord& card, const std::vector<std::string>& profiles)
{
    std::vector<const CardProfile*> playable;
    for (const auto& name : profiles) {
        const auto* profile = card.profile(name);
        if (profile && profile->available && !isOffOrProAudio(profile->name) && profile->sinks > 0)
            playable.push_back(profile);
    }
    // Stable, so profiles of equal priority keep the order in which the choice lists them.
    std::stable_sort(playable.begin(), playable.end(),
                     [](const CardProfile* a, const CardProfile* b) { return a->priority > b->priority; });
    std::vector<std::string> names;
    for (const auto* profile : playable)
        names.push_back(profile->name);
    return names;
}

DeviceTransport transportOf(const CardRecord& card, const Choice& choice)
{
    if (choice.isDisplay)
        return DeviceTransport::display;
    if (property(card.properties, "device.bus") == "usb")
        return DeviceTransport::usb;
    return DeviceTransport::builtIn;
}

// Whether the sink contains the choice, active or not. The mapping choice
// "output:hdmi-stereo-extra1" is compared without its prefix to the sink's "device.profile.name";
// a port is looked up among all the sink's ports.
bool carries(const SinkFacts& sink, const Choice& choice)
{
    if (choice.name.starts_with(mappingPrefix))
        return property(sink.properties, "device.profile.name")
            == choice.name.substr(std::string_view(mappingPrefix).size());
    return std::find(sink.ports.begin(), sink.ports.end(), choice.name) != sink.ports.end();
}

// Only meaningful for a sink that carries the choice: for a mapping it answers true without
// looking at the sink.
bool playsNow(const SinkFacts& sink, const Choice& choice)
{
    return choice.name.starts_with(mappingPrefix) || sink.activePort == choice.name;
}

// Two cards of one identity (two identical cards without serials) keep apart by their names.
std::map<std::uint32_t, std::string> cardIdentities(const std::map<std::uint32_t, CardRecord>& cards)
{
    std::map<std::uint32_t, std::string> identities;
    std::map<std::string, int> uses;
    for (const auto& [index, card] : cards) {
        auto identity = DeviceIdentity::fromProperties(card.properties);
        if (identity.empty())
            identity = "card:" + card.name;
        // Counted before the string is moved away on the next line. Renaming waits for a second
        // loop, since only then are the counts complete and both cards of a pair get their own
        // names.
        ++uses[identity];
        identities.emplace(index, std::move(identity));
    }
    for (auto& [index, identity] : identities) {
        if (uses[identity] > 1)
            identity = "card:" + cards.at(index).name;
    }
    return identities;
}

} // namespace

std::string cardOutputUID(const std::string& cardIdentity, const std::string& port)
{
    return cardIdentity + "/" + port;
}

std::vector<OutputRow> outputRows(const std::map<std::uint32_t, SinkFacts>& sinks,
                                  const std::map<std::uint32_t, CardRecord>& cards)
{
    const auto identities = cardIdentities(cards);
    // Each card's rows, and the sinks that carry one of them.
    std::map<std::uint32_t, std::vector<OutputRow>> cardRows;
    std::set<std::uint32_t> carryingSinks;
    for (const auto& [index, card] : cards) {
        const auto choices = choicesOf(card);
        // Counted before unplugged choices are dropped: a card with two ports, one unplugged,
        // still gives a card row, so the other port's uid doesn't change with the plug.
        if (choices.size() < 2)
            continue;
        auto& rows = cardRows[index];
        const auto& cardName = property(card.properties, "device.description");
        std::uint32_t ordinal = 0;
        for (const auto& choice : choices) {
            // Raised before the skip below, so a choice keeps its id when another one is
            // unplugged. Card 3's second choice gets 0x80000000 | 0x3000 | 2 = 0x80003002.
            ++ordinal;
            auto profiles = playableProfiles(card, choice.profiles);
            if (choice.availability == CardPort::Availability::no || profiles.empty())
                continue;
            OutputRow row;
            row.card = index;
            row.port = choice.name;
            row.profiles = std::move(profiles);
            auto& device = row.device;
            device.id = cardOutputIDs | ((index & 0xffffu) << 12) | (ordinal & 0xfffu);
            device.uid = cardOutputUID(identities.at(index), choice.name);
            device.name = cardName.empty() ? choice.description : choice.description + " \u2013 " + cardName;
            device.transport = transportOf(card, choice);
            device.identity = device.uid;
            if (device.transport == DeviceTransport::usb)
                device.canFollowUSBPortChanges = true;
            for (const auto& [sinkIndex, sink] : sinks) {
                if (sink.card != index || !carries(sink, choice))
                    continue;
                // The first carrying sink is taken, and a later one replaces it only if it plays
                // the choice now. So isActive, once true, stays true.
                if (!row.sink || playsNow(sink, choice)) {
                    row.sink = sinkIndex;
                    row.isActive = playsNow(sink, choice);
                }
            }
            if (row.sink) {
                carryingSinks.insert(*row.sink);
                // The sink's name is the uid it would have as a row of its own. Only the active
                // choice gets it, since one sink can carry several ports and the name would
                // otherwise stand in several rows.
                if (row.isActive)
                    device.formerUIDs.push_back(sinks.at(*row.sink).name);
            }
            rows.push_back(std::move(row));
        }
    }

    // The order: each sink of its own, or a card's rows where its first carrying sink stands.
    std::vector<SinkFacts> ownSinks;
    // The pointers lead into the caller's map, not into ownSinks, whose elements move as it grows.
    std::vector<std::variant<std::uint32_t, const SinkFacts*>> order; // a card, or a sink of its own
    std::set<std::uint32_t> placedCards;
    for (const auto& [index, sink] : sinks) {
        if (sink.card && cardRows.contains(*sink.card) && carryingSinks.contains(index)) {
            // The insertion succeeds only for a card's first carrying sink: with sinks 4 and 7,
            // its rows stand where 4 is.
            if (placedCards.insert(*sink.card).second)
                order.emplace_back(*sink.card);
            continue;
        }
        auto& withCard = ownSinks.emplace_back(sink);
        // The copy also gets the card's properties, so that transport and identity can be told
        // from them; emplace leaves the sink's own values in place.
        if (sink.card)
            if (const auto card = cards.find(*sink.card); card != cards.end())
                for (const auto& [key, value] : card->second.properties)
                    withCard.properties.emplace(key, value);
        order.emplace_back(&sink);
    }
    for (const auto& [index, placed] : cardRows) {
        if (!placedCards.contains(index))
            order.emplace_back(index);
    }

    std::map<std::uint32_t, AudioDevice> ownDevices;
    // Passed in one call so that identical USB devices are noticed. Some sinks may be left out,
    // hence the lookup by id instead of position.
    for (auto& device : outputDevices(ownSinks))
        ownDevices.emplace(device.id, std::move(device));
    std::vector<OutputRow> rows;
    for (const auto& slot : order) {
        if (const auto* card = std::get_if<std::uint32_t>(&slot)) {
            auto& placed = cardRows.at(*card);
            // The rows are moved out, which works because each card is in `order` just once.
            std::move(placed.begin(), placed.end(), std::back_inserter(rows));
            continue;
        }
        const auto device = ownDevices.find(std::get<const SinkFacts*>(slot)->index);
        if (device == ownDevices.end())
            continue;
        OutputRow row;
        row.sink = device->first;
        row.isActive = true;
        row.device = std::move(device->second);
        rows.push_back(std::move(row));
    }
    return rows;
}

// isActive is needed as well as the sink, because rows for inactive ports name the same sink. The
// pointer leads into `rows` and lasts only while that vector is unchanged.
const OutputRow* rowPlayedBy(const std::vector<OutputRow>& rows, std::uint32_t sink)
{
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const OutputRow& row) { return row.sink == sink && row.isActive; });
    return found == rows.end() ? nullptr : &*found;
}

// Compares current uids only; formerUIDs are not searched.
const OutputRow* rowWithUID(const std::vector<OutputRow>& rows, const std::string& uid)
{
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const OutputRow& row) { return row.device.uid == uid; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace quillmere
