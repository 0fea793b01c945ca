/*
 * Checks how a USB audio UID is split into its parts, how its instance is read as a port location,
 * and when a device can be followed to another port. The last step builds on the first two: the
 * UID must parse, its instance must be a location, and that location must match a registry entry.
 * Where the evidence is missing the answer is no value, which is different from a definite no.
 */
#include "core/USBDeviceIdentity.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(USBDeviceUID, ParsesTheFivePartForm)
{
    const auto uid = USBDeviceUID::parse("AppleUSBAudioEngine:Focusrite:Scarlett 2i2:14130000:1,2");
    ASSERT_TRUE(uid);
    // The leading engine name is checked but not kept, and the interface list stays as text.
    EXPECT_EQ(*uid, (USBDeviceUID{"Focusrite", "Scarlett 2i2", "14130000", "1,2"}));
    EXPECT_EQ(uid->locationID(), 0x14130000u);

    const auto serial = USBDeviceUID::parse("AppleUSBAudioEngine:Vendor:Model:SN-12 34:3");
    ASSERT_TRUE(serial) << "the instance may be any per-unit identifier";
    EXPECT_EQ(serial->instance, "SN-12 34");
    EXPECT_EQ(serial->locationID(), std::nullopt);

    // The largest interface number that fits in 32 bits; one more is rejected in the next test.
    EXPECT_TRUE(USBDeviceUID::parse("AppleUSBAudioEngine:V:M:1:4294967295"));
}

TEST(USBDeviceUID, RejectsEveryOtherForm)
{
    for (const char* uid : {
             "AppleUSBAudioEngine:V:M:14130000",         // four parts
             "AppleUSBAudioEngine:V:M:14130000:1:2",     // six parts
             "AppleUSBAudioEngine::M:14130000:1",        // empty manufacturer
             "AppleUSBAudioEngine:V::14130000:1",        // empty product
             "AppleUSBAudioEngine:V:M::1",               // empty instance
             "AppleUSBAudioEngine:V:M:14130000:",        // empty interfaces
             "appleusbaudioengine:V:M:14130000:1",       // other letter case
             "AppleUSBAudioEngine :V:M:14130000:1",
             "AppleUSBAudioEngine:V:M:14130000:1,,2",    // empty interface entry
             "AppleUSBAudioEngine:V:M:14130000:1,",
             "AppleUSBAudioEngine:V:M:14130000:1,a",     // non-digit entry
             "AppleUSBAudioEngine:V:M:14130000:-1",
             "AppleUSBAudioEngine:V:M:14130000: 1",
             "AppleUSBAudioEngine:V:M:14130000:4294967296", // beyond 32 bits
             "alsa_output.usb-Focusrite_Scarlett_2i2-00.analog-stereo",
             "",
         }) {
        SCOPED_TRACE(uid);
        EXPECT_EQ(USBDeviceUID::parse(uid), std::nullopt);
    }
}

// One to eight hexadecimal digits in either case are accepted. Zero counts as no location,
// whatever its length.
TEST(USBDeviceUID, LocationIsTheInstanceReadAsHexadecimal)
{
    // The prefix and sign cases matter because strtoul with base 16 would accept them, so the
    // digits have to be checked separately.
    const struct {
        const char* instance;
        std::optional<std::uint32_t> location;
    } cases[] = {
        {"14130000", 0x14130000u},
        {"fFfFfFfF", 0xffffffffu},
        {"1", 1u},
        {"00000001", 1u},
        {"141300000", std::nullopt}, // nine digits
        {"1413000g", std::nullopt},
        {"0x141300", std::nullopt},
        {"-1413000", std::nullopt},
        {"+1413000", std::nullopt},
        {"00000000", std::nullopt},
        {"0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instance);
        // The outer parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((USBDeviceUID{"V", "M", c.instance, "1"}.locationID()), c.location);
    }
}

// A definite yes needs one matching device at the UID's location with a known serial index of 0
// and no serial text. A second identical device or any sign of a serial number gives a definite
// no.
TEST(USBDeviceIdentity, CanFollowPortChangesOnlyWhenTheDeviceIsKnownToBeSerialLessAndUnique)
{
    const std::string uid = "AppleUSBAudioEngine:Acme:Headset:00140000:1,2";
    // The defaults describe the headset at the location named in the UID, so each case spells out
    // just what differs.
    const auto device = [](std::optional<std::int64_t> index, std::optional<std::string> serial,
                           std::uint32_t location = 0x00140000, std::string product = "Headset") {
        return USBRegistryDevice{"Acme", std::move(product), location, index, std::move(serial)};
    };
    // Index 3 without a text still means that a serial is declared, giving false, while a missing
    // index proves nothing and gives no value. Names are compared with letter case, so "headset"
    // does not match "Headset".
    const struct {
        const char* what;
        std::string uid;
        std::vector<USBRegistryDevice> registry;
        std::optional<bool> expected;
    } cases[] = {
        {"serial-less, unique, at its location", uid, {device(0, std::nullopt)}, true},
        {"empty serial counts as none", uid, {device(0, "")}, true},
        {"other devices don't matter", uid, {device(0, std::nullopt), device(3, "X", 1, "Mouse")}, true},
        {"two identical devices", uid, {device(0, std::nullopt), device(0, std::nullopt, 0x00150000)}, false},
        {"has a serial number", uid, {device(0, "A1B2")}, false},
        {"declares a serial index", uid, {device(3, std::nullopt)}, false},
        {"serial index unknown", uid, {device(std::nullopt, std::nullopt)}, std::nullopt},
        {"instance is not its current location", uid, {device(0, std::nullopt, 0x00150000)}, std::nullopt},
        {"instance is no location at all", "AppleUSBAudioEngine:Acme:Headset:SERIAL:1", {device(0, std::nullopt)},
         std::nullopt},
        {"not in the registry", uid, {device(0, std::nullopt, 0x00140000, "headset")}, std::nullopt},
        {"empty registry", uid, {}, std::nullopt},
        {"not a USB audio UID", "alsa_output.usb-Acme_Headset-00.analog-stereo", {device(0, std::nullopt)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole optionals, because one that holds false would still pass a plain truth
        // test.
        EXPECT_EQ(USBDeviceIdentity::canFollowPortChanges(c.uid, c.registry), c.expected);
    }
}
