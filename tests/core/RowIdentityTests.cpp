/*
 * Checks that a preferences row stays with its device when the uid it was stored under changes.
 * One test starts the fixture's model on a row saved under a sink name that a port lists as a
 * former uid. The other starts a fresh model three times over one InMemoryDefaults, so saved
 * settings carry over as they would across restarts.
 */
#include "SwitcherModelFixture.h"

#include "core/InMemoryDefaults.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <nlohmann/json.hpp>

namespace quillmere::testing {
namespace {

using UIDs = std::vector<std::string>;

AudioDevice withIdentity(AudioDevice device, std::string identity, std::vector<std::string> formerUIDs = {})
{
    device.identity = std::move(identity);
    device.formerUIDs = std::move(formerUIDs);
    return device;
}

// The ports of a laptop's codec as rows, the speakers' played by the analog sink.
const std::string analogSink = "alsa_output.pci-0000_00_1f.3.analog-stereo";
const auto speakerPort = withIdentity({0x80003001u, "alsa:HDA Intel PCH/analog-output-speaker",
                                       "Speakers \u2013 Built-in Audio", DeviceTransport::builtIn, std::nullopt},
                                      "alsa:HDA Intel PCH/analog-output-speaker", {analogSink});
// Has no former uid, so the stored sink row can match only the speakers, although both ports
// belong to the same card.
const auto displayPort =
    withIdentity({0x80003004u, "alsa:HDA Intel PCH/hdmi-output-1", "HDMI / DisplayPort 2 \u2013 Built-in Audio",
                  DeviceTransport::display, std::nullopt},
                 "alsa:HDA Intel PCH/hdmi-output-1");

// A USB DAC whose sink name follows its profile.
AudioDevice usbDAC(std::uint32_t id, const std::string& profile)
{
    // The profile changes only the uid; the identity is the same for each profile, which is what
    // ties the two sink names to one DAC.
    auto device = withIdentity({id, "alsa_output.usb-Acme_DAC-00." + profile, "Acme DAC", DeviceTransport::usb, true},
                               "usb:20b1:0001:Acme_DAC#0");
    return device;
}

} // namespace

TEST_F(SwitcherModelTest, AStoredSinkRowBecomesTheRowOfThePortThatSinkPlays)
{
    auto preferences = preferencesWith(
        {DevicePreference(dac, true),
         DevicePreference(analogSink, "Built-in Audio Analog Stereo", DeviceTransport::builtIn, false)});
    preferences.customNames = {{analogSink, "Laptop"}};
    startWith({dac, speakerPort, displayPort}, dac.id, preferences);

    const auto& list = model->preferences().devices;
    // The sink's row keeps its second place under the port's uid, while the HDMI port matches no
    // row and is added at the end.
    EXPECT_EQ(uids(list), (UIDs{dac.uid, speakerPort.uid, displayPort.uid}));
    EXPECT_FALSE(list[1].isEnabled) << "its rank and state are the sink row's";
    EXPECT_EQ(list[1].name, "Laptop") << "and so is the name the user gave it";
    EXPECT_FALSE(model->isRenamed(analogSink));
    // Comparing the whole map also proves that the old key is gone, not merely copied.
    EXPECT_EQ(store->stored.customNames, (std::map<std::string, std::string>{{speakerPort.uid, "Laptop"}}));
}

TEST(RowIdentityAcrossRestarts, ADeviceBackUnderAnotherSinkNameAfterARestartKeepsItsRow)
{
    InMemoryDefaults defaults;
    auto queue = std::make_shared<ManualMainQueue>();
    auto hardware = std::make_shared<FakeAudioHardware>();
    const auto run = [&](std::vector<AudioDevice> connected, std::optional<std::uint32_t> current) {
        hardware->devices = std::move(connected);
        hardware->defaultID = current;
        // A new store each time means the model can know earlier rows only through the shared
        // defaults.
        auto model = SwitcherModel::create(hardware, std::make_unique<UserDefaultsPreferencesStore>(defaults), queue);
        model->start();
        auto list = model->preferences().devices;
        model->stop();
        return list;
    };
    const auto stereo = usbDAC(10, "analog-stereo");
    const auto digital = usbDAC(11, "iec958-stereo");

    run({speakers, stereo}, speakers.id);
    // An absent uid yields "" here, so a missing entry fails the comparison below instead of
    // throwing.
    const auto identities = nlohmann::json::parse(*defaults.data(UserDefaultsPreferencesStore::deviceIdentitiesKey));
    EXPECT_EQ(identities.value(stereo.uid, ""), stereo.identity) << "kept beside the document";

    // Unplugged, then back on another profile while the program was not running.
    run({speakers}, speakers.id);
    // The DAC is listed first on purpose: the expected order, speakers then DAC, can come only
    // from the stored rows.
    const auto list = run({digital, speakers}, speakers.id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, speakers.uid);
    EXPECT_EQ(list[1].uid, digital.uid) << "the row of the same DAC, not a new one";
}

} // namespace quillmere::testing
