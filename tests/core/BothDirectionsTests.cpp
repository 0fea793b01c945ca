// What switching does the same way for outputs and inputs, run once per direction.
#include "SwitcherModelFixture.h"

#include <functional>
#include <ostream>

namespace quillmere::testing {
namespace {

// Time enough for the debounce and the later refreshes to run, so that a test can then expect no
// further switch.
constexpr auto settling = seconds(3.0);

// One direction as a test sees it: its side of the fake hardware and its engine's operations.
struct Direction {
    const char* name;
    // The fixture reads the entries 0, 1 and 2 as best, second and third, so a direction needs at
    // least three.
    std::vector<AudioDevice> devices; // the best ranked first
    AudioChange devicesChange;
    AudioChange defaultChange;
    // These return references because the tests change the fake hardware through them: they add
    // and erase devices and set the default directly.
    std::vector<AudioDevice>& (*connected)(FakeAudioHardware&);
    std::optional<std::uint32_t>& (*defaultOf)(FakeAudioHardware&);
    std::vector<std::string> (*switches)(const FakeAudioHardware&);
    // What the engine has handed the device layer for the moment the default vanishes; the tests
    // read its candidates, in rank order.
    const VanishedOutputReplacing::Replacement& (*replacement)(const FakeAudioHardware&);
    void (*unplug)(FakeAudioHardware&, const std::string&, std::optional<std::uint32_t>);
    // The engine's list and settings, and where they are stored.
    const std::vector<DevicePreference>& (*list)(const SwitcherModel&);
    bool (*automaticSwitching)(const SwitcherModel&);
    std::optional<std::uint32_t> (*current)(const SwitcherModel&);
    // The operation goes by name so that one table of cases serves both directions. Only
    // moveToRankOf and rename read other; the rest ignore it.
    void (*edit)(SwitcherModel&, const std::string& operation, const std::string& uid, const std::string& other);
    // For inputs this goes through state.inputs, which must be set before the call.
    SwitchPreferences& (*stored)(FakePreferencesStore::State&);
};

// GoogleTest finds this by its name and prints the direction's name in failures instead of the
// bytes of the struct.
void PrintTo(const Direction& direction, std::ostream* out)
{
    *out << direction.name;
}

// A name that matches no branch does nothing, without an error, so a new operation has to be added
// both here and in editInputs.
void editOutputs(SwitcherModel& model, const std::string& operation, const std::string& uid, const std::string& other)
{
    if (operation == "moveToFirst")
        model.moveToFirst(uid);
    else if (operation == "moveToRankOf")
        model.moveToRankOf(uid, other);
    else if (operation == "moveUp2")
        model.move(uid, -2);
    else if (operation == "disable")
        model.setEnabled(uid, false);
    else if (operation == "hide")
        model.setHidden(uid, true);
    else if (operation == "useNow")
        model.useNow(uid);
    else if (operation == "resume")
        model.setAutomaticSwitching(true);
    else if (operation == "rename")
        model.renameDevice(uid, other);
}

// Takes the same names as editOutputs but acts on model.inputs(). Resuming differs: inputs have
// resume(), where outputs set automatic switching to true.
void editInputs(SwitcherModel& model, const std::string& operation, const std::string& uid, const std::string& other)
{
    auto& inputs = model.inputs();
    if (operation == "moveToFirst")
        inputs.moveToFirst(uid);
    else if (operation == "moveToRankOf")
        inputs.moveToRankOf(uid, other);
    else if (operation == "moveUp2")
        inputs.move(uid, -2);
    else if (operation == "disable")
        inputs.setEnabled(uid, false);
    else if (operation == "hide")
        inputs.setHidden(uid, true);
    else if (operation == "useNow")
        inputs.useNow(uid);
    else if (operation == "resume")
        inputs.resume();
    else if (operation == "rename")
        inputs.renameDevice(uid, other);
}

// These three must stand above inputs, which copies them when it is initialised; objects in one
// file are initialised in the order they are written.
const AudioDevice microphone{11, "mic", "Internal Microphone", DeviceTransport::builtIn, std::nullopt};
const AudioDevice headsetMicrophone{12, "headset-mic", "Headset Microphone", DeviceTransport::usb, std::nullopt};
const AudioDevice webcam{13, "webcam", "Webcam", DeviceTransport::usb, std::nullopt};

// The members are filled by position, so the order here must match the struct. The lambdas capture
// nothing, which lets them become plain function pointers, and those that return references spell
// the type out, as a deduced type would be a copy.
const Direction outputs{
    "outputs",
    {dac, headphones, speakers},
    AudioChange::devices,
    AudioChange::defaultOutput,
    [](FakeAudioHardware& hardware) -> std::vector<AudioDevice>& { return hardware.devices; },
    [](FakeAudioHardware& hardware) -> std::optional<std::uint32_t>& { return hardware.defaultID; },
    [](const FakeAudioHardware& hardware) {
        // Output calls are records, input calls are plain uids already. Reducing these to uids, in
        // call order, lets the tests compare both directions alike.
        std::vector<std::string> uids;
        for (const auto& call : hardware.setOutputCalls)
            uids.push_back(call.uid);
        return uids;
    },
    [](const FakeAudioHardware& hardware) -> const VanishedOutputReplacing::Replacement& {
        return hardware.replacement;
    },
    [](FakeAudioHardware& hardware, const std::string& uid, std::optional<std::uint32_t> fallback) {
        hardware.unplug(uid, fallback);
    },
    [](const SwitcherModel& model) -> const std::vector<DevicePreference>& { return model.activeDevicePreferences(); },
    [](const SwitcherModel& model) { return model.automaticSwitching(); },
    [](const SwitcherModel& model) { return model.currentOutputID(); },
    &editOutputs,
    [](FakePreferencesStore::State& state) -> SwitchPreferences& { return state.stored; },
};

// The same positions as in outputs, each leading to the input side of the fake hardware, the model
// or the store.
const Direction inputs{
    "inputs",
    {headsetMicrophone, webcam, microphone},
    AudioChange::inputDevices,
    AudioChange::defaultInput,
    [](FakeAudioHardware& hardware) -> std::vector<AudioDevice>& { return hardware.inputs; },
    [](FakeAudioHardware& hardware) -> std::optional<std::uint32_t>& { return hardware.defaultInput; },
    [](const FakeAudioHardware& hardware) { return hardware.setInputCalls; },
    [](const FakeAudioHardware& hardware) -> const VanishedOutputReplacing::Replacement& {
        return hardware.inputReplacement;
    },
    [](FakeAudioHardware& hardware, const std::string& uid, std::optional<std::uint32_t> fallback) {
        hardware.unplugInput(uid, fallback);
    },
    [](const SwitcherModel& model) -> const std::vector<DevicePreference>& {
        return model.inputs().devicePreferences();
    },
    [](const SwitcherModel& model) { return model.inputs().automaticSwitching(); },
    [](const SwitcherModel& model) { return model.inputs().currentID(); },
    &editInputs,
    [](FakePreferencesStore::State& state) -> SwitchPreferences& { return state.inputs->stored; },
};

class BothDirectionsTest : public SwitcherModelTest, public ::testing::WithParamInterface<Direction> {
protected:
    // Must stay the first of these members: best, second and third are initialised from it, in the
    // order of declaration.
    const Direction& side = GetParam();
    const AudioDevice& best = side.devices[0];
    const AudioDevice& second = side.devices[1];
    const AudioDevice& third = side.devices[2];

    // The direction's devices connected and ranked as given, the other direction empty.
    void startSide(std::vector<AudioDevice> connected, std::optional<std::uint32_t> current,
                   std::vector<AudioDevice> ranked, bool automaticSwitching = true)
    {
        // Comes before side.stored() below, which dereferences this pointer when the direction is
        // inputs. A new state also drops what an earlier startSide in the same test had stored.
        store->inputs = std::make_shared<FakePreferencesStore::State>();
        hardware->devices.clear();
        hardware->inputs.clear();
        // Both device lists are cleared first, then the tested side is filled, so the other
        // direction has nothing to switch to.
        side.connected(*hardware) = std::move(connected);
        side.defaultOf(*hardware) = current;
        // Written before the tested side's preferences. For outputs the next line replaces this
        // same object, so the other order would leave the list empty.
        store->stored = preferencesWith({}, true);
        side.stored(*store) = preferencesWith(entries(ranked), automaticSwitching);
        makeModel();
        model->start();
        // start() may switch and save by itself. Forgetting those calls means that a test sees
        // only what its own steps caused.
        forgetCalls();
        hardware->setInputCalls.clear();
        store->inputs->saves.clear();
    }

    // The uids in rank order, with disabled and hidden rows included.
    std::vector<std::string> listed() const { return uids(side.list(*model)); }
    std::optional<std::uint32_t> current() const { return side.current(*model); }
    // Only tells the model that devices changed. A test alters the connected list first, then
    // calls this.
    void deliverDevices() { hardware->deliver(side.devicesChange); }
};

TEST_P(BothDirectionsTest, APlugIsSwitchedToAfterTheDebounceAndTold)
{
    // best is ranked first but not connected, so second is the right choice until the plug.
    startSide({second}, second.id, {best, second});
    side.connected(*hardware).push_back(best);
    deliverDevices();
    EXPECT_EQ(current(), second.id) << "shown at once, switched after the debounce";
    EXPECT_EQ(listed(), (std::vector<std::string>{best.uid, second.uid}));
    // Just past the debounce: one switch is expected by now, and the check after settling shows
    // that no second one follows.
    queue->advance(seconds(0.35));
    EXPECT_EQ(current(), best.id);
    EXPECT_EQ(side.switches(*hardware), std::vector<std::string>{best.uid});
    ASSERT_TRUE(model->lastOutputChange());
    EXPECT_EQ(model->lastOutputChange()->body, best.name + " connected");
    queue->advance(settling);
    EXPECT_EQ(side.switches(*hardware).size(), 1u) << "the later refreshes find nothing to do";
}

TEST_P(BothDirectionsTest, AVanishedCurrentDeviceIsReplacedAtOnceByTheList)
{
    startSide({best, second, third}, best.id, {best, second, third});
    // The current device is a candidate too; the list is handed over before anything is unplugged.
    EXPECT_EQ(side.replacement(*hardware).candidates, (std::vector<std::string>{best.uid, second.uid, third.uid}));
    side.edit(*model, "hide", second.uid, "");
    EXPECT_EQ(side.replacement(*hardware).candidates, (std::vector<std::string>{best.uid, third.uid}))
        << "a hidden row is no candidate";
    // With second hidden the candidates are best and third, so losing best leads to third although
    // second is still connected.
    side.unplug(*hardware, best.uid, std::nullopt);
    deliverDevices();
    EXPECT_EQ(current(), third.id);
    queue->advance(settling);
    // The replacement was made by the device layer from its candidates, so the engine itself has
    // no switch call to show.
    EXPECT_TRUE(side.switches(*hardware).empty());
    ASSERT_TRUE(model->lastOutputChange());
    EXPECT_EQ(model->lastOutputChange()->body, best.name + " disconnected \u00b7 now " + third.name);
}

TEST_P(BothDirectionsTest, EditsAreSavedThenEnforced)
{
    // Each case starts from [best, second, third] with best current. moveToFirst shifts the others
    // down and gives [third, best, second], while moveUp2 makes third and best trade places and
    // gives [third, second, best]. Disabling or hiding best keeps its rank, yet second becomes
    // current.
    const struct {
        const char* operation;
        const AudioDevice& device;
        const AudioDevice& other;
        std::vector<std::string> expectedList;
        const AudioDevice& expectedCurrent;
    } cases[] = {
        {"moveToFirst", third, third, {third.uid, best.uid, second.uid}, third},
        {"moveToRankOf", third, best, {third.uid, best.uid, second.uid}, third},
        {"moveUp2", third, third, {third.uid, second.uid, best.uid}, third},
        {"disable", best, best, {best.uid, second.uid, third.uid}, second},
        {"hide", best, best, {best.uid, second.uid, third.uid}, second},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.operation);
        // Builds a new model for each case, so no edit carries over into the next.
        startSide({best, second, third}, best.id, {best, second, third});
        side.edit(*model, example.operation, example.device.uid, example.other.uid);
        EXPECT_EQ(listed(), example.expectedList);
        EXPECT_EQ(uids(side.stored(*store).devices), example.expectedList);
        // The queue isn't advanced after the edit: unlike a plug, an edit takes effect without
        // waiting for the debounce.
        EXPECT_EQ(current(), example.expectedCurrent.id);
    }
}

TEST_P(BothDirectionsTest, UseNowHoldsUntilResumed)
{
    startSide({second, third}, second.id, {best, second, third});
    // third ranks below second, which is connected, so the list alone would never choose it.
    // Holding it takes the pause checked below.
    side.edit(*model, "useNow", third.uid, "");
    EXPECT_EQ(current(), third.id);
    EXPECT_FALSE(side.automaticSwitching(*model));
    EXPECT_FALSE(side.stored(*store).automaticSwitching);
    side.connected(*hardware).push_back(best);
    deliverDevices();
    queue->advance(settling);
    EXPECT_EQ(current(), third.id) << "paused: a plug switches nothing";
    side.edit(*model, "resume", "", "");
    // Resuming applies the list at once, and best was plugged in during the pause, so it wins over
    // both others.
    EXPECT_EQ(current(), best.id);
}

// Another copy of the program holds both defaults: neither direction switches.
TEST_P(BothDirectionsTest, ABlockPausesAndHoldsEveryWayToSwitch)
{
    startSide({second, third}, second.id, {best, second, third});
    // Setting a reason also turns automatic switching off, in the model and in the store, and
    // empties the replacement candidates.
    model->setOutputControlBlockReason("The installed Quillmere is running.");
    EXPECT_FALSE(side.automaticSwitching(*model));
    EXPECT_FALSE(side.stored(*store).automaticSwitching);
    EXPECT_TRUE(side.replacement(*hardware).candidates.empty()) << "a vanished default is left to the server";
    side.connected(*hardware).push_back(best);
    deliverDevices();
    queue->advance(settling);
    // Neither choosing a device by hand nor resuming gets past the block; second stays current and
    // the hardware receives no call.
    side.edit(*model, "useNow", third.uid, "");
    side.edit(*model, "resume", "", "");
    EXPECT_EQ(current(), second.id);
    EXPECT_TRUE(side.switches(*hardware).empty());
    EXPECT_FALSE(side.automaticSwitching(*model));

    model->setOutputControlBlockReason(std::nullopt);
    EXPECT_FALSE(side.automaticSwitching(*model)) << "clearing the reason does not resume";
    // The resume tried during the block left nothing behind, so it takes a new one to switch to
    // best.
    side.edit(*model, "resume", "", "");
    EXPECT_EQ(current(), best.id);
}

// The server may move the default off a device before it tells that the device
// went: the unplug is still told from the device that went.
TEST_P(BothDirectionsTest, AFallbackToldBeforeTheUnplugIsStillToldAsTheUnplug)
{
    startSide({best, second, third}, best.id, {best, second, third});
    // Only the default moves here; best is still connected when the model hears of it, so the
    // model can't yet know that this is an unplug.
    side.defaultOf(*hardware) = second.id;
    hardware->deliver(side.defaultChange);
    EXPECT_FALSE(model->lastOutputChange()) << "a default moved elsewhere is no switch of ours";
    // No time passes between the two changes, which lets the model join them: the message names
    // best as disconnected although second was already the default.
    std::erase_if(side.connected(*hardware), [&](const AudioDevice& device) { return device.uid == best.uid; });
    deliverDevices();
    ASSERT_TRUE(model->lastOutputChange());
    EXPECT_EQ(model->lastOutputChange()->body, best.name + " disconnected \u00b7 now " + second.name);
    queue->advance(settling);
    EXPECT_TRUE(side.switches(*hardware).empty());

    // A default chosen elsewhere, and the device it left unplugged later: nothing of ours to tell.
    startSide({best, second, third}, best.id, {best, second, third});
    side.defaultOf(*hardware) = second.id;
    hardware->deliver(side.defaultChange);
    // Two seconds part the default's move from the unplug. That is long enough for the model to
    // treat them as unrelated, so the unplug of a device no longer in use tells nothing.
    queue->advance(seconds(2));
    std::erase_if(side.connected(*hardware), [&](const AudioDevice& device) { return device.uid == best.uid; });
    deliverDevices();
    queue->advance(settling);
    EXPECT_FALSE(model->lastOutputChange());

    // A default chosen elsewhere, then another device's plug: told from the default chosen, no unplug.
    startSide({best, second}, best.id, {best, second});
    side.defaultOf(*hardware) = second.id;
    hardware->deliver(side.defaultChange);
    // third isn't in the stored list, so its plug doesn't make it the choice. It only sets off the
    // refresh that applies the list again.
    side.connected(*hardware).push_back(third);
    deliverDevices();
    queue->advance(settling);
    EXPECT_EQ(current(), best.id) << "the list puts its choice back at the next device change";
    ASSERT_TRUE(model->lastOutputChange());
    // The message adds the device now in use because it isn't the one plugged in. When the plugged
    // device itself becomes current, the text ends at "connected".
    EXPECT_EQ(model->lastOutputChange()->body, third.name + " connected \u00b7 now " + best.name);
}

TEST_P(BothDirectionsTest, ADefaultChosenElsewhereIsRecordedUntilTheNextDeviceChange)
{
    startSide({best, second}, best.id, {best, second});
    side.defaultOf(*hardware) = second.id;
    hardware->deliver(side.defaultChange);
    // The model follows the outside choice and doesn't fight it; the list is applied again only
    // when the set of devices changes.
    EXPECT_EQ(current(), second.id);
    EXPECT_TRUE(side.switches(*hardware).empty());
    side.connected(*hardware).push_back(third);
    deliverDevices();
    queue->advance(settling);
    EXPECT_EQ(current(), best.id);
}

TEST_P(BothDirectionsTest, ARenameShowsTheUsersNameAndStoresTheDevicesOwn)
{
    startSide({best, second}, best.id, {best, second});
    // Spaces and the line break around the name are trimmed, leaving "Mine".
    side.edit(*model, "rename", best.uid, "  Mine\n");
    EXPECT_EQ(side.list(*model)[0].name, "Mine");
    // The device's own name stays in its stored row and the user's goes into customNames under the
    // uid, so the original can be shown again.
    EXPECT_EQ(side.stored(*store).devices[0].name, best.name);
    EXPECT_EQ(side.stored(*store).customNames, (std::map<std::string, std::string>{{best.uid, "Mine"}}));
    // Renaming a device to its own name removes the custom entry instead of storing an equal one.
    side.edit(*model, "rename", best.uid, best.name);
    EXPECT_EQ(side.list(*model)[0].name, best.name);
    EXPECT_TRUE(side.stored(*store).customNames.empty());
}

// A device back under another uid (a new port, a name suffix) keeps its row's rank.
TEST_P(BothDirectionsTest, ADeviceBackUnderAnotherUIDTakesItsRow)
{
    auto before = third;
    before.identity = "alsa:HDA Intel PCH#0";
    // back copies the identity and then gets a new uid and id, so the identity is what ties it to
    // the stored row.
    auto back = before;
    back.uid = third.uid + ".2";
    back.id = 40;
    // Set up by hand instead of with startSide, because the stored identities must be in place
    // before the model is made and started.
    store->inputs = std::make_shared<FakePreferencesStore::State>();
    hardware->devices.clear();
    hardware->inputs.clear();
    side.connected(*hardware) = {second, back};
    side.defaultOf(*hardware) = second.id;
    store->stored = preferencesWith({}, true);
    // The list ranks the old uid first, though only the new one is connected. Without the identity
    // stored below, nothing here would link the two.
    auto ranked = preferencesWith(entries({before, second}), true);
    ranked.deviceIdentities = {{before.uid, before.identity}};
    side.stored(*store) = ranked;
    makeModel();
    model->start();
    // The new uid takes the old one's first place and no second row is added, so start() also
    // makes the returned device current.
    EXPECT_EQ(listed(), (std::vector<std::string>{back.uid, second.uid}));
    EXPECT_EQ(current(), back.id);
}

// The direction's name ends each test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Directions, BothDirectionsTest, ::testing::Values(outputs, inputs),
                         [](const ::testing::TestParamInfo<Direction>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillmere::testing
