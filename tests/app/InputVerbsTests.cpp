// The input list's verbs and bus members as a user and another program use
// them: the engine over the fake hardware's inputs, with its bus adapter on a
// private session bus, and the built quillmere run against it.
#include "AppTestSuites.h"

#include "FakeAudioHardware.h"
#include "FakePreferencesStore.h"
#include "VerbFixture.h"

#include "core/SwitcherModel.h"
#include "desktop/InstanceNames.h"
#include "desktop/QtMainQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>

namespace quillmere::tests {

using namespace std::chrono_literals;
using namespace verbfixture;

namespace {

// The ids stand for devices on the hardware side, while lists and verbs use the uid. Uid and name
// differ by more than case for the microphones, so a test shows which of the two a verb was given.
const AudioDevice speakers{1, "speakers", "Speakers", DeviceTransport::builtIn, std::nullopt};
const AudioDevice headsetMic{11, "headset-mic", "Headset Microphone", DeviceTransport::usb, std::nullopt};
const AudioDevice webcamMic{12, "webcam-mic", "Webcam Microphone", DeviceTransport::usb, std::nullopt};
const AudioDevice internalMic{13, "internal-mic", "Internal Microphone", DeviceTransport::builtIn, std::nullopt};
const AudioDevice studioMic{14, "studio-mic", "Studio Microphone", DeviceTransport::usb, std::nullopt};

// A saved list row for the device, enabled. It carries no id, so a row can exist for a device that
// is not connected.
DevicePreference rowOf(const AudioDevice& device)
{
    return DevicePreference(device.uid, device.name, device.transport, true);
}

} // namespace

// One private bus serves the whole suite, while each test builds its own engine with startProgram
// and loses it in cleanup. Results are checked from three sides: the fake hardware's default, the
// model's own state, and what a verb prints or a bus call answers.
class InputVerbsTests : public QObject {
    Q_OBJECT

private slots:
    // A skip or failure here keeps the test functions from running, so they may rely on bus_ being
    // set. The folder is checked first because the bus is given its path.
    void initTestCase()
    {
        if (testsupport::findProgram("dbus-daemon").empty())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(directory_.isValid());
        bus_ = std::make_unique<PrivateSessionBus>(directory_.path().toStdString(), "runtime");
        QVERIFY(bus_->waitUntilListening());
    }

    // This also runs after a skipped initTestCase, when bus_ is still null; resetting a null
    // pointer does nothing.
    void cleanupTestCase() { bus_.reset(); }

    // Qt Test calls this after each test function, including one that a failed check left early,
    // so the tests need no teardown of their own.
    void cleanup() { stopProgram(); }

    // --use-input takes a uid or an exact name and holds, as Use now does, while
    // devices come and go; --next-input steps down the list; --resume-input
    // goes back to the list's choice. The output stays where it was throughout.
    void useNextAndResumeInput()
    {
        // The studio microphone is ranked first but is away, and the hardware starts on the
        // internal one, the last connected. Reading the headset's uid next therefore proves that
        // the engine moved the default from 13 to 11.
        startProgram({studioMic, headsetMic, webcamMic, internalMic}, {headsetMic, webcamMic, internalMic});
        QCOMPARE(currentInput(), headsetMic.uid);

        auto result = runVerb({"--use-input", "Webcam Microphone"});
        QVERIFY2(result.status == 0, qPrintable(result.errors));
        // Read straight after the verb, with no wait: once the verb has returned, the hardware's
        // default must already have moved.
        QCOMPARE(currentInput(), webcamMic.uid);
        // Choosing an input pauses the input list's automatic switching only; the output side
        // keeps its own.
        QVERIFY(!model_->inputs().automaticSwitching());
        QVERIFY(model_->automaticSwitching());

        // A microphone ranked first is plugged in: the choice holds beyond the settling.
        hardware_->connectInput(studioMic);
        hardware_->deliver(AudioChange::inputDevices);
        runEventsFor(3500ms);
        QCOMPARE(currentInput(), webcamMic.uid);

        // From the webcam in third place the next row is the internal microphone in fourth. The
        // step after that returns to the first row, the studio microphone, which is connected by
        // now.
        QCOMPARE(runVerb({"--next-input"}).status, 0);
        QCOMPARE(currentInput(), internalMic.uid);
        QCOMPARE(runVerb({"--next-input"}).status, 0); // wraps around
        QCOMPARE(currentInput(), studioMic.uid);

        // Moves off the studio microphone first. It is the list's own choice, so resuming while
        // already on it would show no change of input.
        QCOMPARE(runVerb({"--use-input", "headset-mic"}).status, 0);
        QCOMPARE(runVerb({"--resume-input"}).status, 0);
        QVERIFY(model_->inputs().automaticSwitching());
        QCOMPARE(currentInput(), studioMic.uid);
        QCOMPARE(runVerb({"--resume-input"}).status, 0); // already on: nothing to do
        // The fake's output default still has the id startProgram gave it, after the input verbs
        // above.
        QCOMPARE(hardware_->defaultID, std::optional<std::uint32_t>(speakers.id));

        // The webcam is not the current input at this point, so unplugging it leaves the current
        // one alone. Its row stays in the list, which is why the verb below can still name it and
        // say it is not connected.
        hardware_->unplugInput(webcamMic.uid, std::nullopt);
        hardware_->deliver(AudioChange::inputDevices);
        runEventsFor(500ms);
        // Four ways to fail: a name nobody has, a listed input that is away, an output's name, and
        // no name at all. Speakers is connected, but this verb looks among inputs only.
        const std::vector<std::pair<QStringList, QString>> refused{
            {{"--use-input", "nothing"}, QStringLiteral("No input is known by \"nothing\".")},
            {{"--use-input", "webcam-mic"}, QStringLiteral("Webcam Microphone is not connected.")},
            {{"--use-input", "Speakers"}, QStringLiteral("No input is known by \"Speakers\".")},
            {{"--use-input"}, QStringLiteral("--use-input needs an input's uid or exact name after it.")},
        };
        for (const auto& [arguments, message] : refused) {
            result = runVerb(arguments);
            QCOMPARE(result.status, 1);
            QCOMPARE(result.errors, message + '\n');
        }
        // None of the refused calls moved the input.
        QCOMPARE(currentInput(), studioMic.uid);
    }

    // With one input connected there is nothing to step to; while output
    // control is blocked the input verbs are refused with the reason.
    void inputVerbsRefuseWhatTheyCannotDo()
    {
        // The internal microphone is in the list but not connected, so the only usable row is the
        // one already current.
        startProgram({headsetMic, internalMic}, {headsetMic});
        auto result = runVerb({"--next-input"});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.errors, QStringLiteral("There is no other connected, enabled input to switch to.\n"));

        const std::string reason = "The installed Quillmere is running.";
        // The reason is set on the output model, yet it must stop the input side as well.
        model_->setOutputControlBlockReason(reason);
        // The headset is connected and would otherwise be accepted, so only the block can refuse
        // it. For the next input the reason now replaces the message seen above, so the block
        // takes precedence over having nowhere to step.
        for (const auto& arguments :
             std::vector<QStringList>{{"--use-input", "headset-mic"}, {"--next-input"}, {"--resume-input"}}) {
            result = runVerb(arguments);
            QCOMPARE(result.status, 1);
            QCOMPARE(result.errors, QString::fromStdString(reason) + '\n');
        }
    }

    // --status tells the current input on its second line; the JSON lists the
    // inputs as it lists the outputs. Renaming and hiding take inputs too.
    void statusRenameAndHideCoverInputs()
    {
        startProgram({headsetMic, studioMic, internalMic}, {headsetMic, internalMic});
        QCOMPARE(runVerb({"--status"}).output, QStringLiteral("Speakers \u00b7 Automatic\nHeadset Microphone\n"));

        // The first verb finds its input by exact name and the second by uid; both ways are
        // accepted.
        QCOMPARE(runVerb({"--rename", "Headset Microphone", "Desk Mic"}).status, 0);
        QCOMPARE(runVerb({"--hide", "internal-mic"}).status, 0);
        // Taken once, after both changes, and read by the checks below. Later verbs do not alter
        // this copy.
        const auto document = QJsonDocument::fromJson(runVerb({"--status", "--json"}).output.toUtf8()).object();
        QCOMPARE(document.value(QStringLiteral("currentInput")).toObject(),
                 (QJsonObject{{QStringLiteral("uid"), QStringLiteral("headset-mic")},
                              {QStringLiteral("name"), QStringLiteral("Desk Mic")}}));
        // In alphabetical order, because QJsonObject returns its keys sorted; a field added here
        // must keep that order to match.
        const QStringList fields{QStringLiteral("connected"), QStringLiteral("enabled"), QStringLiteral("name"),
                                 QStringLiteral("rank"), QStringLiteral("uid")};
        // Turns each entry into one line of uid, rank, connection and name. An entry with other
        // fields adds a line of its keys, so the comparison fails and shows them.
        const auto rows = [&](const char* key) {
            QStringList shown;
            for (const auto& value : document.value(QLatin1String(key)).toArray()) {
                const auto entry = value.toObject();
                // The same fields as the output list's entries, and no others.
                if (entry.keys() != fields)
                    shown << entry.keys().join(',');
                shown << QStringLiteral("%1 %2 %3 %4")
                             .arg(entry.value(QStringLiteral("uid")).toString())
                             .arg(entry.value(QStringLiteral("rank")).toInt())
                             .arg(entry.value(QStringLiteral("connected")).toBool() ? "connected" : "away")
                             .arg(entry.value(QStringLiteral("name")).toString());
            }
            return shown;
        };
        // Hiding the internal microphone takes it out of this list. The studio microphone keeps
        // its row and rank 2 though it is away.
        QCOMPARE(rows("inputs"),
                 (QStringList{QStringLiteral("headset-mic 1 connected Desk Mic"),
                              QStringLiteral("studio-mic 2 away Studio Microphone")}));
        // Hidden inputs are ranked among themselves, so the internal microphone, third in the
        // original list, is 1 here.
        QCOMPARE(rows("hiddenInputs"), QStringList{QStringLiteral("internal-mic 1 connected Internal Microphone")});
        QCOMPARE(rows("devices"), QStringList{QStringLiteral("speakers 1 connected Speakers")});
        // Hiding is kept per side: the same uid is hidden among the inputs and not among the
        // outputs.
        QVERIFY(model_->inputs().isHidden(internalMic.uid));
        QVERIFY(!model_->isHidden(internalMic.uid));

        QCOMPARE(runVerb({"--unhide", "Internal Microphone"}).status, 0);
        QVERIFY(!model_->inputs().isHidden(internalMic.uid));
        // An empty name drops the given one, and the row shows the device's own name again.
        QCOMPARE(runVerb({"--rename", "headset-mic", ""}).status, 0);
        QCOMPARE(model_->inputs().devicePreferences().front().name, headsetMic.name);
        // Hiding accepts outputs and inputs, but a name found in neither is reported in the
        // output's words.
        QCOMPARE(runVerb({"--hide", "nothing"}).errors, QStringLiteral("No output is known by \"nothing\".\n"));

        // Without an input, the second line says so.
        hardware_->unplugInput(headsetMic.uid, std::nullopt);
        hardware_->unplugInput(internalMic.uid, std::nullopt);
        hardware_->deliver(AudioChange::inputDevices);
        // Waits for the model to notice instead of for a fixed time; the verbs below read its
        // state.
        QVERIFY(runEventsUntil([&] { return !model_->inputs().currentDevice(); }));
        QCOMPARE(runVerb({"--status"}).output, QStringLiteral("Speakers \u00b7 Automatic\nNo input\n"));
        // A missing key would give an undefined value, for which isNull is false, so this also
        // proves that the key is present.
        QVERIFY(QJsonDocument::fromJson(runVerb({"--status", "--json"}).output.toUtf8())
                    .object()
                    .value(QStringLiteral("currentInput"))
                    .isNull());
    }

    // The input members are described by the interface, and announced once per change.
    void busDescribesAndAnnouncesInputs()
    {
        // The engine settles on the headset, first in the list, so choosing the webcam below is a
        // real change.
        startProgram({headsetMic, webcamMic}, {headsetMic, webcamMic});
        const auto xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {})
                             .arguments()
                             .value(0)
                             .toString();
        // In D-Bus notation a(ssbbu) is an array of structures of two strings, two booleans and an
        // unsigned 32-bit number. The output members are checked too, so adding inputs must not
        // displace them.
        for (const char* part :
             {"name=\"Inputs\" type=\"a(ssbbu)\"", "name=\"HiddenInputs\" type=\"a(ssbbu)\"",
              "name=\"CurrentInput\" type=\"(ss)\"", "name=\"UseInput\"", "name=\"NextInput\"", "name=\"ResumeInput\"",
              "name=\"Devices\" type=\"a(ssbbu)\"", "name=\"CurrentOutputUID\" type=\"s\""})
            QVERIFY2(xml.contains(QLatin1String(part)), part);

        // Listening begins after the engine has settled, so announcements from its start are not
        // counted, and before the call whose announcement is wanted.
        AnnouncementListener listener;
        QVERIFY(listener.listen(bus_->address()));
        const auto interface = QString::fromStdString(instanceNames::interfaceName());
        QCOMPARE(call(interface, QStringLiteral("UseInput"), {QStringLiteral("webcam-mic")}).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(runEventsUntil([&] { return !listener.announcements.isEmpty(); }));
        // The wait above ends at the first announcement. This extra time lets a second one arrive,
        // which the count of 1 would then expose.
        runEventsFor(300ms);
        QCOMPARE(listener.announcements.size(), 1);
        QCOMPARE(listener.announcements.front().keys(), QStringList{QStringLiteral("CurrentInput")});

        // The server's default moved elsewhere: announced, with nothing else.
        listener.announcements.clear();
        hardware_->defaultInput = headsetMic.id;
        hardware_->deliver(AudioChange::defaultInput);
        QVERIFY(runEventsUntil([&] { return !listener.announcements.isEmpty(); }));
        runEventsFor(300ms);
        QCOMPARE(listener.announcements.size(), 1);
        QCOMPARE(listener.announcements.front().keys(), QStringList{QStringLiteral("CurrentInput")});

        // A missing argument, one of the wrong type, and one too many. The last is a valid uid,
        // but NextInput takes none.
        const std::vector<std::pair<QString, QVariantList>> wrong{
            {QStringLiteral("UseInput"), {}},
            {QStringLiteral("UseInput"), {true}},
            {QStringLiteral("NextInput"), {QStringLiteral("headset-mic")}},
        };
        for (const auto& [method, arguments] : wrong)
            QCOMPARE(call(interface, method, arguments).errorName(),
                     QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // Here the argument has the right type but names no input, so the answer is the
        // interface's own error, not the standard one for bad arguments.
        QCOMPARE(call(interface, QStringLiteral("UseInput"), {QStringLiteral("nothing")}).errorName(),
                 interface + QStringLiteral(".Error.UnknownDevice"));
    }

private:
    // The engine over the fake hardware: one output, the inputs connected,
    // the input list as given with automatic switching on, its first connected row current.
    void startProgram(const std::vector<AudioDevice>& listed, const std::vector<AudioDevice>& connected)
    {
        hardware_ = std::make_shared<testing::FakeAudioHardware>();
        hardware_->devices = {speakers};
        hardware_->defaultID = speakers.id;
        for (const auto& device : connected)
            hardware_->connectInput(device);
        // Needs at least one connected input, since back() on an empty vector is undefined. Taking
        // the last one means that, with two or more connected, the engine has to move the default
        // to reach the list's choice.
        hardware_->defaultInput = connected.back().id;
        auto state = std::make_shared<testing::FakePreferencesStore::State>();
        state->stored.automaticSwitching = true;
        state->stored.devices = {rowOf(speakers)};
        // The input list has a saved state of its own inside the output's, with separate switching
        // and rows. Both are filled before the model is created over them.
        state->inputs = std::make_shared<testing::FakePreferencesStore::State>();
        state->inputs->stored.automaticSwitching = true;
        for (const auto& device : listed)
            state->inputs->stored.devices.push_back(rowOf(device));
        mainQueue_ = std::make_shared<QtMainQueue>();
        model_ = SwitcherModel::create(hardware_, std::make_unique<testing::FakePreferencesStore>(state), mainQueue_);
        model_->start();
        // The bus is shared between tests, so being primary depends on the previous engine having
        // left it, which stopProgram sees to.
        QCOMPARE(served_.serve(bus_->connection(QStringLiteral("program")), model_), SingleInstance::Claim::primary);
        runEventsFor(300ms);
    }

    // Undoes startProgram from the outside in: serving ends before the model stops, and the model
    // is let go before the queue and hardware it was built on. Connections close last, leaving the
    // bus free for the next test. The null checks allow for a start that did not get that far.
    void stopProgram()
    {
        served_.stop();
        if (model_)
            model_->stop();
        model_.reset();
        mainQueue_.reset();
        hardware_.reset();
        if (bus_)
            bus_->closeConnections();
    }

    // Asks the fake hardware, not the model, so a test sees the default that was really set. With
    // a default of 12 and the webcam connected it gives "webcam-mic"; a default matching no
    // connected input gives an empty string.
    std::string currentInput() const
    {
        const auto& inputs = hardware_->inputs;
        const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const AudioDevice& device) {
            return device.id == hardware_->defaultInput;
        });
        return found == inputs.end() ? std::string() : found->uid;
    }

    QDBusMessage call(const QString& on, const QString& method, const QVariantList& arguments)
    {
        return bus_->callInstance(on, method, arguments);
    }

    VerbResult runVerb(const QStringList& arguments) const { return bus_->runVerb(arguments); }

    // Declared before the bus so that it is destroyed after it, as the bus is given this folder's
    // path.
    QTemporaryDir directory_;
    std::unique_ptr<PrivateSessionBus> bus_;
    std::shared_ptr<testing::FakeAudioHardware> hardware_;
    std::shared_ptr<QtMainQueue> mainQueue_;
    std::shared_ptr<SwitcherModel> model_;
    ServedInstance served_;
};

namespace {
// Nothing reads this object; it exists for what its construction does at program start.
const RegisterSuite<InputVerbsTests> registerInputVerbsTests;
}

} // namespace quillmere::tests

#include "InputVerbsTests.moc"
