/*
 * Drives the JSON encoder and decoder for devices, preferences, profiles and rules from both
 * sides. Records built in code must decode to equal values after encoding, while hand-written
 * documents probe defaults, unknown keys, clean-up and rejection. A fault in a nested record must
 * surface as DecodingError for the whole document. Because decoding also drops references to
 * profiles that do not exist, test data meant to survive has to name profiles in the same
 * document.
 */
#include "core/DevicesJSON.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace quillmere;

namespace {

// Derives the name from the uid, so entries with different uids differ in two fields. The
// capability stays absent unless given.
DevicePreference entry(const std::string& uid, std::optional<bool> canFollow = std::nullopt, bool isEnabled = true)
{
    return DevicePreference(uid, "Name of " + uid, DeviceTransport::usb, isEnabled, canFollow);
}

// Sets the three flags to the opposite of what a fresh SwitchPreferences has: both switching flags
// are true and followsApplicationRules is false. A key lost in writing then shows as a difference
// or an error.
SwitchPreferences fullPreferences()
{
    SwitchPreferences preferences;
    preferences.devices = {entry("a", true), entry("b", false, false), entry("c")};
    preferences.automaticSwitching = true;
    preferences.followSystemSounds = true;
    preferences.profiles = {
        {"11111111-AAAA-4000-8000-000000000001", "Music · “Studio” 🎧", {entry("c"), entry("a", true)}, true},
        {"11111111-AAAA-4000-8000-000000000002", "Empty", {}, false},
    };
    // Both rules and the selected id name a profile from the list above; a dangling id would be
    // dropped on decoding and the round trip would come back unequal.
    preferences.appRules = {
        {"R1", "org.gnome.Rhythmbox3", "Rhythmbox", "11111111-AAAA-4000-8000-000000000001", true},
        {"R2", "firefox", "Firefox", "11111111-AAAA-4000-8000-000000000002", false},
    };
    preferences.followsApplicationRules = false;
    preferences.selectedProfileID = "11111111-AAAA-4000-8000-000000000002";
    return preferences;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(DevicesJSON, EveryRecordReadsBackEqual)
{
    // The ids are the two ends of the unsigned 32-bit range plus an ordinary one. The texts hold
    // quotes, a backslash, a line break and letters outside ASCII, which must come back intact.
    const AudioDevice devices[] = {
        {0, "", "", DeviceTransport::other, std::nullopt},
        {std::numeric_limits<std::uint32_t>::max(), "alsa_output.pci-0000_00_1f.3.analog-stereo",
         "Built-in Audio \"Analog\" \\ Stereo\n", DeviceTransport::builtIn, false},
        {57, "bluez_output.00_11", "Kopfhörer Ü · 耳机", DeviceTransport::bluetooth, true},
    };
    for (const auto& device : devices) {
        SCOPED_TRACE(device.name);
        EXPECT_EQ(decodeAudioDevice(encodeJSON(device)), device);
        // The parity of the id varies the enabled flag: 0 gives true, while 4294967295 and 57 give
        // false.
        const DevicePreference preference(device, device.id % 2 == 0);
        EXPECT_EQ(decodeDevicePreference(encodeJSON(preference)), preference);
    }

    const auto preferences = fullPreferences();
    for (const auto& profile : preferences.profiles)
        EXPECT_EQ(decodeAudioProfile(encodeJSON(profile)), profile);
    for (const auto& rule : preferences.appRules)
        EXPECT_EQ(decodeApplicationProfileRule(encodeJSON(rule)), rule);
    EXPECT_EQ(decodeSwitchPreferences(encodeJSON(preferences)), preferences);

    SwitchPreferences sparse;
    sparse.devices = {entry("x")};
    sparse.followsApplicationRules = true;
    EXPECT_EQ(decodeSwitchPreferences(encodeJSON(sparse)), sparse);
}

TEST(DevicesJSON, AbsentOptionalsAreLeftOutAndFalseIsWritten)
{
    // Neither the uid nor the derived name contains "null", so finding that text could only mean
    // an absent optional was written out.
    const std::string absent = encodeJSON(entry("a"));
    EXPECT_FALSE(contains(absent, "canFollowUSBPortChanges"));
    EXPECT_FALSE(contains(absent, "null"));
    EXPECT_TRUE(contains(encodeJSON(entry("a", false)), "\"canFollowUSBPortChanges\":false"));
    EXPECT_FALSE(contains(encodeJSON(AudioDevice{1, "u", "n", DeviceTransport::usb, std::nullopt}), "canFollow"));

    SwitchPreferences preferences;
    const std::string document = encodeJSON(preferences);
    EXPECT_FALSE(contains(document, "selectedProfileID"));
    EXPECT_FALSE(contains(document, "null"));
    for (const char* key : {"\"devices\":[]", "\"automaticSwitching\":false", "\"followSystemSounds\":false",
                            "\"profiles\":[]", "\"appRules\":[]", "\"followsApplicationRules\":true"})
        EXPECT_TRUE(contains(document, key)) << key;
    EXPECT_FALSE(contains(document, "\n")) << "compact form";
}

TEST(DevicesJSON, WritesTheTransportAsItsRawValueAndTheIdAsANumber)
{
    const std::string text = encodeJSON(AudioDevice{7, "u", "n", DeviceTransport::virtual_, true});
    EXPECT_TRUE(contains(text, "\"transport\":\"virtual\""));
    EXPECT_TRUE(contains(text, "\"id\":7"));
    EXPECT_TRUE(contains(text, "\"canFollowUSBPortChanges\":true"));
}

TEST(DevicesJSON, OptionalKeysTakeTheirDefaultsWhenMissingOrNull)
{
    // The first document omits the four optional keys and the second sets them to null; one set of
    // expectations serves both. Only followsApplicationRules has a default of true.
    for (const char* document : {
             R"({"devices":[],"automaticSwitching":true,"followSystemSounds":false})",
             R"({"devices":[],"automaticSwitching":true,"followSystemSounds":false,"profiles":null,)"
             R"("appRules":null,"followsApplicationRules":null,"selectedProfileID":null})",
         }) {
        SCOPED_TRACE(document);
        const auto preferences = decodeSwitchPreferences(document);
        EXPECT_TRUE(preferences.devices.empty());
        EXPECT_TRUE(preferences.automaticSwitching);
        EXPECT_FALSE(preferences.followSystemSounds);
        EXPECT_TRUE(preferences.profiles.empty());
        EXPECT_TRUE(preferences.appRules.empty());
        EXPECT_TRUE(preferences.followsApplicationRules);
        EXPECT_EQ(preferences.selectedProfileID, std::nullopt);
    }
    const auto device = decodeDevicePreference(
        R"({"uid":"u","name":"n","transport":"usb","isEnabled":false,"canFollowUSBPortChanges":null})");
    EXPECT_EQ(device, DevicePreference("u", "n", DeviceTransport::usb, false, std::nullopt));
}

TEST(DevicesJSON, UnknownKeysAreIgnoredAtEveryLevel)
{
    // Puts an extra key in the document itself, in a device, in a profile and in a rule, with
    // values of different shapes. The rule names profile P, which exists, so the clean-up leaves
    // it in place.
    const auto preferences = decodeSwitchPreferences(R"({
        "future": {"nested": [1, 2, {"x": null}]},
        "devices": [{"uid":"u","name":"n","transport":"display","isEnabled":true,"volume":0.5}],
        "automaticSwitching": false, "followSystemSounds": true,
        "profiles": [{"id":"P","name":"Work","devices":[],"followSystemSounds":false,"colour":"red"}],
        "appRules": [{"id":"R","bundleID":"b","appName":"A","profileID":"P","isEnabled":true,"extra":[]}]
    })");
    ASSERT_EQ(preferences.devices.size(), 1u);
    EXPECT_EQ(preferences.devices[0].transport, DeviceTransport::display);
    EXPECT_FALSE(preferences.automaticSwitching);
    EXPECT_TRUE(preferences.followSystemSounds);
    ASSERT_EQ(preferences.profiles.size(), 1u);
    EXPECT_EQ(preferences.appRules.size(), 1u);
}

TEST(DevicesJSON, CleanUpDropsReferencesToMissingProfiles)
{
    // R1 and R4 name listed profiles, R2 names one that is gone, and R3's "p1" differs from "P1"
    // in letter case, so R2 and R3 go. R4 is disabled and still stays: the clean-up looks at the
    // profile id, not at the flag. The selected id P3 matches neither profile and becomes absent.
    const auto preferences = decodeSwitchPreferences(R"({
        "devices": [], "automaticSwitching": true, "followSystemSounds": false,
        "profiles": [{"id":"P1","name":"One","devices":[],"followSystemSounds":false},
                     {"id":"P2","name":"Two","devices":[],"followSystemSounds":true}],
        "appRules": [{"id":"R1","bundleID":"a","appName":"A","profileID":"P2","isEnabled":true},
                     {"id":"R2","bundleID":"b","appName":"B","profileID":"gone","isEnabled":true},
                     {"id":"R3","bundleID":"c","appName":"C","profileID":"p1","isEnabled":true},
                     {"id":"R4","bundleID":"d","appName":"D","profileID":"P1","isEnabled":false}],
        "followsApplicationRules": false,
        "selectedProfileID": "P3"
    })");
    EXPECT_EQ(preferences.selectedProfileID, std::nullopt);
    ASSERT_EQ(preferences.appRules.size(), 2u) << "profile ids compare exactly";
    EXPECT_EQ(preferences.appRules[0].id, "R1");
    EXPECT_EQ(preferences.appRules[1].id, "R4");
    EXPECT_EQ(preferences.profiles.size(), 2u) << "the rest of the document is kept";
    EXPECT_FALSE(preferences.followsApplicationRules);

    const auto kept = decodeSwitchPreferences(
        R"({"devices":[],"automaticSwitching":true,"followSystemSounds":false,
            "profiles":[{"id":"P1","name":"One","devices":[],"followSystemSounds":false}],
            "selectedProfileID":"P1"})");
    EXPECT_EQ(kept.selectedProfileID, "P1");
}

TEST(DevicesJSON, AnyFaultFailsTheWholeDocument)
{
    const std::string device = R"({"uid":"u","name":"n","transport":"usb","isEnabled":true})";
    // Wraps device texts and extra keys in an otherwise complete document. The rest is pasted
    // before the closing brace, so it has to start with its own comma.
    const auto preferencesWith = [](const std::string& devices, const std::string& rest = "") {
        return R"({"devices":[)" + devices + R"(],"automaticSwitching":true,"followSystemSounds":false)" + rest + "}";
    };
    // The entries built on a complete document break it in one place, so the throw can be put down
    // to that place. In the appRules entry, for example, profile P exists and only the rule's
    // isEnabled is missing. A bad second device is enough to fail the list, even after a valid
    // first one.
    const std::string cases[] = {
        // required keys missing or null
        R"({"automaticSwitching":true,"followSystemSounds":false})",
        R"({"devices":[],"followSystemSounds":false})",
        R"({"devices":[],"automaticSwitching":true})",
        R"({"devices":[],"automaticSwitching":null,"followSystemSounds":false})",
        preferencesWith(R"({"uid":"u","name":"n","transport":"usb"})"),
        preferencesWith(R"({"name":"n","transport":"usb","isEnabled":true})"),
        preferencesWith(device + R"(,{"uid":"v","name":"n","isEnabled":true})"),
        // wrong types
        R"({"devices":{},"automaticSwitching":true,"followSystemSounds":false})",
        R"({"devices":[],"automaticSwitching":"true","followSystemSounds":false})",
        R"({"devices":[],"automaticSwitching":1,"followSystemSounds":false})",
        preferencesWith(R"({"uid":1,"name":"n","transport":"usb","isEnabled":true})"),
        preferencesWith(R"({"uid":"u","name":"n","transport":"usb","isEnabled":"yes"})"),
        preferencesWith(R"({"uid":"u","name":"n","transport":"usb","isEnabled":true,"canFollowUSBPortChanges":0})"),
        preferencesWith("[]"),
        preferencesWith("null"),
        preferencesWith(device, R"(,"followsApplicationRules":"yes")"),
        preferencesWith(device, R"(,"selectedProfileID":5)"),
        preferencesWith(device, R"(,"profiles":{})"),
        // transports other than the seven raw values
        preferencesWith(R"({"uid":"u","name":"n","transport":"USB","isEnabled":true})"),
        preferencesWith(R"({"uid":"u","name":"n","transport":"thunderbolt","isEnabled":true})"),
        // a nested record that fails
        preferencesWith(device,
                        R"(,"profiles":[{"id":"P","name":"N","devices":[{"uid":"u"}],"followSystemSounds":false}])"),
        preferencesWith(device, R"(,"profiles":[{"id":"P","name":"N","devices":[]}])"),
        preferencesWith(device,
                        R"(,"profiles":[{"id":"P","name":"N","devices":[],"followSystemSounds":false}],)"
                        R"("appRules":[{"id":"R","bundleID":"b","appName":"A","profileID":"P"}])"),
        // not a document of this kind at all
        "",
        "   ",
        "null",
        "[]",
        "\"text\"",
        "42",
        R"({"devices":[],"automaticSwitching":true,"followSystemSounds":false)",
        preferencesWith(device) + " trailing",
        preferencesWith(device) + "{}",
        R"({"devices":[],"automaticSwitching":true,"followSystemSounds":false,})",
        R"({'devices':[],"automaticSwitching":true,"followSystemSounds":false})",
    };
    for (const auto& document : cases) {
        SCOPED_TRACE(document);
        EXPECT_THROW(decodeSwitchPreferences(document), DecodingError);
    }
}

TEST(DevicesJSON, DeviceIdMustBeAnUnsigned32BitNumber)
{
    // Pastes the id in as raw JSON, so a quoted 7 arrives as a string and true as a boolean.
    const auto withId = [](const std::string& id) {
        return R"({"id":)" + id + R"(,"uid":"u","name":"n","transport":"usb"})";
    };
    EXPECT_EQ(decodeAudioDevice(withId("4294967295")).id, 4294967295u);
    EXPECT_EQ(decodeAudioDevice(withId("0")).id, 0u);
    EXPECT_EQ(decodeAudioDevice(withId("12.0")).id, 12u);
    // 4294967296 is one past the largest id and would wrap to 0 if it were merely cast to 32 bits.
    for (const char* bad : {"-1", "4294967296", "1.5", "1e300", "\"7\"", "true", "null", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeAudioDevice(withId(bad)), DecodingError);
    }
}

TEST(DevicesJSON, HostileDocumentsFailWithoutHarm)
{
    const std::string valid = R"({"devices":[],"automaticSwitching":true,"followSystemSounds":false})";
    const auto withName = [](const std::string& name) {
        return R"({"devices":[{"uid":"u","name":")" + name
            + R"(","transport":"usb","isEnabled":true}],"automaticSwitching":true,"followSystemSounds":false})";
    };
    // The brackets are not closed, so a parser that recursed per bracket with no limit could
    // exhaust the stack before it found the end.
    const std::string deepArrays(1'000'000, '[');
    std::string deepObjects;
    for (int level = 0; level < 200'000; ++level)
        deepObjects += R"({"a":)";
    // Closed properly, so the text is well-formed JSON and nothing but its depth can be the reason
    // to reject it.
    std::string deepButClosed = std::string(100, '[') + std::string(100, ']');
    std::string huge = valid;
    // Inserted just after the opening brace under an unknown key, 17 MiB of padding leaves the
    // document well formed; its size alone has to make it fail.
    huge.insert(1, R"("padding":")" + std::string(17 * 1024 * 1024, 'x') + R"(",)");

    // The first ten characters of the valid document end with the closing quote of the devices
    // key, so the last entry puts its NUL between key and colon. That NUL is built with a count
    // because a plain literal would end at it. Two byte-order marks fail although one is accepted
    // further down.
    const std::string cases[] = {
        deepArrays,
        deepObjects,
        R"({"future":)" + deepArrays,
        R"({"devices":[],"automaticSwitching":true,"followSystemSounds":false,"x":)" + deepButClosed + "}",
        huge,
        withName("\xff\xfe"), // not UTF-8 at all
        withName("\xc0\xaf"), // overlong encoding
        withName("\xed\xa0\x80"), // an encoded surrogate
        withName("caf\xc3"), // truncated sequence
        withName("\\ud800"), // escaped lone surrogate
        "\xef\xbb\xbf\xef\xbb\xbf" + valid, // two byte-order marks
        valid.substr(0, 10) + std::string(1, '\0') + valid.substr(10),
    };
    for (const auto& document : cases) {
        SCOPED_TRACE(document.substr(0, 40));
        EXPECT_THROW(decodeSwitchPreferences(document), DecodingError);
    }

    // The loop above has already required a throw; this reads the message, to show that the depth
    // limit and not the missing brackets caused it.
    try {
        decodeSwitchPreferences(deepArrays);
    } catch (const DecodingError& error) {
        EXPECT_NE(std::string(error.what()).find("nested too deeply"), std::string::npos) << error.what();
    }
    // Twenty levels inside the outer object must pass and the hundred above must not, so the depth
    // limit lies between the two.
    const std::string moderatelyDeep = std::string(20, '[') + std::string(20, ']');
    EXPECT_NO_THROW(decodeSwitchPreferences(valid.substr(0, valid.size() - 1) + R"(,"x":)" + moderatelyDeep + "}"))
        << "unknown data nested a little deeper than the records is still fine";

    // Nesting the records need and text outside ASCII stay readable.
    EXPECT_EQ(decodeSwitchPreferences(withName("caf\xc3\xa9 \\u00e9 \\ud83c\\udfa7")).devices[0].name,
              "caf\xc3\xa9 \xc3\xa9 \xf0\x9f\x8e\xa7");
    EXPECT_EQ(decodeSwitchPreferences(std::string("\xef\xbb\xbf") + valid).automaticSwitching, true);
}

TEST(DevicesJSON, TextThatIsNotUTF8CannotBeWritten)
{
    SwitchPreferences preferences;
    // The byte FF cannot occur in UTF-8, and here it sits in a nested record, so the error has to
    // travel up through the whole document.
    preferences.devices = {DevicePreference("u", "bad \xff name", DeviceTransport::usb, true)};
    EXPECT_THROW(encodeJSON(preferences), EncodingError);
    EXPECT_THROW(encodeJSON(AudioDevice{1, "\xc3", "n", DeviceTransport::usb, std::nullopt}), EncodingError);
}
