/*
 * Drives the model through renames and hides against fake hardware and a fake store, then checks
 * the same customisations in the defaults-backed store. A custom name is laid over what the model
 * shows, while the stored rows keep the name the hardware gave; names and hidden uids sit beside
 * the rows, keyed by uid. The model tests compare what the model returns, what the store holds and
 * which outputs the hardware was told to set. The store tests run on in-memory defaults, so raw
 * values can be damaged between a save and a load. The last test joins both halves.
 */
#include "SwitcherModelFixture.h"

#include "core/DevicesJSON.h"
#include "core/InMemoryDefaults.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <nlohmann/json.hpp>

namespace quillmere::testing {
namespace {

using UIDs = std::vector<std::string>;

// Keeps the list's order, so a single comparison checks the names and the rank of the rows.
std::vector<std::string> names(const std::vector<DevicePreference>& list)
{
    std::vector<std::string> result;
    for (const auto& entry : list)
        result.push_back(entry.name);
    return result;
}

// An unknown uid gives an empty string, so a missing device fails the name comparison instead of
// ending the test.
std::string nameOf(const std::vector<AudioDevice>& devices, const std::string& uid)
{
    for (const auto& device : devices) {
        if (device.uid == uid)
            return device.name;
    }
    return {};
}

// Hardware and store belong to the fixture and stay when the model is replaced, which is what lets
// restart() show what was really kept.
class DeviceNamesTest : public SwitcherModelTest {
protected:
    // Speakers, headphones and a DAC, all connected, the Default list and one profile holding them.
    void startWithThree(std::uint32_t current = speakers.id)
    {
        // The profile ranks the DAC first, unlike the Default list, so a check can tell the two
        // apart: the speakers are at index 0 in one and at index 1 in the other.
        auto preferences = preferencesWith(entries({speakers, headphones, dac}));
        preferences.profiles = {{"P", "Focus", entries({dac, speakers, headphones}), false}};
        startWith({speakers, headphones, dac}, current, preferences);
    }

    // A new model over what the store holds, as after a restart.
    void restart()
    {
        // The fixture lets go of the old model before it makes the next. Whatever a test has
        // changed in hardware->devices by then is what the new model finds at start.
        model.reset();
        makeModel();
        model->start();
    }
};

TEST_F(DeviceNamesTest, ARenameShowsInEveryListAndDeviceWhileTheStoredRowsKeepTheOwnName)
{
    // given goes to renameDevice(), shown is the name expected afterwards, and renamed says
    // whether a custom name remains stored.
    struct Case {
        const char* name;
        std::string given;
        std::string shown;
        bool renamed;
    };
    // Cleaning comes before the comparison with the own name: " \t " trims to nothing and so
    // counts as empty. The last case goes in with 80 characters and comes out with 64.
    const std::vector<Case> cases{
        {"a name", "Desk speakers", "Desk speakers", true},
        {"trimmed", "  Desk speakers \n", "Desk speakers", true},
        {"line breaks inside become spaces", "Desk\nspeakers", "Desk speakers", true},
        {"empty gives the own name", "", "Speakers", false},
        {"white space only gives the own name", " \t ", "Speakers", false},
        {"the own name is no rename", "Speakers", "Speakers", false},
        {"cut to 64 characters", std::string(80, 'x'), std::string(64, 'x'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startWithThree();
        // Another name is set first, so the cases that expect "Speakers" prove that an existing
        // custom name is removed. Without this step they would pass even if renameDevice() ignored
        // an empty name.
        ASSERT_TRUE(model->renameDevice("speakers", "Something else"));
        ASSERT_TRUE(model->renameDevice("speakers", c.given));

        EXPECT_EQ(model->isRenamed("speakers"), c.renamed);
        EXPECT_EQ(names(model->preferences().devices), (UIDs{c.shown, "Headphones", "DAC"}));
        EXPECT_EQ(names(model->preferences().profiles[0].devices), (UIDs{"DAC", c.shown, "Headphones"}));
        EXPECT_EQ(nameOf(model->devices(), "speakers"), c.shown);
        EXPECT_EQ(model->currentDevice()->name, c.shown);
        EXPECT_EQ(model->ownName("speakers"), "Speakers");

        const auto& stored = store->stored;
        EXPECT_EQ(names(stored.devices), (UIDs{"Speakers", "Headphones", "DAC"})) << "the document keeps own names";
        EXPECT_EQ(names(stored.profiles[0].devices), (UIDs{"DAC", "Speakers", "Headphones"}));
        // An entry exists only while the shown name differs from the own one; giving the speakers
        // the name "Speakers" erases it.
        EXPECT_EQ(stored.customNames.contains("speakers"), c.renamed);
        EXPECT_TRUE(hardware->setOutputCalls.empty()) << "nothing reaches the sound server";
    }
}

TEST_F(DeviceNamesTest, UnknownDevicesAreRefusedAndAnUnchangedNameSavesNothing)
{
    startWithThree();
    // An unknown uid is answered with false or nullopt, and the refusals must not cost a save.
    EXPECT_FALSE(model->renameDevice("nowhere", "Name"));
    EXPECT_FALSE(model->setHidden("nowhere", true));
    EXPECT_EQ(model->ownName("nowhere"), std::nullopt);
    EXPECT_EQ(saveCount(), 0u);

    ASSERT_TRUE(model->renameDevice("dac", "Desk DAC"));
    // true means accepted, not changed. " Desk DAC " trims to the name already held, the
    // headphones have no custom name to drop and are not hidden, so of these four calls the first
    // alone saves.
    EXPECT_TRUE(model->renameDevice("dac", " Desk DAC "));
    EXPECT_TRUE(model->renameDevice("headphones", ""));
    EXPECT_TRUE(model->setHidden("headphones", false));
    EXPECT_EQ(saveCount(), 1u);
}

TEST_F(DeviceNamesTest, NamesAndHiddenDevicesSurviveARestartAndTheSinksOwnNameChanging)
{
    startWithThree();
    model->renameDevice("speakers", "Desk speakers");
    model->setHidden("dac", true);

    // The server now calls the speakers something else.
    hardware->devices[0].name = "Built-in Audio Analog Stereo";
    // Customisations are found by uid, and the uid is unchanged. The server's new name therefore
    // reaches ownName() and the stored row, while the lists go on showing "Desk speakers".
    restart();
    EXPECT_EQ(model->currentDevice()->name, "Desk speakers");
    EXPECT_EQ(model->preferences().devices[0].name, "Desk speakers");
    EXPECT_TRUE(model->isHidden("dac"));
    EXPECT_EQ(model->ownName("speakers"), "Built-in Audio Analog Stereo");
    EXPECT_EQ(store->stored.devices[0].name, "Built-in Audio Analog Stereo");

    // Removing the custom name uncovers the name the server gives now, not the "Speakers" known at
    // the first start. In the profile the speakers are at index 1, behind the DAC.
    model->renameDevice("speakers", "");
    EXPECT_EQ(model->currentDevice()->name, "Built-in Audio Analog Stereo");
    EXPECT_EQ(model->preferences().profiles[0].devices[1].name, "Built-in Audio Analog Stereo");

    // Renamed while disconnected: the own name is the last one seen.
    model->renameDevice("headphones", "Buds");
    // The headphones leave before the restart, so the new model has no connected device to ask.
    // Both "Buds" and the own name "Headphones" have to come from the store.
    hardware->devices = {speakers, dac};
    model->refresh(true);
    restart();
    EXPECT_EQ(model->preferences().devices[1].name, "Buds");
    EXPECT_EQ(model->ownName("headphones"), "Headphones");
    EXPECT_EQ(store->stored.devices[1].name, "Headphones");
}

TEST_F(DeviceNamesTest, AHiddenDeviceLeavesAutomaticSwitchingAndComesBackAtItsRank)
{
    startWithThree();
    // The speakers are the current output and rank first. Hiding them makes the headphones the
    // best shown row, and automatic switching acts on that at once.
    ASSERT_TRUE(model->setHidden("speakers", true));
    EXPECT_EQ(model->preferredDevice()->uid, "headphones");
    ASSERT_EQ(hardware->setOutputCalls.size(), 1u) << "hiding the current output switches, as excluding does";
    EXPECT_EQ(hardware->setOutputCalls[0].uid, "headphones");

    // Moves of the shown rows step over the hidden one, which keeps its place.
    model->move("headphones", -1);
    // The headphones already lead the shown rows, so a step up changes nothing. Swapping them with
    // the hidden speakers would alter a rank the user cannot see.
    EXPECT_EQ(uids(model->activeDevicePreferences()), (UIDs{"speakers", "headphones", "dac"}));
    // Here a shown row is directly above, so the DAC and the headphones trade indexes 1 and 2.
    model->move("dac", -1);
    EXPECT_EQ(uids(model->activeDevicePreferences()), (UIDs{"speakers", "dac", "headphones"}));
    EXPECT_EQ(model->preferredDevice()->uid, "dac");

    // Nothing has to be put back: the hidden row stayed at index 0, so once shown it outranks the
    // DAC and is switched to.
    ASSERT_TRUE(model->setHidden("speakers", false));
    EXPECT_EQ(uids(model->activeDevicePreferences()), (UIDs{"speakers", "dac", "headphones"}));
    EXPECT_EQ(model->preferredDevice()->uid, "speakers");
    EXPECT_EQ(hardware->setOutputCalls.back().uid, "speakers");
}

TEST_F(DeviceNamesTest, HidingWhilePausedOrHidingAnotherDeviceSwitchesNothing)
{
    startWithThree();
    // The DAC ranks last and is not the current output, so hiding it leaves the preferred device
    // as it was.
    model->setHidden("dac", true);
    EXPECT_TRUE(hardware->setOutputCalls.empty());
    model->setAutomaticSwitching(false);
    // Clears the record, so the check after the next hide speaks of that hide alone.
    forgetCalls();
    // While paused, a hidden device may stay the current output; hiding does not force a change by
    // itself.
    model->setHidden("speakers", true);
    EXPECT_TRUE(hardware->setOutputCalls.empty());
    EXPECT_EQ(model->currentDevice()->uid, "speakers");
}

TEST_F(DeviceNamesTest, ANewSinkNameTakingARowOverCarriesItsNameAndHiddenState)
{
    // The server adds ".2" after a name clash: the same device, a new uid.
    const AudioDevice usbOld{21, "alsa_output.usb-desk", "Desk DAC", DeviceTransport::builtIn, std::nullopt};
    // Name and transport match the old sink; the id and the uid differ.
    const AudioDevice usbNew{22, "alsa_output.usb-desk.2", "Desk DAC", DeviceTransport::builtIn, std::nullopt};
    startWith({speakers, usbOld}, speakers.id, preferencesWith(entries({speakers, usbOld})));
    model->renameDevice(usbOld.uid, "Desk");
    model->setHidden(usbOld.uid, true);

    // The old uid is gone before the new one appears, so its row is a disconnected one when the
    // restarted model meets usbNew.
    hardware->devices = {speakers};
    model->refresh(true);
    hardware->devices = {speakers, usbNew};
    restart();

    // Two rows, not three: the new uid replaces the old one at the same rank instead of being
    // added at the end.
    EXPECT_EQ(uids(model->activeDevicePreferences()), (UIDs{"speakers", usbNew.uid}));
    EXPECT_EQ(model->activeDevicePreferences()[1].name, "Desk");
    EXPECT_EQ(nameOf(model->devices(), usbNew.uid), "Desk");
    EXPECT_TRUE(model->isHidden(usbNew.uid));
    EXPECT_EQ(store->stored.customNames, (std::map<std::string, std::string>{{usbNew.uid, "Desk"}}))
        << "the old uid's entries go with its row";
    EXPECT_EQ(store->stored.hiddenUIDs, (std::set<std::string>{usbNew.uid}));
    EXPECT_EQ(store->stored.devices[1].name, "Desk DAC");
}

TEST_F(DeviceNamesTest, ForgettingADeviceNoListHoldsDropsItsNameAndHiddenState)
{
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones})));
    model->renameDevice("headphones", "Buds");
    model->setHidden("headphones", true);
    // The headphones are unplugged first, so forget() works on the row of an absent device. No
    // profile was added here that could still hold it.
    hardware->devices = {speakers};
    model->refresh(true);
    model->forget("headphones");
    EXPECT_TRUE(store->stored.customNames.empty());
    EXPECT_TRUE(store->stored.hiddenUIDs.empty());
}

// The store: the customisations beside the document, which keeps its format.

const std::string namesKey = UserDefaultsPreferencesStore::deviceNamesKey;
// Copies as std::string let a test append a suffix with +, as in hiddenKey + ".unreadable".
const std::string hiddenKey = UserDefaultsPreferencesStore::hiddenDevicesKey;

// One device is named and the other hidden, so a mix-up of the two kinds would show. The row
// itself says "Buds", the custom name "My buds".
SwitchPreferences customised()
{
    SwitchPreferences preferences;
    preferences.devices = {DevicePreference("bt-1", "Buds", DeviceTransport::bluetooth, true),
                           DevicePreference("hdmi", "HDMI 1", DeviceTransport::display, true)};
    preferences.customNames = {{"bt-1", "My buds"}};
    preferences.hiddenUIDs = {"hdmi"};
    return preferences;
}

TEST(DeviceCustomisationStore, NamesAndHiddenDevicesHaveTheirOwnKeysAndTheDocumentStaysAsItWas)
{
    InMemoryDefaults defaults;
    // Saving and loading use separate store objects, so the values can return only by way of the
    // defaults.
    UserDefaultsPreferencesStore(defaults).save(customised());
    EXPECT_EQ(UserDefaultsPreferencesStore(defaults).load(), customised());

    // The document must be byte for byte what preferences without any customisation encode to.
    auto plain = customised();
    plain.customNames.clear();
    plain.hiddenUIDs.clear();
    EXPECT_EQ(*defaults.data(UserDefaultsPreferencesStore::key), encodeJSON(plain));
    // The JSON library reads a list of pairs that start with a string as an object, here {"bt-1":
    // "My buds"}.
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(namesKey)), nlohmann::json({{"bt-1", "My buds"}}));
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(hiddenKey)), nlohmann::json({"hdmi"}));
}

TEST(DeviceCustomisationStore, UnchangedCustomisationsAreNotWrittenAgain)
{
    InMemoryDefaults defaults;
    UserDefaultsPreferencesStore store(defaults);
    auto preferences = store.load();
    // With no customisations yet, this save writes the document alone: one write.
    store.save(preferences);
    EXPECT_FALSE(defaults.contains(namesKey)) << "nothing to keep, nothing written";
    EXPECT_EQ(defaults.writeCount(), 1);
    store.save(customised());
    // The repeat finds names, hidden devices and days unchanged and skips them, but the document
    // is written again, which is the last 1 in the sum.
    store.save(customised());
    // The document, the names, the hidden devices and the days their rows were first seen; then the document.
    EXPECT_EQ(defaults.writeCount(), 1 + 4 + 1);
}

TEST(DeviceCustomisationStore, DamagedValuesAreSkippedAndKeptUntilTheUserChangesThem)
{
    InMemoryDefaults defaults;
    UserDefaultsPreferencesStore(defaults).save(customised());
    // A number and an empty string are no names, so those two entries are dropped and "hdmi" is
    // kept.
    defaults.setData(namesKey, R"({"bt-1": 7, "hdmi": "Television", "usb": ""})");
    // Without its closing bracket the text does not parse, so even the intact "hdmi" in it is not
    // used.
    defaults.setData(hiddenKey, "[\"hdmi\", 3");
    UserDefaultsPreferencesStore store(defaults);
    auto loaded = store.load();
    EXPECT_EQ(loaded.customNames, (std::map<std::string, std::string>{{"hdmi", "Television"}}));
    EXPECT_TRUE(loaded.hiddenUIDs.empty());
    // Saving exactly what load() gave counts as no change, although the empty set differs from the
    // damaged text.
    store.save(loaded);
    EXPECT_EQ(*defaults.data(hiddenKey), "[\"hdmi\", 3") << "not rewritten without a change";

    // A changed set is what allows the key to be overwritten.
    loaded.hiddenUIDs = {"bt-1"};
    store.save(loaded);
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(hiddenKey)), nlohmann::json({"bt-1"}));
    EXPECT_EQ(defaults.data(hiddenKey + ".unreadable"), "[\"hdmi\", 3") << "the unreadable value is kept aside";
    EXPECT_FALSE(defaults.contains(namesKey + ".unreadable")) << "a readable value with damaged entries is no loss";
}

TEST(DeviceCustomisationStore, AnUnreadableDocumentDoesNotCostTheNames)
{
    InMemoryDefaults defaults;
    UserDefaultsPreferencesStore(defaults).save(customised());
    defaults.setData(UserDefaultsPreferencesStore::key, "{ damaged");
    UserDefaultsPreferencesStore store(defaults);
    // The exception concerns the document; the same store object must remain usable for the save
    // that follows.
    EXPECT_ANY_THROW(store.load());
    // These preferences are built without knowledge of the stored names, so their lack of names
    // must not be taken for the user removing them.
    store.save(UserDefaultsPreferencesStore::firstLaunchPreferences());
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(namesKey)), nlohmann::json({{"bt-1", "My buds"}}));
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(hiddenKey)), nlohmann::json({"hdmi"}));
}

// The program after a damaged document: paused, and the user renames one device.
TEST(DeviceCustomisationStore, ARenameAfterAnUnreadableDocumentKeepsEveryOtherName)
{
    InMemoryDefaults defaults;
    auto stored = customised();
    // A second name gives the rename below something it could lose.
    stored.customNames.emplace("hdmi", "Television");
    UserDefaultsPreferencesStore(defaults).save(stored);
    defaults.setData(UserDefaultsPreferencesStore::key, "{ damaged");

    auto hardware = std::make_shared<FakeAudioHardware>();
    hardware->devices = {AudioDevice{1, "bt-1", "Buds", DeviceTransport::bluetooth, std::nullopt},
                         AudioDevice{2, "hdmi", "HDMI 1", DeviceTransport::display, std::nullopt}};
    hardware->defaultID = 1;
    auto model = SwitcherModel::create(hardware, std::make_unique<UserDefaultsPreferencesStore>(defaults),
                                       std::make_shared<ManualMainQueue>());
    model->start();
    ASSERT_TRUE(model->renameDevice("bt-1", "Running buds"));
    // The key holds the whole map, so the new name has to be merged with the entries already
    // there. A map built from this rename alone would drop "Television".
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(namesKey)),
              nlohmann::json({{"bt-1", "Running buds"}, {"hdmi", "Television"}}));
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(hiddenKey)), nlohmann::json({"hdmi"}));
    // The hidden state has reached the running model too, not just stayed in the defaults.
    EXPECT_TRUE(model->isHidden("hdmi"));
}

} // namespace
} // namespace quillmere::testing
