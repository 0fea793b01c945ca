/*
 * Checks how the facts about sound cards, sinks and sources become the rows of the output and
 * input lists, and which card profile is picked when a row needs another one. Everything is built
 * from plain structs, so no sound server is involved. A test takes the laptop fixture, changes it,
 * and passes its nodes and cards to outputRows or inputRows; the rows are then looked up by uid or
 * by the index of the node that plays or records them. The last tests feed profiles to the
 * functions that try to keep the other direction, or the nodes in use, alive across a profile
 * change.
 */
#include "audio/DeviceRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quillmere;

namespace {

using Availability = CardPort::Availability;

// A laptop's codec as PulseAudio and PipeWire's ACP report it: one analog sink
// with speaker and headphone ports, and two HDMI outputs, each on profiles of its own.
struct LaptopCard {
    static constexpr std::uint32_t cardIndex = 3;
    // A profile's name joins its output and input mappings with "+". The tests on cards without
    // ports and on keeping the other direction depend on these parts, so the names can't be
    // changed freely.
    static constexpr const char* analog = "output:analog-stereo+input:analog-stereo";
    static constexpr const char* hdmi = "output:hdmi-stereo+input:analog-stereo";
    static constexpr const char* hdmi2 = "output:hdmi-stereo-extra1+input:analog-stereo";
    // Shares its output part with hdmi2 but has no input, which makes the two alternatives for the
    // same display.
    static constexpr const char* hdmi2Only = "output:hdmi-stereo-extra1";

    CardRecord card;
    std::map<std::uint32_t, SinkFacts> sinks;

    LaptopCard()
    {
        card.index = cardIndex;
        card.name = "alsa_card.pci-0000_00_1f.3";
        card.properties = {
            {"device.description", "Built-in Audio"}, {"device.bus", "pci"}, {"alsa.card_name", "HDA Intel PCH"}};
        // The numbers are the outputs, the inputs and the priority. Of the two profiles for the
        // second display, hdmi2 with 5865 therefore ranks before hdmi2Only with 5800.
        card.profiles = {{analog, "Analog Stereo Duplex", 1, 1, 6565, true},
                         {hdmi, "Digital Stereo (HDMI) Output + Analog Stereo Input", 1, 1, 5965, true},
                         {hdmi2, "Digital Stereo (HDMI 2) Output + Analog Stereo Input", 1, 1, 5865, true},
                         {hdmi2Only, "Digital Stereo (HDMI 2) Output", 1, 0, 5800, true},
                         {"pro-audio", "Pro Audio", 4, 1, 1, true},
                         {"off", "Off", 0, 0, 0, true}};
        card.activeProfile = analog;
        // Availability decides what is listed: the speakers are unknown and still count as
        // connected, while the headphones are a definite no and are left out. Each port ends with
        // the profiles it can be used on.
        card.ports = {
            {"analog-output-speaker", "Speakers", true, Availability::unknown, 10000, false, {analog}},
            {"analog-output-headphones", "Headphones", true, Availability::no, 9900, false, {analog}},
            {"hdmi-output-0", "HDMI / DisplayPort", true, Availability::yes, 5900, true, {hdmi}},
            {"hdmi-output-1", "HDMI / DisplayPort 2", true, Availability::yes, 5800, true, {hdmi2, hdmi2Only}},
            {"analog-input-mic", "Microphone", false, Availability::unknown, 8700, false, {analog, hdmi, hdmi2}},
        };
        SinkFacts sink;
        sink.index = 41;
        sink.name = "alsa_output.pci-0000_00_1f.3.analog-stereo";
        sink.description = "Built-in Audio Analog Stereo";
        sink.channels = 2;
        sink.isHardware = true;
        sink.card = cardIndex;
        // One sink serves both analog ports, and the active port tells which of them is heard.
        sink.ports = {"analog-output-speaker", "analog-output-headphones"};
        sink.activePort = "analog-output-speaker";
        // Names the mapping, the "analog-stereo" in "output:analog-stereo". It ties the sink to
        // its profile when there are no ports to go by.
        sink.properties = {{"device.profile.name", "analog-stereo"}};
        // The map holds a copy, so the sink has to be complete here; tests change it later through
        // sinks.at(41).
        sinks.emplace(sink.index, sink);
    }

    // Builds a new map from a copy of the card at each call, so changes to the card must be made
    // before calling it.
    std::map<std::uint32_t, CardRecord> cards() const { return {{card.index, card}}; }
    // Gives a reference into the fixture's own card, so assigning through it changes what cards()
    // returns next. The name must be one of the card's ports, because the search result is
    // dereferenced directly.
    CardPort& port(const std::string& name)
    {
        return *std::find_if(card.ports.begin(), card.ports.end(), [&](const CardPort& p) { return p.name == name; });
    }
};

// Makes a stereo node that belongs to no card until a test sets one. The name serves as the
// description too, and the sources further down are built with it as well.
SinkFacts nullSink(std::uint32_t index, std::string name, std::map<std::string, std::string> properties = {})
{
    SinkFacts sink;
    sink.index = index;
    sink.name = name;
    sink.description = name;
    sink.channels = 2;
    sink.properties = std::move(properties);
    return sink;
}

// Keeps the order of the rows, so comparing with a list checks the ranking as well as the content.
std::vector<std::string> uids(const std::vector<OutputRow>& rows)
{
    std::vector<std::string> uids;
    for (const auto& row : rows)
        uids.push_back(row.device.uid);
    return uids;
}

// Throws where the row is missing, so a test ends with the uid in its message instead of going on
// with a null pointer.
const OutputRow& row(const std::vector<OutputRow>& rows, const std::string& uid)
{
    const auto* found = rowWithUID(rows, uid);
    if (!found)
        throw std::runtime_error("no row " + uid);
    return *found;
}

// A port's uid is "alsa:", the card's ALSA name, a slash and the port's name. Neither the card's
// index nor the sink's name is part of it, so it stays the same when those change.
const std::string speakers = "alsa:HDA Intel PCH/analog-output-speaker";
const std::string headphones = "alsa:HDA Intel PCH/analog-output-headphones";
const std::string hdmi = "alsa:HDA Intel PCH/hdmi-output-0";
const std::string hdmi2 = "alsa:HDA Intel PCH/hdmi-output-1";

} // namespace

TEST(OutputRows, EachOutputPortOfACardIsARowWhetherOrNotItsProfileIsActive)
{
    LaptopCard laptop;
    const auto rows = outputRows(laptop.sinks, laptop.cards());

    // The unplugged headphones are not connected; the inputs are no outputs.
    EXPECT_EQ(uids(rows), (std::vector<std::string>{speakers, hdmi, hdmi2}));
    const auto& speakerRow = row(rows, speakers);
    // The port's description comes first, then an en dash and the card's description.
    EXPECT_EQ(speakerRow.device.name, "Speakers \u2013 Built-in Audio");
    EXPECT_EQ(speakerRow.device.transport, DeviceTransport::builtIn);
    EXPECT_EQ(speakerRow.node, 41u);
    EXPECT_TRUE(speakerRow.isActive);
    // The sink's name is the uid a sink has when it is a row of its own, as "virtual_out" is in a
    // later test.
    EXPECT_EQ(speakerRow.device.formerUIDs, std::vector<std::string>{"alsa_output.pci-0000_00_1f.3.analog-stereo"});

    const auto& displayRow = row(rows, hdmi2);
    EXPECT_EQ(displayRow.device.name, "HDMI / DisplayPort 2 \u2013 Built-in Audio");
    EXPECT_EQ(displayRow.device.transport, DeviceTransport::display);
    // The display's profile isn't active, so there is no sink for it yet; the row is offered all
    // the same.
    EXPECT_FALSE(displayRow.node);
    // Best first, never pro-audio.
    EXPECT_EQ(displayRow.profiles, (std::vector<std::string>{LaptopCard::hdmi2, LaptopCard::hdmi2Only}));

    // The analog sink plays the speakers; every row has an id of its own.
    ASSERT_NE(rowPlayedBy(rows, 41), nullptr);
    EXPECT_EQ(rowPlayedBy(rows, 41)->device.uid, speakers);
    std::vector<std::uint32_t> ids;
    for (const auto& each : rows)
        ids.push_back(each.device.id);
    // Once sorted, equal ids would be neighbours, so finding no equal pair means that all of them
    // differ.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // A row's id must not be the index of the sink behind it, since several rows can share that
    // sink.
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 41u), ids.end());
}

TEST(OutputRows, ConnectedMeansPlayableNowOrAfterAProfileChange)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(LaptopCard&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the headphones plugged in",
         [](LaptopCard& l) { l.port("analog-output-headphones").availability = Availability::yes; },
         {speakers, headphones, hdmi, hdmi2}},
        {"the display unplugged",
         [](LaptopCard& l) { l.port("hdmi-output-1").availability = Availability::no; },
         {speakers, hdmi}},
        {"its profiles unavailable",
         [](LaptopCard& l) {
             // Both profiles of the second display have "extra1" in their names and both must go,
             // as either one would keep the port playable. The port itself still reports that it
             // is plugged in.
             for (auto& profile : l.card.profiles)
                 if (profile.name.find("extra1") != std::string::npos)
                     profile.available = false;
         },
         {speakers, hdmi}},
        {"the card off: its rows stay",
         [](LaptopCard& l) {
             // A card that is off has no sinks, so the rows have to come from its ports and
             // available profiles alone.
             l.card.activeProfile = "off";
             l.sinks.clear();
         },
         {speakers, hdmi, hdmi2}},
    };
    for (const auto& each : cases) {
        // A fresh laptop for every case, so that one change doesn't carry over into the next.
        LaptopCard laptop;
        each.change(laptop);
        EXPECT_EQ(uids(outputRows(laptop.sinks, laptop.cards())), each.expected) << each.what;
    }
}

TEST(OutputRows, ThePortActiveOnASinkIsTheRowItPlays)
{
    LaptopCard laptop;
    // The jack must be plugged in first, as an unavailable port wouldn't have a row to be found.
    laptop.port("analog-output-headphones").availability = Availability::yes;
    laptop.sinks.at(41).activePort = "analog-output-headphones";
    const auto rows = outputRows(laptop.sinks, laptop.cards());

    EXPECT_EQ(rowPlayedBy(rows, 41)->device.uid, headphones);
    // The speakers are on the same sink, one port change away.
    EXPECT_EQ(row(rows, speakers).node, 41u);
    EXPECT_FALSE(row(rows, speakers).isActive);
    // The sink's name goes to the row of the active port alone. With the headphones active, the
    // speakers' row has no former uid, so two rows never claim the same one.
    EXPECT_TRUE(row(rows, speakers).device.formerUIDs.empty());
}

TEST(OutputRows, ACardWithoutPortsOffersTheOutputsOfItsProfiles)
{
    LaptopCard laptop;
    // The sink must lose its ports along with the card, or it would still name a port that the
    // card doesn't have.
    laptop.card.ports.clear();
    laptop.sinks.at(41).ports.clear();
    laptop.sinks.at(41).activePort.clear();
    const auto rows = outputRows(laptop.sinks, laptop.cards());

    // Without ports the output part of the profile names makes the rows. Both
    // "output:hdmi-stereo-extra1+input:analog-stereo" and "output:hdmi-stereo-extra1" give the
    // same part and so a single row; "pro-audio" and "off" give none.
    EXPECT_EQ(
        uids(rows),
        (std::vector<std::string>{"alsa:HDA Intel PCH/output:analog-stereo", "alsa:HDA Intel PCH/output:hdmi-stereo",
                                  "alsa:HDA Intel PCH/output:hdmi-stereo-extra1"}));
    const auto& display = row(rows, "alsa:HDA Intel PCH/output:hdmi-stereo-extra1");
    // The name is taken from the profile's description without the word "Output" and without the
    // input half after the plus sign.
    EXPECT_EQ(display.device.name, "Digital Stereo (HDMI 2) \u2013 Built-in Audio");
    EXPECT_EQ(display.device.transport, DeviceTransport::display);
    // With no active port to go by, the sink's mapping "analog-stereo" leads to the row.
    EXPECT_EQ(rowPlayedBy(rows, 41)->device.uid, "alsa:HDA Intel PCH/output:analog-stereo");
}

TEST(OutputRows, OtherSinksStayRowsOfTheirOwnInTheServersOrder)
{
    LaptopCard laptop;
    auto sinks = laptop.sinks;
    sinks.emplace(7, nullSink(7, "virtual_out"));
    sinks.emplace(50, nullSink(50, "usb_dac", {{"device.bus", "usb"}}));
    auto cards = laptop.cards();
    // A USB DAC with one port and a Bluetooth headset of two profiles: one row each.
    CardRecord dac;
    dac.index = 9;
    dac.name = "alsa_card.usb-dac";
    dac.properties = {{"device.bus", "usb"}};
    dac.profiles = {{"output:analog-stereo", "Analog Stereo Output", 1, 0, 6500, true}};
    dac.ports = {
        {"analog-output", "Analog Output", true, Availability::unknown, 9900, false, {"output:analog-stereo"}}};
    cards.emplace(dac.index, dac);
    // The sink was put in the map before its card existed, so the link is made here through the
    // stored copy.
    sinks.at(50).card = dac.index;
    CardRecord headset;
    headset.index = 10;
    headset.name = "bluez_card.00_11_22_33_44_55";
    headset.properties = {{"device.bus", "bluetooth"}, {"api.bluez5.address", "00:11:22:33:44:55"}};
    headset.profiles = {{"a2dp-sink", "High Fidelity Playback", 1, 0, 40, true},
                        {"headset-head-unit", "Headset Head Unit", 1, 1, 30, true}};
    // Two output ports on one card, yet the headset is expected as one row under its sink's name,
    // unlike the ports of the laptop's card.
    headset.ports = {
        {"headset-output", "Headset", true, Availability::yes, 0, false, {"a2dp-sink", "headset-head-unit"}},
        {"handsfree-output", "Handsfree", true, Availability::yes, 0, false, {"headset-head-unit"}}};
    cards.emplace(headset.index, headset);
    sinks.emplace(60, nullSink(60, "bluez_output.00_11_22_33_44_55.1"));
    sinks.at(60).card = headset.index;

    const auto rows = outputRows(sinks, cards);
    // The order follows the sinks' indexes: 7, 41, 50, 60. The laptop's rows stand together at the
    // place of sink 41, including the displays that have no sink.
    EXPECT_EQ(uids(rows),
              (std::vector<std::string>{"virtual_out", speakers, hdmi, hdmi2, "usb_dac",
                                        "bluez_output.00_11_22_33_44_55.1"}));
    EXPECT_EQ(row(rows, "usb_dac").device.transport, DeviceTransport::usb);
    // This sink has no properties of its own; the Bluetooth bus is stated on its card.
    EXPECT_EQ(row(rows, "bluez_output.00_11_22_33_44_55.1").device.transport, DeviceTransport::bluetooth);
    EXPECT_EQ(rowPlayedBy(rows, 7)->device.uid, "virtual_out");
}

TEST(OutputRows, TwoIdenticalCardsKeepTheirRowsApart)
{
    LaptopCard first;
    LaptopCard second;
    // Only the index and the card's name differ. The ALSA name is "HDA Intel PCH" on both, so uids
    // built from it would be the same for both cards.
    second.card.index = 4;
    second.card.name = "alsa_card.pci-0000_01_00.1";
    auto cards = first.cards();
    cards.emplace(second.card.index, second.card);
    const auto rows = outputRows({}, cards);
    auto all = uids(rows);
    std::sort(all.begin(), all.end());
    // Three connected outputs on each of the two cards; the unplugged headphones count on neither.
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // When the ALSA name is shared, the uid starts with "card:" and the card's own name, which is
    // unique. After sorting, the card at "0000_00" comes before the one at "0000_01".
    EXPECT_EQ(all.front(), "card:alsa_card.pci-0000_00_1f.3/analog-output-speaker");
}

TEST(OutputRows, AProfileChangeKeepsTheCardsInputWhereAProfileOffersIt)
{
    LaptopCard laptop;
    const auto rows = outputRows(laptop.sinks, laptop.cards());
    const auto& display = row(rows, hdmi2);
    struct Case {
        const char* activeProfile;
        const char* expected;
    };
    // The display offers hdmi2 and then hdmi2Only. From the analog duplex profile the first is
    // chosen, because it has the same "input:analog-stereo". From a profile without an input the
    // second wins in spite of its lower priority, so that a change of output doesn't open a
    // microphone.
    const Case cases[] = {
        {LaptopCard::analog, LaptopCard::hdmi2}, // records from the analog input
        {"output:hdmi-stereo", LaptopCard::hdmi2Only}, // records nothing
        {"off", LaptopCard::hdmi2Only},
    };
    for (const auto& each : cases) {
        laptop.card.activeProfile = each.activeProfile;
        EXPECT_EQ(profileKeepingInput(laptop.card, display.profiles), each.expected) << each.activeProfile;
    }
}

namespace {

// The laptop with a headset jack's microphone beside the internal one, its
// source, that source's monitor and two sources of no card.
struct LaptopWithHeadsetJack : LaptopCard {
    std::map<std::uint32_t, SourceFacts> sources;

    explicit LaptopWithHeadsetJack(Availability headsetJack)
    {
        // The base constructor has already filled the card, so this port comes after the internal
        // microphone. The rows follow that order, although this port has the higher priority, 8800
        // against 8700.
        card.ports.push_back(
            {"analog-input-headset-mic", "Headset Microphone", false, headsetJack, 8800, false, {analog, hdmi, hdmi2}});
        SourceFacts source;
        source.index = 51;
        source.name = "alsa_input.pci-0000_00_1f.3.analog-stereo";
        source.channels = 2;
        source.isHardware = true;
        source.card = cardIndex;
        source.ports = {"analog-input-mic", "analog-input-headset-mic"};
        // The internal microphone stays active whether or not the headset is plugged in, so
        // plugging in adds a row without changing which one records.
        source.activePort = "analog-input-mic";
        source.properties = {{"device.profile.name", "analog-stereo"}};
        sources.emplace(source.index, source);
        // The monitor has the card and the mapping of a real input. What tells it apart is the
        // sink it belongs to, set below.
        SourceFacts monitor = nullSink(52, "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor",
                                       {{"device.profile.name", "analog-stereo"}});
        monitor.card = cardIndex;
        monitor.monitorOfSink = 41;
        sources.emplace(monitor.index, monitor);
        // A source without a card and of a class other than "monitor" is a row of its own, under
        // its source name.
        sources.emplace(53, nullSink(53, "echo_cancel_source", {{"device.class", "filter"}}));
        // PipeWire's monitor of a sink of no card, told by its class alone.
        sources.emplace(54, nullSink(54, "virtual_out.monitor", {{"device.class", "monitor"}}));
    }
};

const std::string microphone = "alsa:HDA Intel PCH/analog-input-mic";
const std::string headsetMicrophone = "alsa:HDA Intel PCH/analog-input-headset-mic";

} // namespace

TEST(InputRows, EachInputPortOfACardIsARowAndMonitorsAreNone)
{
    const struct {
        Availability headsetJack;
        std::vector<std::string> expected;
    } cases[] = {
        {Availability::no, {microphone, "echo_cancel_source"}},
        {Availability::yes, {microphone, headsetMicrophone, "echo_cancel_source"}},
    };
    for (const auto& each : cases) {
        LaptopWithHeadsetJack laptop(each.headsetJack);
        const auto rows = inputRows(laptop.sources, laptop.cards());
        // Sources 52 and 54 are monitors and must be missing, one known by its sink and the other
        // by its class.
        EXPECT_EQ(uids(rows), each.expected);
        const auto& internal = row(rows, microphone);
        EXPECT_EQ(internal.device.name, "Microphone \u2013 Built-in Audio");
        EXPECT_EQ(internal.device.transport, DeviceTransport::builtIn);
        EXPECT_EQ(internal.node, 51u);
        // Compares addresses, so it must be the very element of this list and not an equal copy.
        EXPECT_EQ(rowCarriedBy(rows, 51), &internal) << "the active port is what the source records";
        // The profiles that list the microphone's port, best first: 6565, 5965, 5865. The
        // output-only HDMI 2 profile isn't among them.
        EXPECT_EQ(internal.profiles,
                  (std::vector<std::string>{LaptopCard::analog, LaptopCard::hdmi, LaptopCard::hdmi2}));
        EXPECT_EQ(rowCarriedBy(rows, 52), nullptr);
        EXPECT_EQ(rowCarriedBy(rows, 54), nullptr);
        EXPECT_NE(internal.device.id, row(outputRows(laptop.sinks, laptop.cards()), speakers).device.id)
            << "an input's id is never an output's";
    }
    // The outputs are as before.
    LaptopWithHeadsetJack laptop(Availability::yes);
    EXPECT_EQ(uids(outputRows(laptop.sinks, laptop.cards())), (std::vector<std::string>{speakers, hdmi, hdmi2}));
}

TEST(InputRows, ACardWithoutPortsOffersTheInputsOfItsProfiles)
{
    LaptopCard laptop;
    laptop.card.ports.clear();
    laptop.card.profiles.push_back({"input:analog-stereo", "Analog Stereo Input", 0, 1, 60, true});
    // The only profile with a digital input, so that input's row and name must come from the
    // second half of a combined profile.
    laptop.card.profiles.push_back({"output:hdmi-stereo+input:iec958-stereo",
                                    "Digital Stereo (HDMI) Output + Digital Stereo (IEC958) Input", 1, 1, 5000, true});
    // No sources are passed, so the rows rest on the card's profiles alone.
    const auto rows = inputRows({}, laptop.cards());
    // Several profiles contain "input:analog-stereo" and share one row; "input:iec958-stereo" adds
    // the second.
    EXPECT_EQ(
        uids(rows),
        (std::vector<std::string>{"alsa:HDA Intel PCH/input:analog-stereo", "alsa:HDA Intel PCH/input:iec958-stereo"}));
    EXPECT_EQ(row(rows, "alsa:HDA Intel PCH/input:analog-stereo").device.name, "Analog Stereo \u2013 Built-in Audio");
    EXPECT_EQ(row(rows, "alsa:HDA Intel PCH/input:iec958-stereo").device.name,
              "Digital Stereo (IEC958) \u2013 Built-in Audio");
    EXPECT_FALSE(row(rows, "alsa:HDA Intel PCH/input:iec958-stereo").node) << "its profile is not active";
}

TEST(InputRows, AProfileChangeForAnInputKeepsTheCardsOutputWhereAProfileOffersIt)
{
    LaptopCard laptop;
    const std::vector<std::string> profiles{LaptopCard::analog, LaptopCard::hdmi, LaptopCard::hdmi2};
    // All the candidates can record. The active profile decides which output to keep: hdmi is a
    // candidate itself and stays, while the output-only HDMI 2 profile is not, so hdmi2 with the
    // same "output:hdmi-stereo-extra1" takes its place.
    const struct {
        const char* activeProfile;
        const char* expected;
    } cases[] = {
        {LaptopCard::hdmi, LaptopCard::hdmi},
        {LaptopCard::hdmi2Only, LaptopCard::hdmi2}, // plays on HDMI 2
        {"off", LaptopCard::analog}, // nothing to keep: the best
    };
    for (const auto& each : cases) {
        laptop.card.activeProfile = each.activeProfile;
        EXPECT_EQ(profileKeepingOutput(laptop.card, profiles), each.expected) << each.activeProfile;
    }
}

TEST(CardNodes, AProfileKeepsANodeWhoseActivePortOrMappingItHas)
{
    LaptopWithHeadsetJack laptop(Availability::yes);
    // This copy and the microphone below hide the uid strings of the same names; in this test they
    // are nodes.
    auto speakers = laptop.sinks.at(41);
    auto mappedOnly = speakers; // a card without ports names the mapping alone
    mappedOnly.activePort.clear();
    // Copied after the active port was cleared, so this sink too can be matched by its mapping
    // alone.
    auto hdmiSink = mappedOnly;
    hdmiSink.properties = {{"device.profile.name", "hdmi-stereo"}};
    const auto& microphone = laptop.sources.at(51);
    // The nodes are held by reference, so the locals and the laptop must live as long as the
    // table.
    const struct {
        Direction direction;
        const NodeFacts& node;
        const char* profile;
        bool keeps;
    } cases[] = {
        {Direction::output, speakers, LaptopCard::analog, true},
        {Direction::output, speakers, LaptopCard::hdmi, false}, // the port isn't part of it
        {Direction::output, mappedOnly, LaptopCard::analog, true},
        {Direction::output, mappedOnly, LaptopCard::hdmi2, false},
        {Direction::output, hdmiSink, LaptopCard::hdmi, true},
        {Direction::output, hdmiSink, "input:analog-stereo", false}, // plays nothing
        {Direction::input, microphone, LaptopCard::hdmi2, true},
        {Direction::input, microphone, LaptopCard::hdmi2Only, false},
    };
    // An active port is looked up in the profiles its port lists: the speakers' port lists only
    // the analog one, so hdmi drops it. Without an active port the mapping must be in the
    // profile's part for that direction: "analog-stereo" is in "output:analog-stereo" but not in
    // "output:hdmi-stereo-extra1".
    for (const auto& each : cases)
        EXPECT_EQ(profileKeeps(each.direction, laptop.card, each.node, each.profile), each.keeps)
            << each.node.name << " under " << each.profile;
}

TEST(CardNodes, AnInputsProfileKeepsEveryOutputInUseOrThereIsNone)
{
    // A UCM card: profiles without mappings, whose nodes are told apart by their active ports.
    CardRecord card;
    card.index = 4;
    // Names such as "HiFi" have no output or input part to compare, so what a profile keeps has to
    // come from the ports' profile lists.
    card.profiles = {{"HiFi", "HiFi", 2, 1, 8000, true},
                     {"Dock", "Dock", 1, 1, 7000, true},
                     {"Meeting", "Meeting", 1, 1, 6000, true},
                     {"Recording", "Recording", 0, 1, 1000, true}};
    card.activeProfile = "HiFi";
    // The speaker works under HiFi and Meeting, the display under HiFi alone. Dock has an output
    // of its own but belongs to neither port.
    card.ports = {{"[Out] Speaker", "Speaker", true, Availability::unknown, 100, false, {"HiFi", "Meeting"}},
                  {"[Out] HDMI1", "HDMI 1", true, Availability::unknown, 300, true, {"HiFi"}}};
    SinkFacts speaker = nullSink(1, "alsa_output.HiFi__front_1__sink");
    speaker.card = card.index;
    speaker.activePort = "[Out] Speaker";
    SinkFacts display = nullSink(2, "alsa_output.HiFi__hdmi_1_0__sink");
    display.card = card.index;
    display.activePort = "[Out] HDMI1";
    // The profiles an input could use, best first; the active HiFi isn't one of them, so a change
    // is unavoidable.
    const std::vector<std::string> lineIn{"Dock", "Meeting", "Recording"};
    const struct {
        std::vector<std::string> profiles;
        // Points at the sinks above without owning them; an empty list means that nothing is
        // playing.
        std::vector<const SinkFacts*> playing;
        std::string expected;
    } cases[] = {
        {lineIn, {}, "Dock"}, // the usual choice: it plays, as HiFi does
        {lineIn, {&speaker}, "Meeting"}, // the first that keeps the speaker
        {lineIn, {&speaker, &display}, ""},
        {{"Recording"}, {&display}, ""},
    };
    // Every playing output must survive, not just one. With the speaker alone, Dock is passed over
    // for Meeting; with the display playing too, Meeting would drop it, so no profile is named.
    // Recording has no outputs and can't keep the display either.
    for (const auto& each : cases)
        EXPECT_EQ(profileKeepingPlayingOutputs(card, each.profiles, each.playing), each.expected)
            << each.playing.size() << " playing";
}
