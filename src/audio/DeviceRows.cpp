/*
 * Builds the list of devices for one direction from the server's nodes and cards. A card with at
 * least two choices, be they ports or profile mappings, gets a row for each usable one, even when
 * no node carries it yet; other nodes become rows of their own through outputDevices or
 * inputDevices. Side holds what differs between output and input, so one path serves both. The
 * rows are then ordered by node index, with a card's rows kept together. The functions at the end
 * look rows up and pick profiles that leave playing sinks in place.
 */
#include "audio/DeviceRows.h"

#include "core/DeviceIdentity.h"

#include <algorithm>
#include <set>
#include <variant>

namespace quillmere {

namespace {

// Row ids of cards' rows stay clear of node indices, which count up from 0,
// and an input's of an output's.
constexpr std::uint32_t cardOutputIDs = 0x80000000u;
// Card index and ordinal fill the low 28 bits, so output ids end at 0x8fffffff, well below the
// first input id.
constexpr std::uint32_t cardInputIDs = 0xc0000000u;

// One thing a user could pick on a card. The prefix in the name tells a mapping from a port, and
// carries and carriesNow depend on it.
struct Choice {
    std::string name; // the port's, or "<direction>:<mapping>"
    std::string description;
    CardPort::Availability availability = CardPort::Availability::unknown;
    bool isDisplay = false;
    std::vector<std::string> profiles;
};

// What differs between the directions.
struct Side {
    Direction direction;
    std::string_view mappingPrefix; // "output:" or "input:"
    std::string_view descriptionSuffix; // " Output" or " Input"
    std::uint32_t rowIDs;

    std::string mappingOf(std::string_view profile) const
    {
        return direction == Direction::output ? outputMappingOf(profile) : inputMappingOf(profile);
    }
    bool takes(const CardPort& port) const { return port.isOutput == (direction == Direction::output); }
    std::uint32_t nodesOf(const CardProfile& profile) const
    {
        return direction == Direction::output ? profile.sinks : profile.sources;
    }
};

Side sideOf(Direction direction)
{
    if (direction == Direction::output)
        return {direction, "output:", " Output", cardOutputIDs};
    return {direction, "input:", " Input", cardInputIDs};
}

// A missing key reads as empty text, so callers can compare the result directly.
std::string property(const std::map<std::string, std::string>& properties, const char* key)
{
    const auto found = properties.find(key);
    return found == properties.end() ? std::string() : found->second;
}

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isBluetooth(const CardRecord& card)
{
    const auto api = property(card.properties, "device.api");
    return property(card.properties, "device.bus") == "bluetooth" || api == "bluez" || api == "bluez5";
}

// "Digital Stereo (HDMI 2) Output" names the mapping "Digital Stereo (HDMI 2)";
// "Digital Stereo (HDMI) Output + Analog Stereo Input" names the input mapping "Analog Stereo".
std::string mappingDescription(const Side& side, const CardRecord& card, const std::string& mapping)
{
    // The profile with this mapping alone is tried first, since its description has no second part
    // to cut away. Otherwise the first profile that contains the mapping serves.
    const std::string ownName = std::string(side.mappingPrefix) + mapping;
    const CardProfile* profile = card.profile(ownName);
    if (!profile) {
        const auto found = std::find_if(card.profiles.begin(), card.profiles.end(),
                                        [&](const CardProfile& each) { return side.mappingOf(each.name) == mapping; });
        profile = found == card.profiles.end() ? nullptr : &*found;
    }
    // The bare mapping name is still a usable label when no description exists.
    if (!profile || profile->description.empty())
        return mapping;
    auto description = profile->description;
    if (const auto joint = description.find(" + "); joint != std::string::npos) {
        // The output's part comes first, as the profile's name has it.
        const bool outputFirst = profile->name.starts_with("output:");
        // For an input wanted from an "output:…+input:…" profile the two sides differ, so the text
        // after the joint is taken; the joint is three characters long. A profile that starts with
        // "input:" makes them equal, and the first part is taken.
        const bool wantFirst = (side.direction == Direction::output) == outputFirst;
        description = wantFirst ? description.substr(0, joint) : description.substr(joint + 3);
    }
    // The size check keeps a description that is nothing but the suffix from becoming empty.
    if (description.size() > side.descriptionSuffix.size() && description.ends_with(side.descriptionSuffix))
        description.resize(description.size() - side.descriptionSuffix.size());
    return description;
}

// What the card offers in this direction: its ports, else its profiles' mappings.
std::vector<Choice> choicesOf(const Side& side, const CardRecord& card)
{
    std::vector<Choice> choices;
    // No choices means fewer than two, so deviceRows makes no card rows here and a Bluetooth
    // card's nodes are listed on their own.
    if (isBluetooth(card))
        return choices;
    for (const auto& port : card.ports) {
        if (side.takes(port))
            choices.push_back({port.name, port.description, port.availability, port.isDisplay, port.profiles});
    }
    // Ports win over mappings: a single port in this direction is enough to leave the profiles
    // unread.
    if (!choices.empty())
        return choices;
    for (const auto& profile : card.profiles) {
        const auto mapping = side.mappingOf(profile.name);
        if (mapping.empty() || isOffOrProAudio(profile.name))
            continue;
        const auto name = std::string(side.mappingPrefix) + mapping;
        // Profiles that share a mapping join one choice: "output:hdmi-stereo" and
        // "output:hdmi-stereo+input:analog-stereo" give one entry with two profiles.
        auto known =
            std::find_if(choices.begin(), choices.end(), [&](const Choice& each) { return each.name == name; });
        if (known == choices.end()) {
            const auto description = mappingDescription(side, card, mapping);
            const auto shown = lowercase(description + " " + mapping);
            const bool isDisplay =
                shown.find("hdmi") != std::string::npos || shown.find("displayport") != std::string::npos;
            // The insertion may move the vector's elements, so the iterator is taken anew from its
            // result before the profile is added.
            known = choices.insert(choices.end(), {name, description, CardPort::Availability::unknown, isDisplay, {}});
        }
        known->profiles.push_back(profile.name);
    }
    return choices;
}

// The card's available profiles among `profiles`, best first.
std::vector<std::string> usableProfiles(const Side& side, const CardRecord& card,
                                        const std::vector<std::string>& profiles)
{
    std::vector<const CardProfile*> usable;
    for (const auto& name : profiles) {
        const auto* profile = card.profile(name);
        // A profile has to exist on the card, be available and bring at least one node in this
        // direction; otherwise setting it couldn't make the choice play or record.
        if (profile && profile->available && !isOffOrProAudio(profile->name) && side.nodesOf(*profile) > 0)
            usable.push_back(profile);
    }
    // Stable, so profiles of equal priority keep the order in which the choice listed them. Later
    // choices among profiles take the first match and rely on best first.
    std::stable_sort(usable.begin(), usable.end(),
                     [](const CardProfile* a, const CardProfile* b) { return a->priority > b->priority; });
    std::vector<std::string> names;
    for (const auto* profile : usable)
        names.push_back(profile->name);
    return names;
}

DeviceTransport transportOf(const CardRecord& card, const Choice& choice)
{
    // Tested before the bus, so a display connector on a USB card counts as a display.
    if (choice.isDisplay)
        return DeviceTransport::display;
    if (property(card.properties, "device.bus") == "usb")
        return DeviceTransport::usb;
    return DeviceTransport::builtIn;
}

// Whether the node could serve this choice, not whether it does now: a sink with speaker and
// headphone ports carries both.
bool carries(const Side& side, const NodeFacts& node, const Choice& choice)
{
    if (choice.name.starts_with(side.mappingPrefix))
        return property(node.properties, "device.profile.name") == choice.name.substr(side.mappingPrefix.size());
    return std::find(node.ports.begin(), node.ports.end(), choice.name) != node.ports.end();
}

// Ask this after carries has said yes: for a mapping it is true whatever the node. For a port, the
// node must have it active.
bool carriesNow(const Side& side, const NodeFacts& node, const Choice& choice)
{
    return choice.name.starts_with(side.mappingPrefix) || node.activePort == choice.name;
}

// Two cards of one identity (two identical cards without serials) keep apart by their names.
std::map<std::uint32_t, std::string> cardIdentities(const std::map<std::uint32_t, CardRecord>& cards)
{
    // Two passes are needed, as a shared identity shows only once all cards are counted. Then
    // every card that shares it is renamed, not just the later ones, so neither keeps the
    // ambiguous identity.
    std::map<std::uint32_t, std::string> identities;
    std::map<std::string, int> uses;
    for (const auto& [index, card] : cards) {
        auto identity = DeviceIdentity::fromProperties(card.properties);
        if (identity.empty())
            identity = "card:" + card.name;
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

std::string cardRowUID(const std::string& cardIdentity, const std::string& port)
{
    return cardIdentity + "/" + port;
}

// Works in three steps: rows for cards with several choices, then the order of all rows, then the
// remaining nodes turned into devices and put in their places.
std::vector<DeviceRow> deviceRows(Direction direction, const std::map<std::uint32_t, NodeFacts>& allNodes,
                                  const std::map<std::uint32_t, CardRecord>& cards)
{
    const auto side = sideOf(direction);
    // A sink's monitor carries none of its card's inputs, nor is one itself.
    const std::map<std::uint32_t, NodeFacts>* listedNodes = &allNodes;
    // Declared outside the branch because listedNodes may point to it until the end. The copy is
    // made only when an input list really contains a monitor.
    std::map<std::uint32_t, NodeFacts> withoutMonitors;
    if (direction == Direction::input
        && std::any_of(allNodes.begin(), allNodes.end(), [](const auto& each) { return isSinkMonitor(each.second); })) {
        for (const auto& [index, node] : allNodes)
            if (!isSinkMonitor(node))
                withoutMonitors.emplace(index, node);
        listedNodes = &withoutMonitors;
    }
    const auto& nodes = *listedNodes;

    const auto identities = cardIdentities(cards);
    // Each card's rows, and the nodes that carry one of them.
    std::map<std::uint32_t, std::vector<DeviceRow>> cardRows;
    std::set<std::uint32_t> carryingNodes;
    for (const auto& [index, card] : cards) {
        const auto choices = choicesOf(side, card);
        // With a single choice there is nothing to pick between, so the card's node stands for
        // itself below.
        if (choices.size() < 2)
            continue;
        auto& rows = cardRows[index];
        const auto& cardName = property(card.properties, "device.description");
        std::uint32_t ordinal = 0;
        for (const auto& choice : choices) {
            // Counted before unusable choices are skipped, so a row keeps its id when another port
            // of the card is unplugged.
            ++ordinal;
            auto profiles = usableProfiles(side, card, choice.profiles);
            if (choice.availability == CardPort::Availability::no || profiles.empty())
                continue;
            DeviceRow row;
            row.card = index;
            row.port = choice.name;
            row.profiles = std::move(profiles);
            auto& device = row.device;
            // Card 3's second choice gets 0x80003002 as an output and 0xc0003002 as an input.
            device.id = side.rowIDs | ((index & 0xffffu) << 12) | (ordinal & 0xfffu);
            device.uid = cardRowUID(identities.at(index), choice.name);
            device.name = cardName.empty() ? choice.description : choice.description + " \u2013 " + cardName;
            device.transport = transportOf(card, choice);
            device.identity = device.uid;
            if (device.transport == DeviceTransport::usb)
                device.canFollowUSBPortChanges = true;
            for (const auto& [nodeIndex, node] : nodes) {
                if (node.card != index || !carries(side, node, choice))
                    continue;
                // The first node that could carry the choice is held until one that carries it now
                // replaces it. Without such a node the row is inactive but still knows where to
                // switch the port.
                if (!row.node || carriesNow(side, node, choice)) {
                    row.node = nodeIndex;
                    row.isActive = carriesNow(side, node, choice);
                }
            }
            if (row.node) {
                // Entered even when the row is inactive, so the node doesn't also appear as a row
                // of its own.
                carryingNodes.insert(*row.node);
                // The name of the node goes in as a former UID only for the active row; siblings
                // on the same node would otherwise all claim it.
                if (row.isActive)
                    device.formerUIDs.push_back(nodes.at(*row.node).name);
            }
            rows.push_back(std::move(row));
        }
    }

    // The order: each node of its own, or a card's rows where its first carrying node stands.
    std::vector<NodeFacts> ownNodes;
    std::vector<std::variant<std::uint32_t, const NodeFacts*>> order; // a card, or a node of its own
    std::set<std::uint32_t> placedCards;
    for (const auto& [index, node] : nodes) {
        if (node.card && cardRows.contains(*node.card) && carryingNodes.contains(index)) {
            // Several nodes may carry one card's rows; only the first puts the card into the
            // order, so its rows are moved out just once.
            if (placedCards.insert(*node.card).second)
                order.emplace_back(*node.card);
            continue;
        }
        // A copy, to be filled up with the card's properties. emplace leaves existing keys alone,
        // so the node's own values win.
        auto& withCard = ownNodes.emplace_back(node);
        if (node.card)
            if (const auto card = cards.find(*node.card); card != cards.end())
                for (const auto& [key, value] : card->second.properties)
                    withCard.properties.emplace(key, value);
        // Points into the node map, whose elements stay put, and not into ownNodes, which may move
        // its elements as it grows.
        order.emplace_back(&node);
    }
    // Cards whose rows have no node yet come last, in index order.
    for (const auto& [index, placed] : cardRows) {
        if (!placedCards.contains(index))
            order.emplace_back(index);
    }

    std::map<std::uint32_t, AudioDevice> ownDevices;
    for (auto& device : direction == Direction::output ? outputDevices(ownNodes) : inputDevices(ownNodes))
        ownDevices.emplace(device.id, std::move(device));
    std::vector<DeviceRow> rows;
    for (const auto& slot : order) {
        if (const auto* card = std::get_if<std::uint32_t>(&slot)) {
            auto& placed = cardRows.at(*card);
            std::move(placed.begin(), placed.end(), std::back_inserter(rows));
            continue;
        }
        const auto device = ownDevices.find(std::get<const NodeFacts*>(slot)->index);
        // A node for which the device list returned nothing gets no row.
        if (device == ownDevices.end())
            continue;
        DeviceRow row;
        row.node = device->first;
        row.isActive = true;
        row.device = std::move(device->second);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool profileKeeps(Direction direction, const CardRecord& card, const NodeFacts& node, std::string_view profile)
{
    // A known active port decides by itself: the profile must contain it. Otherwise the mappings
    // are compared, so a sink whose "device.profile.name" is "analog-stereo" is kept by
    // "output:analog-stereo+input:analog-stereo".
    if (const auto* port = node.activePort.empty() ? nullptr : card.port(node.activePort))
        return std::find(port->profiles.begin(), port->profiles.end(), profile) != port->profiles.end();
    const auto mapping = sideOf(direction).mappingOf(profile);
    return !mapping.empty() && mapping == property(node.properties, "device.profile.name");
}

std::string profileKeepingPlayingOutputs(const CardRecord& card, const std::vector<std::string>& profiles,
                                         const std::vector<const SinkFacts*>& playing)
{
    const auto keepsAll = [&](const std::string& profile) {
        return std::all_of(playing.begin(), playing.end(), [&](const SinkFacts* sink) {
            return profileKeeps(Direction::output, card, *sink, profile);
        });
    };
    // The usual choice stands if no playing sink would lose its place; with nothing playing it
    // always does. Otherwise the first profile that keeps all of them is taken, and an empty
    // result means that none does.
    if (auto preferred = profileKeepingOutput(card, profiles); !preferred.empty() && keepsAll(preferred))
        return preferred;
    const auto kept = std::find_if(profiles.begin(), profiles.end(), keepsAll);
    return kept == profiles.end() ? std::string() : *kept;
}

// Rows that share the node but aren't active are passed over, so the result is the port in use.
// The pointer is good until the rows change.
const DeviceRow* rowCarriedBy(const std::vector<DeviceRow>& rows, std::uint32_t node)
{
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const DeviceRow& row) { return row.node == node && row.isActive; });
    return found == rows.end() ? nullptr : &*found;
}

const DeviceRow* rowWithUID(const std::vector<DeviceRow>& rows, const std::string& uid)
{
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const DeviceRow& row) { return row.device.uid == uid; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace quillmere
