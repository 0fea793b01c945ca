// What only the input side does: no monitor as a choice, the output's
// microphone first, its own stored document, and one notice for a headset.
#include "SwitcherModelFixture.h"

#include "core/DevicesJSON.h"
#include "core/InMemoryDefaults.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <nlohmann/json.hpp>

namespace quillmere::testing {
namespace {

// How far the tests advance the queue after a hardware notice, so that work the model has delayed
// gets its turn. Checked sooner, a switch could be half done.
constexpr auto settling = seconds(3.0);

// Sets identity in a separate step after the braces. The tests need it because it relates an input
// to the output on the same card.
AudioDevice device(std::uint32_t id, std::string uid, std::string name, DeviceTransport transport, std::string identity)
{
    AudioDevice made{id, std::move(uid), std::move(name), transport, std::nullopt};
    made.identity = std::move(identity);
    return made;
}

// A USB headset: its card's output row, identity "<card>/<port>", and its source, "<card>#<PCM device>".
const auto headset = device(20, "usb:0d8c:0014:A1/analog-output-headphones", "USB Headset", DeviceTransport::usb,
                            "usb:0d8c:0014:A1/analog-output-headphones");
// The part before "#", "usb:0d8c:0014:A1", equals the part before "/" in the headset's identity:
// both belong to one card, although the uids have nothing in common.
const auto headsetMicrophone =
    device(21, "alsa_input.usb-headset.mono", "USB Headset Microphone", DeviceTransport::usb, "usb:0d8c:0014:A1#0");
// Also USB, but on a card of its own, so sharing a transport with the headset must not make it the
// headset's microphone.
const auto webcam = device(22, "alsa_input.usb-webcam.mono", "Webcam", DeviceTransport::usb, "usb:046d:0825:B2#0");
const auto microphone =
    device(23, "alsa_input.pci.analog-stereo", "Internal Microphone", DeviceTransport::builtIn, "alsa:HDA Intel PCH#0");

// Connected devices and ranked rows are separate arguments, so a test can rank a device that is
// plugged in later.
class InputSwitchingTest : public SwitcherModelTest {
protected:
    void startWith(std::vector<AudioDevice> outputs, std::optional<std::uint32_t> output,
                   std::vector<AudioDevice> rankedOutputs, std::vector<AudioDevice> inputs,
                   std::optional<std::uint32_t> input, std::vector<AudioDevice> rankedInputs)
    {
        // The input state has to be in place before the base startWith() runs, because the model
        // already chooses an input from it at start.
        store->inputs = std::make_shared<FakePreferencesStore::State>();
        store->inputs->stored = preferencesWith(entries(rankedInputs));
        hardware->inputs = std::move(inputs);
        hardware->defaultInput = input;
        // This class's startWith() hides the base one, so the call must name the base class;
        // unqualified, it would not compile with three arguments.
        SwitcherModelTest::startWith(std::move(outputs), output, preferencesWith(entries(rankedOutputs)));
        // Drops the calls made by the start itself, so a test sees its own. The outcome of the
        // start can still be read from hardware->defaultInput.
        hardware->setInputCalls.clear();
    }
};

// The device layer leaves monitors out and gives no default while a monitor is
// it: no input is current then, and none is recorded but the list's own.
TEST_F(InputSwitchingTest, AMonitorAsTheDefaultMeansNoCurrentInput)
{
    // The hardware lists the webcam first and the ranking the microphone, so the result shows that
    // rank decides.
    startWith({speakers}, speakers.id, {speakers}, {webcam, microphone}, std::nullopt, {microphone, webcam});
    EXPECT_EQ(hardware->defaultInput, microphone.id) << "switching: the list's choice at start";

    // Paused before the default is taken away; while switching, the model would choose the
    // microphone again, as resume() does at the end.
    model->inputs().setAutomaticSwitching(false);
    hardware->setInputCalls.clear();
    hardware->defaultInput.reset();
    // Changing the fake's field tells the model nothing by itself, so both kinds of notice are
    // delivered.
    hardware->deliver(AudioChange::defaultInput);
    hardware->deliver(AudioChange::inputDevices);
    queue->advance(settling);
    EXPECT_FALSE(model->inputs().currentID());
    EXPECT_FALSE(model->inputs().currentDevice());
    EXPECT_TRUE(hardware->setInputCalls.empty()) << "paused: nothing is chosen in its place";
    // Having no current input neither adds, removes nor reorders rows, in the shown list or in the
    // stored one.
    EXPECT_EQ(uids(model->inputs().devicePreferences()), (std::vector<std::string>{microphone.uid, webcam.uid}));
    EXPECT_EQ(uids(store->inputs->stored.devices), (std::vector<std::string>{microphone.uid, webcam.uid}));

    model->inputs().resume();
    EXPECT_EQ(hardware->defaultInput, microphone.id);
}

TEST_F(InputSwitchingTest, TheOutputsMicrophoneComesBeforeTheListWhileItIsOn)
{
    // The webcam ranks above the headset's microphone and stays connected, so a move to that
    // microphone can come only from the setting.
    startWith({speakers, headset}, headset.id, {headset, speakers}, {webcam, headsetMicrophone, microphone}, webcam.id,
              {webcam, headsetMicrophone, microphone});
    EXPECT_FALSE(model->usesOutputsMicrophone()) << "off by default";
    EXPECT_EQ(hardware->defaultInput, webcam.id);

    model->setUsesOutputsMicrophone(true);
    EXPECT_EQ(hardware->defaultInput, headsetMicrophone.id);
    EXPECT_TRUE(store->inputs->stored.usesOutputsMicrophone);
    // The fallback order given to the hardware must lead with the same microphone, or a vanished
    // input would be replaced by list rank alone.
    EXPECT_EQ(hardware->inputReplacement.candidates.front(), headsetMicrophone.uid);
    EXPECT_EQ(uids(model->inputs().devicePreferences()),
              (std::vector<std::string>{webcam.uid, headsetMicrophone.uid, microphone.uid}))
        << "the list itself stays as ranked";

    // The headset goes: the output falls back to the speakers, the input list decides again.
    hardware->unplug(headset.uid, speakers.id);
    // The fake falls back to the internal microphone, which ranks last. Finding the webcam as
    // default afterwards proves that the model chose again.
    hardware->unplugInput(headsetMicrophone.uid, microphone.id);
    hardware->deliver(AudioChange::devices);
    hardware->deliver(AudioChange::inputDevices);
    queue->advance(settling);
    EXPECT_EQ(hardware->defaultID, speakers.id);
    EXPECT_EQ(hardware->defaultInput, webcam.id);

    // Back, with the setting off: the list alone.
    model->setUsesOutputsMicrophone(false);
    hardware->connect(headset);
    hardware->connectInput(headsetMicrophone);
    hardware->deliver(AudioChange::devices);
    hardware->deliver(AudioChange::inputDevices);
    queue->advance(settling);
    EXPECT_EQ(hardware->defaultID, headset.id);
    EXPECT_EQ(hardware->defaultInput, webcam.id);

    // The hardware's replacement of a vanished input follows the output as it moves.
    model->setUsesOutputsMicrophone(true);
    EXPECT_EQ(hardware->inputReplacement.candidates.front(), headsetMicrophone.uid);
    // With the speakers as output, the headset's microphone loses its lead and the list's first
    // row, the webcam, takes over. The fallback order has to be renewed on an output change, not
    // just when the setting changes.
    model->useNow(speakers.uid);
    EXPECT_EQ(hardware->inputReplacement.candidates.front(), webcam.uid);
    EXPECT_EQ(hardware->defaultInput, webcam.id) << "the input follows an output the user chose too";
}

// The output moves to the headset, the input to its microphone: one notice,
// replaced in place as the second half follows, naming both, never withdrawn.
TEST_F(InputSwitchingTest, AHeadsetPlugIsToldOnce)
{
    // The headset and its microphone rank first but are not connected yet, so plugging them in
    // moves both sides.
    startWith({speakers}, speakers.id, {headset, speakers}, {microphone}, microphone.id,
              {headsetMicrophone, microphone});
    std::vector<std::optional<OutputChangeNotice>> told;
    // Observers also run for changes that bring no notice. Comparing the count with the last one
    // seen records a notice once, and also catches a replacement that has the same text.
    auto counted = model->outputChangeCount();
    // The lambda holds told and counted by reference; observation is declared after both and so is
    // destroyed before them.
    const auto observation = model->observe([&] {
        if (model->outputChangeCount() == counted)
            return;
        counted = model->outputChangeCount();
        told.push_back(model->lastOutputChange());
    });
    hardware->connect(headset);
    hardware->connectInput(headsetMicrophone);
    // The hardware announces outputs and inputs separately, so the model may tell of the headset
    // before it knows about the microphone.
    hardware->deliver(AudioChange::devices);
    hardware->deliver(AudioChange::inputDevices);
    queue->advance(settling);
    EXPECT_EQ(hardware->defaultID, headset.id);
    EXPECT_EQ(hardware->defaultInput, headsetMicrophone.id);
    ASSERT_FALSE(told.empty());
    // One notice if both moves are told together, two if the microphone follows. A third would
    // mean that the user is told again about the same plug.
    ASSERT_LE(told.size(), 2u) << "at most the output's notice and its replacement naming both";
    for (const auto& notice : told)
        EXPECT_TRUE(notice) << "never withdrawn in between";
    // The notice stays under the headset's uid and name; the microphone is added to the text
    // alone, after a middle dot.
    EXPECT_EQ(model->lastOutputChange(),
              (OutputChangeNotice{headset.uid, "USB Headset",
                                  "USB Headset connected \u00b7 microphone USB Headset Microphone"}));
}

TEST_F(InputSwitchingTest, AnInputAloneIsToldAsItsOwnNotice)
{
    // The webcam ranks first but is absent, and the output stays the same throughout. The notice
    // therefore carries the input's own uid, without the "microphone" part, and still arrives
    // through lastOutputChange().
    startWith({speakers}, speakers.id, {speakers}, {microphone}, microphone.id, {webcam, microphone});
    hardware->connectInput(webcam);
    hardware->deliver(AudioChange::inputDevices);
    queue->advance(settling);
    EXPECT_EQ(model->lastOutputChange(), (OutputChangeNotice{webcam.uid, "Webcam", "Webcam connected"}));
}

// Hardware without inputs: an empty input list, and nothing fails.
TEST_F(InputSwitchingTest, HardwareWithoutInputsGivesAnEmptyList)
{
    // Overrides nothing that concerns inputs, so the model runs on what the base class does for
    // them by default.
    class OutputsOnly final : public AudioHardwareControlling {
    public:
        std::vector<AudioDevice> outputDevices() override { return {speakers}; }
        std::optional<std::uint32_t> defaultOutputID() override { return speakers.id; }
        void setOutput(const AudioDevice&, bool) override { }
        void startMonitoring(std::function<void(AudioChange)>) override { }
        void stopMonitoring() override { }
    };
    // The fixture's model is bound to its own fake hardware, so this one is created by hand with
    // the fixture's store and queue.
    const auto model =
        SwitcherModel::create(std::make_shared<OutputsOnly>(), std::make_unique<FakePreferencesStore>(store), queue);
    model->start();
    EXPECT_TRUE(model->inputs().devices().empty());
    EXPECT_FALSE(model->inputs().errorMessage());
    EXPECT_FALSE(model->errorMessage());
    model->stop();
}

// Keeps rank order, so the comparison covers the order of the rows as well as which ones exist.
std::vector<std::string> listedUIDs(const SwitcherModel& model)
{
    std::vector<std::string> listed;
    for (const auto& entry : model.inputs().devicePreferences())
        listed.push_back(entry.uid);
    return listed;
}

// Runs the model on the defaults-backed store. The members outlive a single model, so a second
// run() over the same defaults acts as a restart; googletest makes a new object for each test, so
// every test begins with empty defaults.
class InputStorageTest : public ::testing::Test {
protected:
    InMemoryDefaults defaults;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();

    // Puts the hardware back to the same state each time, so what a second run shows beyond the
    // first must come from the defaults.
    std::shared_ptr<SwitcherModel> run()
    {
        hardware->devices = {speakers};
        hardware->defaultID = speakers.id;
        hardware->inputs = {webcam, microphone};
        hardware->defaultInput = microphone.id;
        auto model = SwitcherModel::create(hardware, std::make_unique<UserDefaultsPreferencesStore>(defaults), queue);
        model->start();
        return model;
    }
};

TEST_F(InputStorageTest, TheInputListIsItsOwnDocumentBesideAnUnchangedOutputDocument)
{
    const auto model = run();
    EXPECT_TRUE(model->inputs().automaticSwitching()) << "a first launch switches inputs too";
    model->inputs().renameDevice(webcam.uid, "Desk Camera");
    model->inputs().setHidden(microphone.uid, true);

    const auto document = nlohmann::json::parse(*defaults.data(UserDefaultsPreferencesStore::inputsKey));
    // The two members are the switching state and the rows. Names, hidden uids and days seen have
    // their own keys, and the microphone setting, still off, adds no third.
    EXPECT_EQ(document.size(), 2u) << document.dump();
    EXPECT_EQ(document.at("automaticSwitching"), true);
    ASSERT_EQ(document.at("devices").size(), 2u);
    // Index 1 is the webcam. Its row decodes with the output list's decoder and still says
    // "Webcam", although the model shows "Desk Camera".
    EXPECT_TRUE(decodeDevicePreference(document.at("devices")[1].dump()) == DevicePreference(webcam, true))
        << "the output list's record format, with the device's own name: " << document.dump();

    const auto outputs = decodeSwitchPreferences(*defaults.data(UserDefaultsPreferencesStore::key));
    // The rename and the hide above must leave no trace on the output side: the speakers' row
    // alone, and no key for output names.
    EXPECT_EQ(outputs.devices, (std::vector<DevicePreference>{DevicePreference(speakers, true)}));
    EXPECT_FALSE(defaults.contains(UserDefaultsPreferencesStore::deviceNamesKey));
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(UserDefaultsPreferencesStore::inputNamesKey)),
              nlohmann::json({{webcam.uid, "Desk Camera"}}));
    EXPECT_EQ(nlohmann::json::parse(*defaults.data(UserDefaultsPreferencesStore::hiddenInputsKey)),
              nlohmann::json::array({microphone.uid}));
    const auto lastSeen = nlohmann::json::parse(*defaults.data(UserDefaultsPreferencesStore::inputLastSeenKey));
    EXPECT_TRUE(lastSeen.contains(webcam.uid)) << "connected inputs are noted, so their rows are never pruned";

    model->setUsesOutputsMicrophone(true);
    // The first model is still in scope, so it is stopped before a second one starts on the same
    // hardware and defaults.
    model->stop();
    const auto again = run();
    EXPECT_TRUE(again->usesOutputsMicrophone());
    EXPECT_EQ(again->inputs().devicePreferences()[1].name, "Desk Camera");
    EXPECT_TRUE(again->inputs().isHidden(microphone.uid));
}

TEST_F(InputStorageTest, AnUnreadableInputDocumentIsKeptAsideAndCostsTheOutputsNothing)
{
    // Cut off inside the first row, so the text cannot be parsed at all.
    const std::string damaged = R"({"devices":[{"uid":)";
    defaults.setData(UserDefaultsPreferencesStore::inputsKey, damaged);
    const auto model = run();
    EXPECT_TRUE(model->inputs().errorMessage());
    EXPECT_FALSE(model->inputs().automaticSwitching()) << "paused, as for an unreadable output document";
    // Errors and pausing are held per side: the outputs go on switching while the inputs wait for
    // the user.
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(model->automaticSwitching());
    // The list is built afresh from the connected inputs. The microphone, which is the default,
    // comes first although the hardware lists the webcam before it.
    EXPECT_EQ(listedUIDs(*model), (std::vector<std::string>{microphone.uid, webcam.uid}));
    // The backup must equal the damaged text exactly. The main key has been given a readable
    // document by then, as the next check shows, so this copy is what remains of the old one.
    EXPECT_EQ(defaults.data(UserDefaultsPreferencesStore::inputsUnreadableBackupKey), damaged);
    EXPECT_NO_THROW(decodeInputList(*defaults.data(UserDefaultsPreferencesStore::inputsKey)));
}

} // namespace
} // namespace quillmere::testing
