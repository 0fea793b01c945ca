/*
 * Checks the rules that keep a ranked device list in step with the connected devices, and the
 * choice of the preferred output from such a list. Each test passes a list, the available devices
 * and, where needed, the current id and the identities seen earlier, then compares the returned
 * rows. The helpers build devices and rows that differ in a few chosen fields. The main question
 * throughout is whether a sink with a new name takes over an old row, with its rank and enabled
 * state, or gets a row of its own at the bottom.
 */
#include "core/DevicePriority.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmere;

namespace {

// canFollow has three states: true, false and unknown. Unknown is the default, so a test has to
// ask for a device that is sure to follow port changes.
AudioDevice device(std::uint32_t id, const std::string& uid, const std::string& name,
                   DeviceTransport transport = DeviceTransport::builtIn, std::optional<bool> canFollow = std::nullopt)
{
    return AudioDevice{id, uid, name, transport, canFollow};
}

// The enabled flag comes before the transport here, the other way round from the DevicePreference
// constructor, because more tests set the flag alone.
DevicePreference entry(const std::string& uid, const std::string& name, bool isEnabled = true,
                       DeviceTransport transport = DeviceTransport::builtIn,
                       std::optional<bool> canFollow = std::nullopt)
{
    return DevicePreference(uid, name, transport, isEnabled, canFollow);
}

// For tests about order and membership only; names, transports and enabled flags are not compared
// this way.
std::vector<std::string> uids(const std::vector<DevicePreference>& list)
{
    std::vector<std::string> result;
    for (const auto& item : list)
        result.push_back(item.uid);
    return result;
}

using Uids = std::vector<std::string>;

// A USB headset's sink as the server names it on one port, and its identity.
std::string usbUID(const std::string& port, const std::string& profile = "analog-stereo")
{
    // Port and profile are both part of the sink's name. The same headset moved from usbUID("2")
    // to usbUID("3") therefore looks like an unknown uid.
    return "alsa_output.pci-0000_00_14.0-usb-0_" + port + "_1.0." + profile;
}

// Contains neither port nor profile, so it stays the same when the headset is plugged in
// elsewhere. The tests use another number after the "#" for another output of the same device.
const std::string headsetIdentity = "usb:0d8c:0014:Acme_Headset#0";

// By default the device can follow port changes, which a takeover of an old USB row requires.
AudioDevice usbDevice(std::uint32_t id, const std::string& port, std::optional<bool> canFollow = true,
                      const std::string& identity = headsetIdentity)
{
    auto result = device(id, usbUID(port), "Acme Headset", DeviceTransport::usb, canFollow);
    result.identity = identity;
    return result;
}

// The name differs from the one usbDevice gives, so a row that was taken over but not refreshed
// would fail the comparison. The capability is unknown by default, which is no obstacle on the
// row's side; only a stored false is.
DevicePreference usbEntry(const std::string& port, bool isEnabled = true, std::optional<bool> canFollow = std::nullopt)
{
    return entry(usbUID(port), "Acme Headset (old)", isEnabled, DeviceTransport::usb, canFollow);
}

// What an earlier refresh of this run saw of the old ports' sinks.
DevicePriority::KnownIdentities knownPorts(std::initializer_list<std::string> ports,
                                           const std::string& identity = headsetIdentity)
{
    // Maps each old uid to its identity. The rows made by the helpers carry no identity, so this
    // map is the link between an old USB row and the device on its new port.
    DevicePriority::KnownIdentities known;
    for (const auto& port : ports)
        known[usbUID(port)] = identity;
    return known;
}

} // namespace

TEST(DevicePriorityReconcile, DropsLaterDuplicatesWithTheirSettings)
{
    // Nothing is connected, so only the removal of duplicates is at work. The first "A" stays
    // enabled; the false of the second one goes with it and is not merged.
    const auto result = DevicePriority::reconcile(
        {entry("A", "First A", true), entry("B", "B"), entry("A", "Second A", false)}, {}, std::nullopt);
    EXPECT_EQ(result, (std::vector{entry("A", "First A", true), entry("B", "B")}));
}

TEST(DevicePriorityReconcile, FirstRunPutsTheCurrentOutputFirstThenNames)
{
    const std::vector available = {device(5, "Z", "Zeta"), device(7, "M", "Mac Speakers"), device(9, "D", "Desk")};
    // Id 5 is "Zeta", last by name, so its first place can come only from being current. The other
    // two follow by name: Desk, then Mac Speakers.
    const auto withCurrent = DevicePriority::reconcile({}, available, 5u);
    EXPECT_EQ(uids(withCurrent), (Uids{"Z", "D", "M"}));
    for (const auto& item : withCurrent)
        EXPECT_TRUE(item.isEnabled);
    // The new row must match one built from the device itself, so every field that takes part in
    // the comparison is covered, not just the uid.
    EXPECT_EQ(withCurrent[0], DevicePreference(available[0], true));

    EXPECT_EQ(uids(DevicePriority::reconcile({}, available, std::nullopt)), (Uids{"D", "M", "Z"}));
    EXPECT_EQ(uids(DevicePriority::reconcile({}, available, 42u)), (Uids{"D", "M", "Z"}))
        << "a current id that matches nothing gives no precedence";
}

TEST(DevicePriorityReconcile, LaterNewDevicesGoToTheBottomInNameOrder)
{
    // Names are compared without regard to case and with numbers by value: Current, speaker 9,
    // Speaker 10. Plain text order would put "Speaker 10" before "speaker 9". The row "gone" has
    // no connected device but keeps its place above the new ones.
    const std::vector available = {device(1, "old", "Old"), device(2, "n10", "Speaker 10"),
                                   device(3, "n9", "speaker 9"), device(4, "cur", "Current")};
    const auto result = DevicePriority::reconcile({entry("old", "Old"), entry("gone", "Gone")}, available, 4u);
    EXPECT_EQ(uids(result), (Uids{"old", "gone", "cur", "n9", "n10"}))
        << "being current gives no precedence once a list exists";

    // "Same" and "same" count as equal. The uids would sort the other way round, so this also
    // shows that they don't break the tie.
    const auto ties =
        DevicePriority::reconcile({entry("x", "X")}, {device(1, "second", "Same"), device(2, "first", "same")}, {});
    EXPECT_EQ(uids(ties), (Uids{"x", "second", "first"})) << "equal names keep their listing order";
}

TEST(DevicePriorityReconcile, NewVirtualDevicesStartDisabledUnlessCurrent)
{
    const std::vector available = {device(1, "null", "Null Output", DeviceTransport::virtual_),
                                   device(2, "loop", "Loopback", DeviceTransport::virtual_),
                                   device(3, "bt", "Buds", DeviceTransport::bluetooth)};
    // Id 2 is the loopback: being current enables it in spite of its virtual transport, but gives
    // it no better rank. All three are appended by name: Buds, Loopback, Null Output.
    const auto result = DevicePriority::reconcile({entry("x", "X")}, available, 2u);
    ASSERT_EQ(uids(result), (Uids{"x", "bt", "loop", "null"}));
    EXPECT_TRUE(result[1].isEnabled);
    EXPECT_TRUE(result[2].isEnabled);
    EXPECT_FALSE(result[3].isEnabled);
    // The rule holds for an empty list too, so a first run can leave a virtual device disabled
    // even when it is the only one.
    EXPECT_FALSE(DevicePriority::reconcile({}, {available[0]}, std::nullopt)[0].isEnabled);
}

TEST(DevicePriorityReconcile, AppendsOnlyTheFirstOfNewDevicesSharingAUID)
{
    // "First" means first after sorting by name, so Alpha is appended although Beta is listed
    // before it. Two rows with one uid would break the rule that a uid stands in the list once.
    const auto result =
        DevicePriority::reconcile({entry("x", "X")}, {device(1, "dup", "Beta"), device(2, "dup", "Alpha")}, {});
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[1].name, "Alpha");
}

TEST(DevicePriorityReconcile, RefreshesConnectedEntriesAndLeavesTheOthersAlone)
{
    // The connected row takes name and transport from the device, but its enabled flag belongs to
    // the user and stays false. The row that is away must come back unchanged.
    const std::vector list = {entry("a", "Old name", false, DeviceTransport::other), entry("b", "Away", true)};
    const auto result =
        DevicePriority::reconcile(list, {device(1, "a", "New name", DeviceTransport::display)}, std::nullopt);
    EXPECT_EQ(result, (std::vector{entry("a", "New name", false, DeviceTransport::display), list[1]}));
}

TEST(DevicePriorityReconcile, PortChangeCapabilityOnlyEverLearnsAndNeverForgetsFalse)
{
    // A false from either side wins: stored true with reported false gives false, and stored false
    // with reported true stays false. An unknown report doesn't erase a stored true, and a known
    // report fills in an unknown value.
    const struct {
        std::optional<bool> stored;
        std::optional<bool> reported;
        std::optional<bool> expected;
    } cases[] = {
        {false, true, false}, {std::nullopt, true, true},   {true, std::nullopt, true},
        {true, false, false}, {std::nullopt, false, false}, {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = DevicePriority::reconcile({entry("a", "A", true, DeviceTransport::usb, c.stored)},
                                                      {device(1, "a", "A", DeviceTransport::usb, c.reported)}, {});
        EXPECT_EQ(result[0].canFollowUSBPortChanges, c.expected);
    }
}

TEST(DevicePriorityReconcile, USBDeviceOnANewPortTakesOverItsOldEntry)
{
    // The old row is disabled on purpose. A row appended as new would be enabled, so the flag
    // shows that the old settings were carried over.
    const std::vector list = {entry("top", "Top"), usbEntry("2", false), entry("low", "Low")};
    const auto moved = usbDevice(8, "3");
    // The uid on port 3 matches no row. The known identity of the port 2 uid equals that of the
    // connected device, and that leads to the second row.
    const auto result = DevicePriority::reconcile(list, {moved}, std::nullopt, knownPorts({"2"}));
    EXPECT_EQ(result, (std::vector{list[0], DevicePreference(moved, false), list[2]}))
        << "keeps rank and enabled state; nothing is appended";
}

TEST(DevicePriorityReconcile, USBAdoptionMergesEveryStaleEntryIntoTheHighest)
{
    // Two old ports are known for the same headset, so more than one row may belong to it; only
    // one may be left.
    const auto moved = usbDevice(8, "3");
    const auto known = knownPorts({"2", "4"});
    // The device's own entry ranks below an older one: it moves up into the older one's place.
    auto result = DevicePriority::reconcile({entry("top", "Top"), usbEntry("2", false), entry("mid", "Mid"),
                                             DevicePreference(moved, true), usbEntry("4", true)},
                                            {moved}, std::nullopt, known);
    // The port 2 row ranks highest of the three that belong to the headset, so its place and its
    // disabled state win, even over the enabled row the device already had. The port 4 row goes as
    // well.
    EXPECT_EQ(result, (std::vector{entry("top", "Top"), DevicePreference(moved, false), entry("mid", "Mid")}));

    // The device's own entry ranks highest: the stale ones go.
    result = DevicePriority::reconcile({DevicePreference(moved, true), usbEntry("2", false)}, {moved}, {}, known);
    // Here the highest row is the device's own, so it stays enabled and the disabled stale row has
    // no effect.
    EXPECT_EQ(result, (std::vector{DevicePreference(moved, true)}));
}

TEST(DevicePriorityReconcile, USBAdoptionNeedsACertainMatch)
{
    // Each case departs in one point from a move that would be taken over. The old row then stays
    // as it is and the device gets a new one at the bottom: an extra row can be put right by the
    // user, while a wrong match would hand one device's rank to another.
    const std::vector list = {entry("top", "Top"), usbEntry("2")};
    // With two identical headsets connected, neither may claim the old row, since nothing tells
    // which of them it was. The capability is judged differently on the two sides: the connected
    // device must report true, so unknown is refused, while on the row only false is.
    const struct {
        const char* what;
        std::vector<DevicePreference> list;
        std::vector<AudioDevice> available;
        DevicePriority::KnownIdentities known;
        Uids expected;
    } cases[] = {
        {"two identical devices connected",
         list,
         {usbDevice(8, "3"), usbDevice(9, "4")},
         knownPorts({"2"}),
         {"top", usbUID("2"), usbUID("3"), usbUID("4")}},
        {"a candidate can't follow port changes",
         {entry("top", "Top"), usbEntry("2", true, false)},
         {usbDevice(8, "3")},
         knownPorts({"2"}),
         {"top", usbUID("2"), usbUID("3")}},
        {"device's capability is unknown",
         list,
         {usbDevice(8, "3", std::nullopt)},
         knownPorts({"2"}),
         {"top", usbUID("2"), usbUID("3")}},
        {"device can't follow", list, {usbDevice(8, "3", false)}, knownPorts({"2"}), {"top", usbUID("2"), usbUID("3")}},
        {"old entry's identity is unknown", list, {usbDevice(8, "3")}, {}, {"top", usbUID("2"), usbUID("3")}},
        {"another serial",
         list,
         {usbDevice(8, "3", true, "usb:0d8c:0014:Acme_Headset_B#0")},
         knownPorts({"2"}),
         {"top", usbUID("2"), usbUID("3")}},
        {"another output of the same device",
         list,
         {usbDevice(8, "3", true, "usb:0d8c:0014:Acme_Headset#1")},
         knownPorts({"2"}),
         {"top", usbUID("2"), usbUID("3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(uids(DevicePriority::reconcile(c.list, c.available, std::nullopt, c.known)), c.expected);
    }
}

TEST(DevicePriorityReconcile, RowsFollowTheirDeviceAcrossNameChanges)
{
    const auto top = entry("top", "Top");
    // The identity is passed separately from the uid, so a case can change one and keep the other.
    const auto speakers = [](std::uint32_t id, const std::string& uid, const std::string& identity) {
        auto result = device(id, uid, "Speakers");
        result.identity = identity;
        return result;
    };
    // Only the card number in the uid differs between these two. The identity is the same, and it
    // ties them together.
    const auto card0 = speakers(4, "alsa_output.0.analog-stereo", "alsa:HDA Intel PCH#0");
    const auto card1 = speakers(5, "alsa_output.1.analog-stereo", "alsa:HDA Intel PCH#0");
    // Has no identity, so the only link to the card0 row is its uid with the ".2" taken off.
    const auto suffixed = speakers(6, "alsa_output.0.analog-stereo.2", "");
    const auto dac = usbDevice(7, "2", true, "usb:0d8c:0014:Acme_DAC#0");
    auto digital = usbDevice(8, "2", true, "usb:0d8c:0014:Acme_DAC#0");
    // Same port and same identity; only the profile at the end of the name changes.
    digital.uid = usbUID("2", "iec958-stereo");
    // Each expected row keeps its place, first or last, and its enabled flag. The two suffix cases
    // pass no known identities, so there the uid without its suffix has to be enough, in both
    // directions.
    const struct {
        const char* what;
        std::vector<DevicePreference> list;
        AudioDevice connected;
        DevicePriority::KnownIdentities known;
        std::vector<DevicePreference> expected;
    } cases[] = {
        {"card renumbered",
         {DevicePreference(card0, false), top},
         card1,
         {{card0.uid, card0.identity}},
         {DevicePreference(card1, false), top}},
        {"a suffix the server added, known only by name",
         {top, DevicePreference(card0, false)},
         suffixed,
         {},
         {top, DevicePreference(suffixed, false)}},
        {"and the suffix gone again",
         {top, DevicePreference(suffixed, true)},
         card0,
         {},
         {top, DevicePreference(card0, true)}},
        {"another card profile",
         {DevicePreference(dac, false), top},
         digital,
         {{dac.uid, dac.identity}},
         {DevicePreference(digital, false), top}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DevicePriority::reconcile(c.list, {c.connected}, std::nullopt, c.known), c.expected);
    }
}

// The counterpart of the test above: names or identities are close, but the devices are different,
// so no row may change hands.
TEST(DevicePriorityReconcile, DifferentDevicesStayDifferentRows)
{
    const auto top = entry("top", "Top");
    // Takes the device by value, so the one passed in keeps its identity and the changed copy is
    // returned.
    const auto withIdentity = [](AudioDevice device, const std::string& identity) {
        device.identity = identity;
        return device;
    };
    const auto serialA = withIdentity(usbDevice(7, "2"), "usb:0d8c:0014:Acme_DAC_A#0");
    auto serialB = withIdentity(usbDevice(8, "3"), "usb:0d8c:0014:Acme_DAC_B#0");
    // Both monitors have the same name and sit on the same card; just the number after the "#"
    // differs, 3 against 7. Matching on the card or the name alone would give the second monitor
    // the first one's rank.
    const auto monitor1 = withIdentity(device(4, "alsa_output.pci.hdmi-stereo", "Monitor", DeviceTransport::display),
                                       "alsa:HDA Intel PCH#3");
    const auto monitor2 = withIdentity(
        device(5, "alsa_output.pci.hdmi-stereo-extra1", "Monitor", DeviceTransport::display), "alsa:HDA Intel PCH#7");
    // In the last case "sink.2" looks like "sink" with an added suffix. But "sink" is connected
    // too and has a claim to its own row, so the other is appended.
    const struct {
        const char* what;
        std::vector<DevicePreference> list;
        std::vector<AudioDevice> available;
        DevicePriority::KnownIdentities known;
        Uids expected;
    } cases[] = {
        {"identical devices with different serials, one at a time",
         {top, DevicePreference(serialA, true)},
         {serialB},
         {{serialA.uid, serialA.identity}},
         {"top", serialA.uid, serialB.uid}},
        {"and both at once",
         {top, DevicePreference(serialA, true)},
         {serialA, serialB},
         {},
         {"top", serialA.uid, serialB.uid}},
        {"two monitors on one graphics card",
         {DevicePreference(monitor1, true), top},
         {monitor2},
         {{monitor1.uid, monitor1.identity}},
         {monitor1.uid, "top", monitor2.uid}},
        {"two sinks named alike at once",
         {top, entry("sink", "Sink")},
         {device(1, "sink", "Sink"), device(2, "sink.2", "Sink")},
         {},
         {"top", "sink", "sink.2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(uids(DevicePriority::reconcile(c.list, c.available, std::nullopt, c.known)), c.expected);
    }
}

namespace {

// A headset's sinks as PulseAudio names them per profile, and as PipeWire names them.
const std::string a2dp = "bluez_sink.00_1B_66_AA_BB_CC.a2dp_sink";
// The three profile names differ only after the headset's address, and that address is what a
// match rests on.
const std::string handsfree = "bluez_sink.00_1B_66_AA_BB_CC.handsfree_head_unit";
const std::string headset = "bluez_sink.00_1B_66_AA_BB_CC.headset_head_unit";
const std::string pipeWireNode = "bluez_output.00_1B_66_AA_BB_CC.1";

// The transport can be changed because a name with a headset address is not enough: both sink and
// row must be Bluetooth for a takeover.
AudioDevice headsetSink(std::uint32_t id, const std::string& uid,
                        DeviceTransport transport = DeviceTransport::bluetooth)
{
    return device(id, uid, "Buds", transport);
}

// The "(old)" name tells a refreshed row from an untouched one, as in usbEntry.
DevicePreference headsetEntry(const std::string& uid, bool isEnabled = true,
                              DeviceTransport transport = DeviceTransport::bluetooth)
{
    return entry(uid, "Buds (old)", isEnabled, transport);
}

} // namespace

TEST(DevicePriorityReconcile, BluetoothHeadsetKeepsItsEntryAcrossProfileChanges)
{
    // The neighbours above and below show whether the headset's row kept its exact rank.
    const auto top = entry("top", "Top");
    const auto low = entry("low", "Low");
    // Where several rows belong to the headset, the highest gives place and enabled state. With
    // the a2dp row enabled at the top and the handsfree row disabled at the bottom, one enabled
    // row is left at the top under the handsfree name. Addresses match whether written with colons
    // or underscores and in either letter case.
    const struct {
        const char* what;
        std::vector<DevicePreference> list;
        AudioDevice connected;
        std::vector<DevicePreference> expected;
    } cases[] = {
        {"a call switches to the handsfree profile",
         {top, headsetEntry(a2dp), low},
         headsetSink(7, handsfree),
         {top, DevicePreference(headsetSink(7, handsfree), true), low}},
        {"and back, keeping a disabled state",
         {top, headsetEntry(handsfree, false), low},
         headsetSink(8, a2dp),
         {top, DevicePreference(headsetSink(8, a2dp), false), low}},
        {"PipeWire's node keeps its name: a plain refresh",
         {top, headsetEntry(pipeWireNode)},
         headsetSink(9, pipeWireNode),
         {top, DevicePreference(headsetSink(9, pipeWireNode), true)}},
        {"a PipeWire node under another number",
         {headsetEntry("bluez_output.00_1B_66_AA_BB_CC.2"), top},
         headsetSink(9, pipeWireNode),
         {DevicePreference(headsetSink(9, pipeWireNode), true), top}},
        {"from PulseAudio's name to PipeWire's, any letter case",
         {top, headsetEntry(a2dp, false)},
         headsetSink(9, "bluez_output.00:1b:66:aa:bb:cc.1"),
         {top, DevicePreference(headsetSink(9, "bluez_output.00:1b:66:aa:bb:cc.1"), false)}},
        {"every profile's old entry goes into the highest one",
         {headsetEntry(a2dp, false), top, headsetEntry(headset)},
         headsetSink(7, handsfree),
         {DevicePreference(headsetSink(7, handsfree), false), top}},
        {"an entry appended low by an earlier run moves up",
         {headsetEntry(a2dp), top, headsetEntry(handsfree, false)},
         headsetSink(7, handsfree),
         {DevicePreference(headsetSink(7, handsfree), true), top}},
        {"the device's own entry ranks highest: the stale ones go",
         {headsetEntry(handsfree, false), top, headsetEntry(a2dp)},
         headsetSink(7, handsfree),
         {DevicePreference(headsetSink(7, handsfree), false), top}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No known identities are passed, unlike for USB: the address is part of the uid, so old
        // rows are recognised even in the first refresh of a run.
        EXPECT_EQ(DevicePriority::reconcile(c.list, {c.connected}, std::nullopt), c.expected);
    }
}

TEST(DevicePriorityReconcile, BluetoothAdoptionNeedsTheSameHeadset)
{
    const auto top = entry("top", "Top");
    // Differs from the other headset in the last digit of the address only, so a comparison of
    // part of the address would wrongly match.
    const auto other = "bluez_sink.00_1B_66_AA_BB_CD.handsfree_head_unit";
    // A takeover needs exactly one new sink of the headset and an old sink that is gone. Two new
    // sinks at once are both appended, in listing order because their names are equal. In the
    // malformed cases (five pairs, a letter that is no hex digit, no address at all) old and new
    // name share the same text, so a loose comparison of names would match them.
    const struct {
        const char* what;
        std::vector<DevicePreference> list;
        std::vector<AudioDevice> available;
        Uids expected;
    } cases[] = {
        {"another headset", {top, headsetEntry(a2dp)}, {headsetSink(7, other)}, {"top", a2dp, other}},
        {"the old profile's sink is still there",
         {top, headsetEntry(a2dp)},
         {headsetSink(6, a2dp), headsetSink(7, handsfree)},
         {"top", a2dp, handsfree}},
        {"two new sinks of one headset",
         {top, headsetEntry(a2dp)},
         {headsetSink(6, headset), headsetSink(7, handsfree)},
         {"top", a2dp, headset, handsfree}},
        {"the new sink isn't Bluetooth",
         {top, headsetEntry(a2dp)},
         {headsetSink(7, handsfree, DeviceTransport::virtual_)},
         {"top", a2dp, handsfree}},
        {"the old entry isn't Bluetooth",
         {top, headsetEntry(a2dp, true, DeviceTransport::other)},
         {headsetSink(7, handsfree)},
         {"top", a2dp, handsfree}},
        {"no address in the name",
         {top, headsetEntry("bluez_sink.Buds.a2dp_sink")},
         {headsetSink(7, "bluez_sink.Buds.handsfree_head_unit")},
         {"top", "bluez_sink.Buds.a2dp_sink", "bluez_sink.Buds.handsfree_head_unit"}},
        {"a short address",
         {top, headsetEntry("bluez_sink.00_1B_66_AA_BB.a2dp_sink")},
         {headsetSink(7, "bluez_sink.00_1B_66_AA_BB.handsfree_head_unit")},
         {"top", "bluez_sink.00_1B_66_AA_BB.a2dp_sink", "bluez_sink.00_1B_66_AA_BB.handsfree_head_unit"}},
        {"an address that runs on",
         {top, headsetEntry(a2dp)},
         {headsetSink(7, "bluez_sink.00_1B_66_AA_BB_CCD")},
         {"top", a2dp, "bluez_sink.00_1B_66_AA_BB_CCD"}},
        {"not a hex digit",
         {top, headsetEntry("bluez_output.00_1B_66_AA_BB_CG.1")},
         {headsetSink(7, "bluez_output.00_1B_66_AA_BB_CG.2")},
         {"top", "bluez_output.00_1B_66_AA_BB_CG.1", "bluez_output.00_1B_66_AA_BB_CG.2"}},
        {"a source's name",
         {top, headsetEntry(a2dp)},
         {headsetSink(7, "bluez_source.00_1B_66_AA_BB_CC.handsfree_head_unit")},
         {"top", a2dp, "bluez_source.00_1B_66_AA_BB_CC.handsfree_head_unit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing uids is enough here: a takeover would replace the old uid, so seeing both old
        // and new in the result proves that none took place.
        EXPECT_EQ(uids(DevicePriority::reconcile(c.list, c.available, std::nullopt)), c.expected);
    }
}

TEST(DevicePriorityPreferredDevice, FirstEnabledConnectedEntryWins)
{
    const std::vector available = {device(1, "A", "A"), device(3, "C", "C"), device(4, "C", "C again")};
    // "A" ranks first but is disabled, "B" is enabled but not connected, so "C" is chosen. Two
    // devices have the uid "C", and the one listed first, id 3, is returned.
    const std::vector list = {entry("A", "A", false), entry("B", "B", true), entry("C", "C", true)};
    EXPECT_EQ(DevicePriority::preferredDevice(list, available), available[1]);
    // Connected devices are no fallback: if no row is enabled, there is no preferred device.
    EXPECT_EQ(DevicePriority::preferredDevice({entry("A", "A", false), entry("C", "C", false)}, available),
              std::nullopt);
    EXPECT_EQ(DevicePriority::preferredDevice(list, {}), std::nullopt);
    // A connected device without a row is never chosen, so the list has to be reconciled before a
    // new device can become preferred.
    EXPECT_EQ(DevicePriority::preferredDevice({}, available), std::nullopt);
}
