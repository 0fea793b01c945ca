/*
 * Checks the text by which an output is recognised again, built either from the server's
 * properties or, from the name alone, with a name: form as the fallback. Both ways must give a
 * Bluetooth device the same identity, and PulseAudio and PipeWire must agree on the same hardware
 * although they spell its properties differently. Each table row is one case.
 */
#include "core/DeviceIdentity.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(DeviceIdentity, FromPropertiesAsEachServerSetsThem)
{
    // What differs between servers or between plug-ins must not count: the two USB rows have
    // different card numbers and bus paths but one result, with 0x0D8C reduced to 0d8c. The part
    // after # is the ALSA device number and is left out when there is none. A missing serial
    // leaves its place empty after the last colon. Bluetooth addresses come out in upper case, and
    // an empty result means that the properties identify nothing.
    const struct {
        const char* what;
        DeviceIdentity::Properties properties;
        std::string expected;
    } cases[] = {
        {"PulseAudio's USB sink",
         {{"device.bus", "usb"},
          {"device.vendor.id", "0d8c"},
          {"device.product.id", "0014"},
          {"device.serial", "Acme_DAC_A1B2"},
          {"device.bus_path", "pci-0000:00:14.0-usb-0:2:1.0"},
          {"alsa.card", "1"},
          {"alsa.card_name", "USB Audio"},
          {"alsa.device", "0"}},
         "usb:0d8c:0014:Acme_DAC_A1B2#0"},
        {"PipeWire's USB device and node",
         {{"device.bus", "usb"},
          {"device.vendor.id", "0x0D8C"},
          {"device.product.id", "0x0014"},
          {"device.serial", "Acme_DAC_A1B2"},
          {"device.bus-path", "pci-0000:00:14.0-usb-0:3:1.0"},
          {"api.alsa.card", "2"},
          {"api.alsa.pcm.device", "0"}},
         "usb:0d8c:0014:Acme_DAC_A1B2#0"},
        {"a USB device without a serial",
         {{"device.bus", "usb"}, {"device.vendor.id", "0d8c"}, {"device.product.id", "0014"}},
         "usb:0d8c:0014:"},
        {"a USB bus without ids falls back to the card",
         {{"device.bus", "usb"}, {"alsa.card_name", "USB Audio"}, {"alsa.device", "1"}},
         "alsa:USB Audio#1"},
        {"PulseAudio's built-in card",
         {{"device.bus", "pci"}, {"alsa.card", "0"}, {"alsa.card_name", "HDA Intel PCH"}, {"alsa.device", "3"}},
         "alsa:HDA Intel PCH#3"},
        {"PipeWire's built-in card",
         {{"api.alsa.card", "1"}, {"api.alsa.card.name", "HDA Intel PCH"}},
         "alsa:HDA Intel PCH"},
        {"PulseAudio's Bluetooth card",
         {{"device.bus", "bluetooth"}, {"device.api", "bluez"}, {"device.string", "00:1b:66:aa:bb:cc"}},
         "bluetooth:00:1B:66:AA:BB:CC"},
        {"PipeWire's Bluetooth node",
         {{"device.api", "bluez5"}, {"api.bluez5.address", "00:1B:66:AA:BB:CC"}},
         "bluetooth:00:1B:66:AA:BB:CC"},
        {"a Bluetooth device string that isn't an address",
         {{"device.bus", "bluetooth"}, {"device.string", "hci0"}},
         ""},
        {"an ALSA device string is no address", {{"device.string", "00:1b:66:aa:bb:cc"}}, ""},
        {"a null sink", {{"device.class", "abstract"}}, ""},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows fail at the same line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeviceIdentity::fromProperties(c.properties), c.expected);
    }
}

TEST(DeviceIdentity, FromNameDropsOnlyAServerSuffix)
{
    // A final .2 or .12 is dropped, so a device that comes back under a numbered name keeps its
    // identity. Four digits, digits followed by a letter, a lone dot, and a suffix with nothing
    // before it all stay. A Bluetooth address is read only with the Bluetooth transport, from a
    // bluez_sink or bluez_output name with all six pairs; otherwise the name is used, and there a
    // final .1 stays too.
    const struct {
        const char* name;
        DeviceTransport transport;
        std::string expected;
    } cases[] = {
        {"alsa_output.usb-Acme_DAC-00.analog-stereo", DeviceTransport::usb,
         "name:alsa_output.usb-Acme_DAC-00.analog-stereo"},
        {"alsa_output.usb-Acme_DAC-00.analog-stereo.2", DeviceTransport::usb,
         "name:alsa_output.usb-Acme_DAC-00.analog-stereo"},
        {"alsa_output.usb-Acme_DAC-00.analog-stereo.12", DeviceTransport::usb,
         "name:alsa_output.usb-Acme_DAC-00.analog-stereo"},
        {"sink.1234", DeviceTransport::other, "name:sink.1234"},
        {"sink.2a", DeviceTransport::other, "name:sink.2a"},
        {".2", DeviceTransport::other, "name:.2"},
        {"sink.", DeviceTransport::other, "name:sink."},
        {"bluez_sink.00_1B_66_AA_BB_CC.a2dp_sink", DeviceTransport::bluetooth, "bluetooth:00:1B:66:AA:BB:CC"},
        {"bluez_output.00:1b:66:aa:bb:cc.1", DeviceTransport::bluetooth, "bluetooth:00:1B:66:AA:BB:CC"},
        {"bluez_output.00_1B_66_AA_BB_CC.1", DeviceTransport::virtual_, "name:bluez_output.00_1B_66_AA_BB_CC.1"},
        {"bluez_sink.00_1B_66_AA_BB.a2dp_sink", DeviceTransport::bluetooth, "name:bluez_sink.00_1B_66_AA_BB.a2dp_sink"},
        {"bluez_source.00_1B_66_AA_BB_CC.a2dp_source", DeviceTransport::bluetooth,
         "name:bluez_source.00_1B_66_AA_BB_CC.a2dp_source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceIdentity::fromName(c.name, c.transport), c.expected);
    }
}
