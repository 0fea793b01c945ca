/*
 * Checks seven transports against their raw value, label and symbol, and reads the raw value back
 * to the transport it came from. A second test feeds near misses to the same reverse lookup, which
 * must answer nullopt for them. The last test builds a DevicePreference from an AudioDevice and
 * compares it with one spelled out by hand.
 */
#include "core/Devices.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(DeviceTransport, EveryCaseHasItsRawValueLabelAndSymbol)
{
    struct Case {
        DeviceTransport transport;
        const char* raw;
        const char* label;
        const char* symbol;
    };
    const Case cases[] = {
        {DeviceTransport::builtIn, "builtIn", "Built-in", "laptopcomputer"},
        {DeviceTransport::bluetooth, "bluetooth", "Bluetooth", "headphones"},
        {DeviceTransport::usb, "usb", "USB", "hifispeaker.fill"},
        {DeviceTransport::display, "display", "Display", "display"},
        {DeviceTransport::airPlay, "airPlay", "AirPlay", "airplayaudio"},
        {DeviceTransport::virtual_, "virtual", "Virtual", "waveform.path"},
        {DeviceTransport::other, "other", "Audio device", "speaker.wave.2.fill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.transport), c.raw);
        EXPECT_EQ(label(c.transport), c.label);
        EXPECT_EQ(symbol(c.transport), c.symbol);
        // Closes the round trip: two transports that shared a raw value could not both come back
        // as themselves.
        EXPECT_EQ(transportFromRawValue(c.raw), c.transport);
    }
}

TEST(DeviceTransport, RawValueMustMatchExactly)
{
    // "USB" and "Built-in" are labels, so a lookup that fell back to labels or ignored letter case
    // would fail here.
    for (const char* raw : {"BuiltIn", "USB", "Virtual", "airplay", "", " usb", "usb ", "Built-in", "unknown"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(transportFromRawValue(raw), std::nullopt);
    }
}

TEST(DevicePreference, MadeFromADeviceCopiesItsFieldsAndTakesTheEnabledFlag)
{
    const AudioDevice device{42, "uid-1", "Desk Speakers", DeviceTransport::usb, false};
    const DevicePreference entry(device, false);
    // The device's id 42 has no counterpart here, because the preference's own id is the uid.
    EXPECT_EQ(entry, DevicePreference("uid-1", "Desk Speakers", DeviceTransport::usb, false, false));
    EXPECT_EQ(entry.id(), "uid-1");
    EXPECT_NE(entry, DevicePreference(device, true));
    EXPECT_NE(DevicePreference("u", "n", DeviceTransport::usb, true, std::nullopt),
              DevicePreference("u", "n", DeviceTransport::usb, true, false))
        << "an absent capability equals only an absent one";
}
