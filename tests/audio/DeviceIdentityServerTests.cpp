/*
 * Runs the engine against a sound server and follows its list of devices while virtual sinks come
 * and go. Each test loads sinks, starts a ServerEngine on an in-memory store, unloads or loads
 * sinks again, and pumps the engine's queue until the server's default sink and the model's rows
 * have settled. The sink helpers give a device the identifying properties of the server under
 * test, so the same scenario runs on PulseAudio and PipeWire. What a test varies is which of name,
 * serial, bus path and card number stays the same between two appearances.
 */
#include "ServerEngine.h"
#include "SharedSoundServer.h"

#include "core/InMemoryPreferencesStore.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

class DeviceIdentityServerTest : public SharedSoundServerTest {
protected:
    bool onPulseAudio() const { return GetParam() == SoundServerKind::pulseAudio; }

    // A USB sink with the properties each server sets (PipeWire writes ids as "0x…" and
    // keeps the ALSA card's name under another key).
    VirtualSink usbSink(const std::string& name, const std::string& serial, const std::string& busPath) const
    {
        // The serial is assigned and so replaces one the factory may have set, while the inserts
        // below leave a key that is already there untouched.
        auto sink = VirtualSink::usbHeadset(name, "Acme DAC");
        sink.properties["device.serial"] = serial;
        if (onPulseAudio()) {
            sink.properties.insert({{"device.vendor.id", "0d8c"},
                                    {"device.product.id", "0014"},
                                    {"device.bus_path", busPath},
                                    {"alsa.card_name", "USB Audio"},
                                    {"alsa.device", "0"}});
        } else {
            sink.properties.insert({{"device.vendor.id", "0x0d8c"},
                                    {"device.product.id", "0x0014"},
                                    {"device.bus-path", busPath},
                                    {"api.alsa.card.name", "USB Audio"},
                                    {"api.alsa.pcm.device", "0"}});
        }
        return sink;
    }

    // The card number is the part that may change between boots; the card's name, "HDA Intel PCH",
    // is the same in every sink made here and is what can link two of them.
    VirtualSink builtInCard(const std::string& name, const std::string& cardNumber) const
    {
        auto sink = VirtualSink::builtInSpeakers(name, "Laptop Speakers");
        if (onPulseAudio())
            sink.properties.insert(
                {{"alsa.card", cardNumber}, {"alsa.card_name", "HDA Intel PCH"}, {"alsa.device", "0"}});
        else
            sink.properties.insert(
                {{"api.alsa.card", cardNumber}, {"api.alsa.card.name", "HDA Intel PCH"}, {"api.alsa.pcm.device", "0"}});
        return sink;
    }

    // The address is fixed, so two sinks made here under different names are one and the same
    // headset.
    VirtualSink headset(const std::string& name) const
    {
        auto sink = VirtualSink::bluetoothHeadphones(name, "WH-1000XM4");
        if (onPulseAudio())
            sink.properties.insert({{"device.api", "bluez"}, {"device.string", "00:1B:66:AA:BB:CC"}});
        else
            sink.properties["api.bluez5.address"] = "00:1B:66:AA:BB:CC";
        return sink;
    }
};

std::vector<std::string> uids(const std::vector<DevicePreference>& list)
{
    std::vector<std::string> result;
    for (const auto& entry : list)
        result.push_back(entry.uid);
    return result;
}

} // namespace

// A device shows up under another sink name: its row takes the new name and
// keeps its rank and enabled state, and being first it is the default again.
TEST_P(DeviceIdentityServerTest, ADeviceUnderANewSinkNameKeepsItsRow)
{
    const std::string usbPort2 = "pci-0000:00:14.0-usb-0:2:1.0";
    // Each pair differs in the sink name but shares some stable property: the serial for the USB
    // cases, the address for Bluetooth, the card's name for the built-in card. In the last case
    // the bus path changes too, from port 2 to port 3, so the serial "Acme_DAC" has to carry the
    // match.
    const struct {
        const char* what;
        VirtualSink before;
        VirtualSink after;
    } cases[] = {
        {"another card profile", usbSink("alsa_output.usb-Acme_DAC_A1B2-00.analog-stereo", "Acme_DAC_A1B2", usbPort2),
         usbSink("alsa_output.usb-Acme_DAC_A1B2-00.iec958-stereo", "Acme_DAC_A1B2", usbPort2)},
        {"another Bluetooth profile",
         headset(onPulseAudio() ? "bluez_sink.00_1B_66_AA_BB_CC.a2dp_sink" : "bluez_output.00_1B_66_AA_BB_CC.1"),
         headset(onPulseAudio() ? "bluez_sink.00_1B_66_AA_BB_CC.handsfree_head_unit"
                                : "bluez_output.00_1B_66_AA_BB_CC.2")},
        {"a suffix after a name clash", usbSink("alsa_output.usb-Acme_DAC-00.analog-stereo", "Acme_DAC", usbPort2),
         usbSink("alsa_output.usb-Acme_DAC-00.analog-stereo.2", "Acme_DAC", usbPort2)},
        {"the cards numbered anew", builtInCard("alsa_output.0.analog-stereo", "0"),
         builtInCard("alsa_output.1.analog-stereo", "1")},
        {"a USB device on another port",
         usbSink("alsa_output.pci-0000_00_14.0-usb-0_2_1.0.analog-stereo", "Acme_DAC", usbPort2),
         usbSink("alsa_output.pci-0000_00_14.0-usb-0_3_1.0.analog-stereo", "Acme_DAC", "pci-0000:00:14.0-usb-0:3:1.0")},
    };
    // Loaded once for all cases, so the default has somewhere to go whenever a case's device is
    // away.
    const auto fallback = load(VirtualSink::plain("fallback", "Fallback"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The device is there before the engine starts, so the engine finds it in its first look
        // at the server.
        auto device = load(c.before);
        SwitchPreferences preferences;
        // No sink called "top" is ever loaded. Its row holds the first rank, so a device that
        // keeps its row must come back at index 1 and not simply at the head of the list.
        preferences.devices = {DevicePreference("top", "Away", DeviceTransport::usb, true),
                               DevicePreference("fallback", "Fallback", DeviceTransport::virtual_, true)};
        preferences.automaticSwitching = true;
        // Every case has an engine and a store of its own, so rows learned in one case can't show
        // up in the next.
        ServerEngine engine(server().serverAddress(), std::make_unique<InMemoryPreferencesStore>(preferences));
        const auto& queue = engine.queue;
        const auto& model = engine.model;
        // The device is new, appended last; the user ranks it above the fallback.
        ASSERT_EQ(uids(model->preferences().devices), (std::vector<std::string>{"top", "fallback", c.before.name}));
        // One step up takes the row from index 2 to index 1. The default is checked straight
        // after, without pumping the queue, so the switch must have been made when move returns.
        model->move(c.before.name, -1);
        ASSERT_EQ(server().defaultSinkName(), c.before.name);

        unload(device);
        // Waiting for the fallback proves that the engine has seen the device go before it returns
        // under its other name.
        ASSERT_TRUE(queue->runUntil([&] { return server().defaultSinkName() == "fallback"; }, 5s));
        device = load(c.after);
        EXPECT_TRUE(queue->runUntil(
            [&] {
                return server().defaultSinkName() == c.after.name
                    && uids(model->preferences().devices) == std::vector<std::string>{"top", c.after.name, "fallback"};
            },
            5s))
            << "default " << server().defaultSinkName();
        // The wait above yields only true or false; comparing the lists again prints both of them
        // when they differ.
        EXPECT_EQ(uids(model->preferences().devices), (std::vector<std::string>{"top", c.after.name, "fallback"}));
        EXPECT_TRUE(model->preferences().devices[1].isEnabled);
        // The message is read only when the expectation fails, which is when the optional holds a
        // value.
        EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
        model->stop();
        unload(device);
    }
    unload(fallback);
}

// Two identical USB devices told apart only by their serials: the second is a
// row of its own, whether it comes alone or beside the first.
TEST_P(DeviceIdentityServerTest, IdenticalDevicesWithDifferentSerialsStayTwoRows)
{
    // Both sinks share the description, vendor id and product id. The name, serial and bus path
    // differ.
    const auto first =
        usbSink("alsa_output.usb-Acme_DAC_A1B2-00.analog-stereo", "Acme_DAC_A1B2", "pci-0000:00:14.0-usb-0:2:1.0");
    const auto second =
        usbSink("alsa_output.usb-Acme_DAC_C3D4-00.analog-stereo", "Acme_DAC_C3D4", "pci-0000:00:14.0-usb-0:3:1.0");
    load(VirtualSink::plain("fallback", "Fallback"));
    auto firstModule = load(first);

    SwitchPreferences preferences;
    preferences.devices = {DevicePreference(first.name, "Acme DAC", DeviceTransport::usb, true),
                           DevicePreference("fallback", "Fallback", DeviceTransport::virtual_, true)};
    preferences.automaticSwitching = true;
    ServerEngine engine(server().serverAddress(), std::make_unique<InMemoryPreferencesStore>(preferences));
    const auto& queue = engine.queue;
    const auto& model = engine.model;
    ASSERT_EQ(server().defaultSinkName(), first.name);

    unload(firstModule);
    ASSERT_TRUE(queue->runUntil([&] { return server().defaultSinkName() == "fallback"; }, 5s));
    // The second device arrives while the first is away, when it could most easily be mistaken for
    // the first under a new name.
    load(second);
    // The absent first device keeps index 0 and the newcomer is appended last, below the fallback.
    const std::vector<std::string> expected{first.name, "fallback", second.name};
    EXPECT_TRUE(queue->runUntil([&] { return uids(model->preferences().devices) == expected; }, 5s));
    // The condition is never true, so the queue runs for the full time. Checking at once would
    // miss a later step that merges or reorders the rows.
    queue->runUntil([] { return false; }, 3500ms); // the whole debounced sequence
    EXPECT_EQ(uids(model->preferences().devices), expected);
    EXPECT_EQ(server().defaultSinkName(), "fallback");

    // Now both devices are present. The first finds its old row at index 0 and becomes the default
    // again, and the second must keep its row.
    load(first);
    EXPECT_TRUE(queue->runUntil([&] { return server().defaultSinkName() == first.name; }, 5s));
    queue->runUntil([] { return false; }, 3500ms);
    EXPECT_EQ(uids(model->preferences().devices), expected);
    model->stop();
}

// The TEST_P bodies run only for the parameters a suite is instantiated with.
QUILLMERE_ON_BOTH_SERVERS(DeviceIdentityServerTest);
