// The command-line verbs as a user runs them, against the engine with its bus
// adapter on a private session bus and a private PulseAudio server; and the
// notifications of automatic switches, to a stand-in notification service on that bus.
#include "AppTestSuites.h"

#include "ChildProcess.h"
#include "NotificationServiceStandIn.h"
#include "PrivateSoundServer.h"
#include "ProgramFixture.h"
#include "VerbFixture.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/InstanceNames.h"
#include "desktop/LoginItemController.h"
#include "desktop/OutputChangeNotifier.h"
#include "desktop/QtMainQueue.h"
#include "desktop/SettingsDefaults.h"
#include "panel/PanelView.h"
#include "panel/PriorityListView.h"
#include "panel/PriorityRow.h"

#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace quillmere::tests {

using namespace std::chrono_literals;
using namespace verbfixture;
using testsupport::ChildProcess;
using testsupport::PrivateSoundServer;
using testsupport::VirtualSink;
using testsupport::VirtualSource;
using NotificationService = quillmere::testing::NotificationServiceStandIn;

namespace {

// Runs the engine inside the test process on a private sound server and session bus, sends it
// verbs or plain bus calls, and compares the answers with the server's default device and the
// model's state. The two servers live as long as the class, while startProgram builds an engine
// for a test and cleanup takes it down with the devices that the test plugged in. Engine and test
// share one thread's event loop, so waiting here means running events. Two tests start the built
// program as a child process instead, and one runs the verbs with nothing to answer them.
const QString studioConnected = QStringLiteral("Studio Headphones connected");
// Names the device that went and the one that took over, so a test expecting it must rank the
// headset next after the studio device.
const QString studioDisconnected = QStringLiteral("Studio Headphones disconnected \u00b7 now USB Headset");

// Counts saves, so that a request that changes nothing can be seen to save nothing,
// and fails them while told to, as a read-only settings folder does.
class CountingStore final : public InMemoryPreferencesStore {
public:
    // Both pointers are borrowed. The model owns the store, while the test keeps the counter and
    // the flag, so it can read one and flip the other as the engine runs.
    CountingStore(SwitchPreferences preferences, int* saves, const bool* failing)
        : InMemoryPreferencesStore(std::move(preferences))
        , saves_(saves)
        , failing_(failing)
    {
    }
    void save(const SwitchPreferences& preferences) override
    {
        // Counted before the failure check, so a refused save counts as an attempt too. The throw
        // comes before the base class is reached, which leaves the stored preferences as they
        // were.
        ++*saves_;
        if (*failing_)
            throw std::runtime_error("Permission denied");
        InMemoryPreferencesStore::save(preferences);
    }

private:
    int* saves_;
    const bool* failing_;
};

} // namespace

// Tests share the sound server, so whatever one loads into it must be unloaded before the next.
// The default sink may be left anywhere, because each test that depends on it sets it at its
// start.
class ControlVerbsTests : public QObject {
    Q_OBJECT

private slots:
    // A skip here skips the whole class, since no test can do without these programs.
    void initTestCase()
    {
        for (const char* program : {"dbus-daemon", "pulseaudio", "pactl"}) {
            if (testsupport::findProgram(program).empty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program))));
        }
        QVERIFY(directory_.isValid());
        // The instance's lock goes to a runtime folder of the test's own, apart from the built program's.
        bus_ = std::make_unique<PrivateSessionBus>(directory_.path().toStdString(), "test-runtime");
        // Clients connect by address as soon as a test starts, so the daemon has to be listening
        // by then.
        QVERIFY(bus_->waitUntilListening());

        // The first argument is the uid that the tests use, the second the shown name. These four
        // stay loaded throughout, so the engine finds them in every test, whether or not the
        // test's list names them.
        server_ = std::make_unique<PrivateSoundServer>(testsupport::SoundServerKind::pulseAudio);
        server_->loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
        server_->loadSink(VirtualSink::bluetoothHeadphones("buds", "Buds"));
        server_->loadSink(VirtualSink::hdmiDisplay("display", "HDMI Display"));
        server_->loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    }

    void cleanupTestCase()
    {
        server_.reset();
        bus_.reset();
    }

    // Runs after every test, also after one that a failed check ended early. The engine stops
    // first, so that it doesn't react to the devices being unloaded under it.
    void cleanup()
    {
        stopProgram();
        unplugStudio();
        for (const auto module : sourceModules_)
            server_->unloadModule(module);
        sourceModules_.clear();
    }

    // Next and previous follow the list from the current output, pass over
    // devices that are offline or excluded, and wrap around at both ends.
    void cyclingSkipsOfflineAndExcludedDevicesAndWraps()
    {
        // "buds" is excluded, "gone" is not connected.
        startProgram({{"headset", true}, {"gone", true}, {"buds", false}, {"display", true}, {"speakers", true}},
                     "headset");
        // From headset, next passes over gone and buds to display, then goes on to speakers and
        // wraps to headset. Previous walks the same three the other way, wrapping at once from
        // headset to speakers.
        const std::vector<std::pair<const char*, std::string>> steps{
            {"--next-output", "display"},      {"--next-output", "speakers"},    {"--next-output", "headset"},
            {"--previous-output", "speakers"}, {"--previous-output", "display"}, {"--previous-output", "headset"},
        };
        for (const auto& [verb, expected] : steps) {
            const auto result = runVerb({verb});
            QVERIFY2(result.status == 0, qPrintable(result.errors));
            // Read with no wait in between: a verb may return only when the server has already
            // switched.
            QCOMPARE(server_->defaultSinkName(), expected);
        }
        // Each step is a use-now: automatic switching is paused.
        QVERIFY(!model_->automaticSwitching());
    }

    // --use takes a uid or an exact name; an unknown or offline device is refused.
    void useByUidOrNameRefusesUnknownDevices()
    {
        // "gone" is in the list but has no sink on the server, which is what makes it offline and
        // not unknown.
        startProgram({{"headset", true}, {"gone", true}, {"buds", false}, {"display", true}}, "headset");
        QCOMPARE(runVerb({"--use", "display"}).status, 0);
        QCOMPARE(server_->defaultSinkName(), std::string("display"));
        // An excluded device can be used now, as from the panel.
        QCOMPARE(runVerb({"--use", "Buds"}).status, 0);
        QCOMPARE(server_->defaultSinkName(), std::string("buds"));

        // An unknown target is echoed as typed, while an offline one was found in the list and is
        // told by its shown name. "USB" begins the name "USB Headset" and still matches nothing.
        const std::vector<std::pair<const char*, const char*>> refused{
            {"nothing-like-it", "No output is known by \"nothing-like-it\"."},
            {"gone", "Gone Speaker is not connected."},
            {"USB", "No output is known by \"USB\"."}, // names match exactly
        };
        for (const auto& [target, message] : refused) {
            const auto result = runVerb({"--use", target});
            QCOMPARE(result.status, 1);
            QCOMPARE(result.errors, QString::fromUtf8(message) + '\n');
            // A refusal must leave the output of the last successful --use in place.
            QCOMPARE(server_->defaultSinkName(), std::string("buds"));
        }
        // Without a word after it, --use fails and doesn't fall back to any device.
        QCOMPARE(runVerb({"--use"}).status, 1);
    }

    // Pause and resume behave as the panel's switch: resuming switches to the
    // preferred device at once, and asking for the state in force saves nothing.
    void pauseAndResumeAsThePanelSwitch()
    {
        startProgram({{"headset", true}, {"display", true}}, "headset");
        QCOMPARE(runVerb({"--use", "display"}).status, 0);
        // Taken after --use, whose own saves don't matter here. From this count, pausing while
        // paused adds 0, resuming adds 1, resuming again adds 0, and the last pause adds 1, which
        // makes 2 in all.
        const int saves = saves_;
        QCOMPARE(runVerb({"--pause"}).status, 0);
        QCOMPARE(saves_, saves);
        QCOMPARE(runVerb({"--resume"}).status, 0);
        QVERIFY(model_->automaticSwitching());
        // The headset ranks first and is connected, so resuming takes the output back from the
        // display that --use had chosen.
        QCOMPARE(server_->defaultSinkName(), std::string("headset"));
        QCOMPARE(saves_, saves + 1);
        QCOMPARE(runVerb({"--resume"}).status, 0);
        QCOMPARE(saves_, saves + 1);
        QCOMPARE(runVerb({"--pause"}).status, 0);
        QVERIFY(!model_->automaticSwitching());
        QCOMPARE(saves_, saves + 2);
    }

    // While output control is blocked, whatever would change the output is refused with the reason.
    void blockedModelRefuses()
    {
        startProgram({{"headset", true}, {"display", true}}, "headset");
        const std::string reason = "The installed Quillmere is running.";
        model_->setOutputControlBlockReason(reason);
        // Each of these would succeed without the block: another connected device is there to step
        // to or to use, and automatic switching is off, so --resume has something to turn on. The
        // block alone explains the refusals.
        for (const auto& arguments :
             std::vector<QStringList>{{"--next-output"}, {"--previous-output"}, {"--use", "display"}, {"--resume"}}) {
            const auto result = runVerb(arguments);
            QCOMPARE(result.status, 1);
            QCOMPARE(result.errors, QString::fromStdString(reason) + '\n');
        }
        QCOMPARE(server_->defaultSinkName(), std::string("headset"));
        QCOMPARE(runVerb({"--pause"}).status, 0); // already off: nothing to refuse
    }

    // One PropertiesChanged per change, naming only what changed; none when nothing did.
    void changeSignalArrivesOncePerChange();

    // On the real server: --use-input switches the default source and holds
    // while microphones come and go, as Use now does; --resume-input gives the
    // choice back to the list. Monitors of sinks are never inputs.
    void useInputHoldsUntilResumedOnTheServer()
    {
        // Each module number is stored as soon as it is loaded, so cleanup unloads the microphone
        // even if a later check ends the test.
        sourceModules_.push_back(
            server_->loadSource(VirtualSource::usbHeadsetMicrophone("deskmic", "Desk Microphone")));
        sourceModules_.push_back(server_->loadSource(VirtualSource::webcamMicrophone("webcam", "Webcam Microphone")));
        startProgram({{"headset", true}}, "headset", true);
        // The microphones reach the model through events, so nothing can be asked about inputs
        // until one is current.
        QVERIFY(runEventsUntil([&] { return model_->inputs().currentDevice().has_value(); }));
        // Asks through the verb and not the model, so the list is checked as a user's script would
        // receive it.
        const auto listed = [&] {
            QStringList uids;
            const auto status = QJsonDocument::fromJson(runVerb({"--status", "--json"}).output.toUtf8()).object();
            for (const auto& entry : status.value(QStringLiteral("inputs")).toArray())
                uids << entry.toObject().value(QStringLiteral("uid")).toString();
            return uids;
        };
        auto inputs = listed();
        // The list starts without inputs, and which of the two microphones ranks first isn't
        // fixed. Sorting takes the order out of the comparison.
        inputs.sort();
        QCOMPARE(inputs, (QStringList{QStringLiteral("deskmic"), QStringLiteral("webcam")}));
        const auto top = model_->inputs().devicePreferences().front().uid;
        QCOMPARE(server_->defaultSourceName(), top);
        // The choice must be the microphone that isn't in use. Picking the top one would pass even
        // if --use-input did nothing.
        const auto other = top == "webcam" ? std::string("deskmic") : std::string("webcam");
        const auto otherName =
            other == "webcam" ? QStringLiteral("Webcam Microphone") : QStringLiteral("Desk Microphone");

        auto result = runVerb({"--use-input", otherName});
        QVERIFY2(result.status == 0, qPrintable(result.errors));
        QCOMPARE(server_->defaultSourceName(), other);
        // Holding an input doesn't pause the output side: the first line still says Automatic, and
        // the second names the input that was chosen.
        QCOMPARE(runVerb({"--status"}).output, QStringLiteral("USB Headset \u00b7 Automatic\n") + otherName + '\n');

        // A microphone plugged in, and the settling that follows it, leave the choice alone.
        sourceModules_.push_back(server_->loadSource(VirtualSource::bluetoothHeadset("btmic", "Bluetooth Headset")));
        // Three are the two microphones from the start and the one just plugged in. Checking
        // sooner could pass merely because the engine hadn't noticed the new device.
        QVERIFY(runEventsUntil([&] { return model_->inputs().connectedCount() == 3; }));
        waitForTheSettling();
        QCOMPARE(server_->defaultSourceName(), other);
        QCOMPARE(server_->defaultSinkName(), std::string("headset"));

        QCOMPARE(runVerb({"--resume-input"}).status, 0);
        // Compared with the list's present front and not with the earlier top, because the
        // microphone added since may have been ranked first.
        QCOMPARE(server_->defaultSourceName(), model_->inputs().devicePreferences().front().uid);
        QVERIFY(model_->inputs().automaticSwitching());
        // PulseAudio gives every sink a monitor source whose name ends in ".monitor", so the
        // loaded sinks provide several that have to be filtered out.
        for (const auto& uid : listed())
            QVERIFY2(!uid.endsWith(QStringLiteral(".monitor")), qPrintable(uid));
    }

    // The interface is introspectable; including and excluding go through the model.
    void busInterfaceIntrospectsAndIncludesDevices()
    {
        startProgram({{"headset", true}, {"display", true}}, "headset", true);
        const auto interface = QString::fromStdString(instanceNames::interfaceName());
        const auto xml =
            callInstance(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
        QCOMPARE(xml.type(), QDBusMessage::ReplyMessage);
        // The type a(ssbbu) is an array of Entry in field order: uid and name as strings, enabled
        // and connected as booleans, rank as an unsigned number. A change to the struct's fields
        // changes this public type.
        for (const char* part : {"name=\"Devices\" type=\"a(ssbbu)\"", "name=\"NextOutput\"", "name=\"SetEnabled\"",
                                 "name=\"PropertiesChanged\""})
            QVERIFY2(xml.arguments().value(0).toString().contains(QLatin1String(part)), part);

        // Excluding the current output with automatic switching on moves to the next one.
        auto reply = callInstance(interface, QStringLiteral("SetEnabled"), {QStringLiteral("headset"), false});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(server_->defaultSinkName(), std::string("display"));
        // The excluded device is still at the front: excluding takes it out of automatic choice
        // but not out of its rank.
        QVERIFY(!model_->activeDevicePreferences().front().isEnabled);
        // Asking again for the state in force succeeds as a plain reply but must not write the
        // settings.
        const int saves = saves_;
        reply = callInstance(interface, QStringLiteral("SetEnabled"), {QStringLiteral("headset"), false});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(saves_, saves);
        reply = callInstance(interface, QStringLiteral("SetEnabled"), {QStringLiteral("unknown"), true});
        QCOMPARE(reply.errorName(), interface + QStringLiteral(".Error.UnknownDevice"));
        // Properties.Set takes its value as a D-Bus variant, hence the QDBusVariant wrapper. Sent
        // as a bare boolean, the call would have another signature and could be refused for that
        // instead.
        reply =
            callInstance(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                         {interface, QStringLiteral("AutomaticSwitching"), QVariant::fromValue(QDBusVariant(false))});
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
        QVERIFY(model_->automaticSwitching());
    }

    // Each request whose save fails says so, the second with the same message too.
    void everyFailedSaveIsTold()
    {
        startProgram({{"headset", true}, {"speakers", true}}, "headset", true);
        // Must come after startProgram, which clears the flag.
        failSaves_ = true;
        // The two names differ, so each call is a real change that needs a save. Both failures
        // carry the same text, so the second can't be noticed by comparing messages; the bus
        // interface goes by the model's count of failures.
        for (const char* name : {"Desk Headset", "Office Headset"}) {
            const auto result = runVerb({"--rename", "headset", name});
            QCOMPARE(result.status, 1);
            QVERIFY2(result.errors.contains(QStringLiteral("Couldn't save your preferences")),
                     qPrintable(result.errors));
        }
        failSaves_ = false;
        // One failed save doesn't leave the engine refusing: once the store accepts writes again,
        // the next rename succeeds.
        QCOMPARE(runVerb({"--rename", "headset", "Desk Headset"}).status, 0);
    }

    // Renaming and hiding go by uid or shown name. A hidden device leaves
    // cycling and the bus's Devices for HiddenDevices; showing it again gives
    // its rank back. Unknown devices and missing words are refused with one line.
    void renameAndHideByUidOrName()
    {
        startProgram({{"headset", true}, {"buds", true}, {"display", true}, {"speakers", true}}, "headset", true);
        QCOMPARE(runVerb({"--rename", "headset", "Desk Headset"}).status, 0);
        QCOMPARE(runVerb({"--status"}).output, QStringLiteral("Desk Headset \u00b7 Automatic\nNo input\n"));
        // A rename replaces the name that verbs match. The device's own name finds nothing while
        // another is shown.
        QCOMPARE(runVerb({"--rename", "USB Headset", "Other"}).errors,
                 QStringLiteral("No output is known by \"USB Headset\".\n"));

        // Hiding the current output moves on, as excluding it does.
        QCOMPARE(runVerb({"--hide", "Desk Headset"}).status, 0);
        QCOMPARE(server_->defaultSinkName(), std::string("buds"));
        // The display isn't in use, so hiding it leaves the output on buds. Only buds and speakers
        // remain to cycle through, and the steps below wrap at both ends of that pair.
        QCOMPARE(runVerb({"--hide", "display"}).status, 0);
        for (const auto& [verb, expected] : std::vector<std::pair<const char*, std::string>>{
                 {"--next-output", "speakers"}, {"--next-output", "buds"}, {"--previous-output", "speakers"}}) {
            QCOMPARE(runVerb({verb}).status, 0);
            QCOMPARE(server_->defaultSinkName(), expected);
        }

        const auto status = QJsonDocument::fromJson(runVerb({"--status", "--json"}).output.toUtf8()).object();
        // Turns each entry into "uid name rank", so that one comparison covers which devices are
        // in a list, their order and their numbering.
        const auto rows = [&](const char* key) {
            QStringList shown;
            for (const auto& entry : status.value(QLatin1String(key)).toArray())
                shown << entry.toObject().value(QStringLiteral("uid")).toString() + ' '
                        + entry.toObject().value(QStringLiteral("name")).toString() + ' '
                        + QString::number(entry.toObject().value(QStringLiteral("rank")).toInt());
            return shown;
        };
        // Ranks count from 1 within each list: the speakers, fourth at the start, are now second,
        // and the hidden display is second among the hidden.
        QCOMPARE(rows("devices"), (QStringList{QStringLiteral("buds Buds 1"), QStringLiteral("speakers Speakers 2")}));
        QCOMPARE(rows("hiddenDevices"),
                 (QStringList{QStringLiteral("headset Desk Headset 1"), QStringLiteral("display HDMI Display 2")}));

        // A hidden device can still be found by its shown name; otherwise only its uid could bring
        // it back.
        QCOMPARE(runVerb({"--unhide", "Desk Headset"}).status, 0);
        QCOMPARE(runVerb({"--unhide", "headset"}).status, 0); // shown already: nothing to do
        QCOMPARE(runVerb({"--rename", "Desk Headset", ""}).status, 0);
        // Two things are checked at once: the headset is back at the front, ahead of buds, and the
        // empty name has restored "USB Headset".
        const auto& top = model_->activeDevicePreferences().front();
        QCOMPARE(top.uid + " " + top.name, std::string("headset USB Headset"));
        QVERIFY(!model_->isHidden("headset"));
        QVERIFY(model_->isHidden("display"));

        // Unknown targets and missing words get different messages. An empty word counts as
        // missing where a device is expected, though it is a valid new name for --rename.
        const std::vector<std::pair<QStringList, QString>> refused{
            {{"--rename", "nothing", "Name"}, QStringLiteral("No output is known by \"nothing\".")},
            {{"--hide", "nothing"}, QStringLiteral("No output is known by \"nothing\".")},
            {{"--unhide", "nothing"}, QStringLiteral("No output is known by \"nothing\".")},
            {{"--rename", "headset"},
             QStringLiteral("--rename needs an output's uid or exact name, then the new name ('' for the device's "
                            "own name).")},
            {{"--hide"}, QStringLiteral("--hide needs an output's uid or exact name after it.")},
            {{"--unhide", ""}, QStringLiteral("--unhide needs an output's uid or exact name after it.")},
        };
        for (const auto& [arguments, message] : refused) {
            const auto result = runVerb(arguments);
            QCOMPARE(result.status, 1);
            QCOMPARE(result.errors, message + '\n');
        }
    }

    // The bus methods behind the verbs: introspected, and strict about their arguments.
    void busRenamesAndHides()
    {
        startProgram({{"headset", true}, {"display", true}}, "headset");
        const auto interface = QString::fromStdString(instanceNames::interfaceName());
        const auto xml =
            callInstance(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
        for (const char* part : {"name=\"HiddenDevices\" type=\"a(ssbbu)\"", "name=\"RenameOutput\"",
                                 "name=\"HideOutput\"", "name=\"UnhideOutput\""})
            QVERIFY2(xml.arguments().value(0).toString().contains(QLatin1String(part)), part);

        QCOMPARE(
            callInstance(interface, QStringLiteral("RenameOutput"), {QStringLiteral("display"), QStringLiteral("TV")})
                .type(),
            QDBusMessage::ReplyMessage);
        const auto& list = model_->activeDevicePreferences();
        // Looked up by uid, so the check doesn't depend on where the display ranks.
        const auto display =
            std::find_if(list.begin(), list.end(), [](const auto& entry) { return entry.uid == "display"; });
        QCOMPARE(display->name, std::string("TV"));
        QCOMPARE(callInstance(interface, QStringLiteral("HideOutput"), {QStringLiteral("display")}).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(model_->isHidden("display"));
        const auto hidden = callInstance(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                         {interface, QStringLiteral("HiddenDevices")});
        QCOMPARE(hidden.type(), QDBusMessage::ReplyMessage);

        // In turn: one argument too few, a boolean where a string belongs, none at all, and one
        // too many. Each must be refused with the standard D-Bus error and not be converted or cut
        // to fit.
        const std::vector<std::pair<QString, QVariantList>> wrong{
            {QStringLiteral("RenameOutput"), {QStringLiteral("display")}},
            {QStringLiteral("RenameOutput"), {QStringLiteral("display"), true}},
            {QStringLiteral("HideOutput"), {}},
            {QStringLiteral("UnhideOutput"), {QStringLiteral("display"), QStringLiteral("more")}},
        };
        for (const auto& [method, arguments] : wrong)
            QCOMPARE(callInstance(interface, method, arguments).errorName(),
                     QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // The arguments have the right form here, so the call gets as far as the device lookup and
        // ends with the interface's own error name.
        QCOMPARE(callInstance(interface, QStringLiteral("UnhideOutput"), {QStringLiteral("elsewhere")}).errorName(),
                 interface + QStringLiteral(".Error.UnknownDevice"));
    }

    // The text form is one line for the output with its mode and one for the input. The JSON form
    // carries the same state with the full device list.
    void statusAsTextAndJSON()
    {
        startProgram({{"headset", true}, {"gone", true}, {"display", false}}, "headset", true);
        auto result = runVerb({"--status"});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.output, QStringLiteral("USB Headset \u00b7 Automatic\nNo input\n"));

        result = runVerb({"--status", "--json"});
        QCOMPARE(result.status, 0);
        const auto document = QJsonDocument::fromJson(result.output.toUtf8()).object();
        QCOMPARE(document.value(QStringLiteral("currentOutput")).toObject().value(QStringLiteral("uid")).toString(),
                 QStringLiteral("headset"));
        QCOMPARE(document.value(QStringLiteral("automaticSwitching")).toBool(), true);
        // QJsonValue tells null from undefined, so this also requires the key to be present. A
        // script can read it without first testing for it.
        QVERIFY(document.value(QStringLiteral("errorMessage")).isNull());
        const auto devices = document.value(QStringLiteral("devices")).toArray();
        // Three from the list given, headset, gone and display, and then buds and speakers, which
        // are connected but weren't listed.
        QCOMPARE(devices.size(), 5); // the other connected devices are appended
        const auto gone = devices.at(1).toObject();
        QCOMPARE(gone.value(QStringLiteral("uid")).toString(), QStringLiteral("gone"));
        QCOMPARE(gone.value(QStringLiteral("connected")).toBool(), false);
        // An offline device keeps its place: index 1 in the array is rank 2, as ranks count from
        // 1.
        QCOMPARE(gone.value(QStringLiteral("rank")).toInt(), 2);
        // Index 2 is the display, listed as excluded. It stays in the array and is marked, not
        // left out.
        QCOMPARE(devices.at(2).toObject().value(QStringLiteral("enabled")).toBool(), false);
    }

    // The built program, started as a user starts it, answers the verbs.
    void theRunningProgramAnswers()
    {
        // startProgram isn't used here, so the output has to be set by hand before the program
        // starts and reads it.
        server_->setDefaultSink("headset");
        const std::filesystem::path root = directory_.path().toStdString();
        const auto environment = programEnvironment(root / "config");
        ChildProcess program(QUILLMERE_EXECUTABLE, {}, environment, root / "program.log");
        // The program takes a while to appear on the bus. Until then --status fails, which serves
        // as the sign to keep trying.
        QVERIFY(runEventsUntil([&] { return runVerb({"--status"}).status == 0; }, 30s));

        QCOMPARE(runVerb({"--use", "HDMI Display"}).status, 0);
        QCOMPARE(server_->defaultSinkName(), std::string("display"));
        // Paused, because choosing an output by hand turns automatic switching off in the built
        // program as well.
        QCOMPARE(runVerb({"--status"}).output, QStringLiteral("HDMI Display \u00b7 Paused\nNo input\n"));
        QCOMPARE(runVerb({"--show"}).status, 0);
        program.stop();
        // Stopping the program must free its place on the bus, so that verbs report it as gone at
        // once.
        QCOMPARE(runVerb({"--status"}).errors, QStringLiteral("Quillmere is not running.\n"));
    }

    // Without a running instance every verb fails at once with one line and status 1.
    // A caller may send megabytes; an error answer echoes at most 200
    // characters of it, and never half a character.
    void errorsEchoAtMostTwoHundredCharactersOfAnArgument()
    {
        startProgram({{"headset", true}}, "headset");
        const auto service = QString::fromStdString(instanceNames::serviceName());
        const auto path = QString::fromStdString(instanceNames::objectPath());
        const auto interface = QString::fromStdString(instanceNames::interfaceName());
        const auto properties = QStringLiteral("org.freedesktop.DBus.Properties");
        // The character in the middle takes four bytes in UTF-8 and two QChars in a QString, at
        // positions 198 and 199. The million characters after it make the text far longer than an
        // echo may be.
        const QString huge = QString(198, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xA7")
            + QString(1024 * 1024, QLatin1Char('y'));
        // 198 letters and the ellipsis make 199. Keeping the next character would take two more
        // and come to 201, and half of it may not be kept, so it goes entirely.
        const QString kept = QString(198, QLatin1Char('x')) + QChar(0x2026);
        // Two cases go through the switcher's own methods and two through the standard Properties
        // interface, since both kinds of error echo what the caller sent.
        const struct {
            const char* what;
            QString on;
            QString method;
            QVariantList arguments;
            QString expected;
        } cases[] = {
            {"use an unknown output",
             interface,
             QStringLiteral("UseOutput"),
             {huge},
             QStringLiteral("No output is known by \"") + kept + QStringLiteral("\".")},
            {"include an unknown output",
             interface,
             QStringLiteral("SetEnabled"),
             {huge, true},
             QStringLiteral("No output is known by \"") + kept + QStringLiteral("\".")},
            {"read another interface",
             properties,
             QStringLiteral("GetAll"),
             {huge},
             QStringLiteral("No such interface: ") + kept},
            {"read an unknown property",
             properties,
             QStringLiteral("Get"),
             {interface, huge},
             QStringLiteral("No such property: ") + kept},
        };
        for (const auto& example : cases) {
            auto message = QDBusMessage::createMethodCall(service, path, example.on, example.method);
            message.setArguments(example.arguments);
            // The engine answers on this same thread. BlockWithGui runs the event loop while it
            // waits; a plain blocking call would keep the engine from ever replying.
            const auto reply = tester().call(message, QDBus::BlockWithGui, 20000);
            QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, example.what);
            QCOMPARE(reply.errorMessage(), example.expected);
        }
    }

    void everyVerbFailsCleanlyWhenNotRunning()
    {
        // No engine is started in this test. Each command line is complete, so the missing
        // instance is the only thing left to complain about.
        for (const auto& arguments : std::vector<QStringList>{{"--show"},
                                                              {"--next-output"},
                                                              {"--previous-output"},
                                                              {"--use", "headset"},
                                                              {"--pause"},
                                                              {"--resume"},
                                                              {"--status"},
                                                              {"--status", "--json"},
                                                              {"--rename", "headset", "Desk"},
                                                              {"--hide", "headset"},
                                                              {"--unhide", "headset"}}) {
            const auto result = runVerb(arguments);
            QCOMPARE(result.status, 1);
            QCOMPARE(result.output, QString());
            QCOMPARE(result.errors, QStringLiteral("Quillmere is not running.\n"));
        }
        // Nor is a session bus needed to say so.
        const auto result = runVerb({"--status"}, QStringLiteral("unix:path=/nonexistent/bus"));
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.startsWith(QStringLiteral("Quillmere is not running: there is no session bus")),
                 qPrintable(result.errors));
        // Whatever reason follows the fixed start of the message, the whole must remain one line.
        QCOMPARE(result.errors.count('\n'), 1);
    }

    // Automatic switches are told, each notification replacing the one before;
    // the user's own switches (the verbs, the panel's Use now) are not.
    void onlyAutomaticSwitchesAreNotified()
    {
        // The studio device ranks first but isn't plugged in yet, so the engine starts on the
        // headset and plugging it in causes an automatic switch.
        startProgram({{"studio", true}, {"headset", true}, {"display", true}}, "headset", true);
        // The service appears only after the engine and its notifier are running, so the notifier
        // has to cope with one that arrives late.
        NotificationService service(notificationBus());
        QVERIFY(service.isServing());
        plugStudio();
        QVERIFY(runEventsUntil([&] { return service.notifications().size() == 1; }, 30s));
        QCOMPARE(service.notifications().front().summary, QStringLiteral("Studio Headphones"));
        QCOMPARE(service.bodies(), QStringList{studioConnected});

        QCOMPARE(runVerb({"--use", "headset"}).status, 0);
        PanelView panel(*model_, loginItem_, nullptr);
        // Fills the panel's rows from the model, so that the display's row is there to be
        // triggered.
        panel.priorityList()->syncFromModel();
        panel.priorityList()->row("display")->useNowAction()->trigger();
        QCOMPARE(server_->defaultSinkName(), std::string("display"));
        // Resuming moves the output to the studio device, but at the user's request, so this
        // switch must go untold like the two before it.
        QCOMPARE(runVerb({"--resume"}).status, 0);
        QCOMPARE(server_->defaultSinkName(), std::string("studio"));

        // What the user did was never told: the next notification is the unplug's.
        unplugStudio();
        QVERIFY(runEventsUntil([&] { return service.notifications().size() == 2; }, 30s));
        // The list is compared whole. Had any of the three user switches been told, its text would
        // stand between these two.
        QCOMPARE(service.bodies(), (QStringList{studioConnected, studioDisconnected}));
        QCOMPARE(service.notifications().at(1).summary, QStringLiteral("USB Headset"));
        // Passing the earlier id makes the notification service replace that notice, so that old
        // ones don't pile up.
        QCOMPARE(service.notifications().at(1).replacesID, service.notifications().at(0).id);
    }

    // A switch made while notifications are off is neither told then nor caught up on when they
    // are turned on again.
    void noNotificationsWhenTurnedOff()
    {
        startProgram({{"studio", true}, {"headset", true}}, "headset", true);
        NotificationService service(notificationBus());
        QVERIFY(service.isServing());
        model_->setNotifiesOutputChanges(false);
        plugStudio();
        // With no notification to wait for, the model's count shows that the switch took place.
        // Without this wait the test could pass because nothing had happened yet.
        QVERIFY(runEventsUntil([&] { return model_->outputChangeCount() == 1; }, 30s));
        // Gives a notice that shouldn't exist time to arrive, and ends this settling so that the
        // unplug starts a new one.
        waitForTheSettling();

        model_->setNotifiesOutputChanges(true);
        unplugStudio();
        QVERIFY(runEventsUntil([&] { return !service.notifications().isEmpty(); }, 30s));
        QCOMPARE(service.bodies(), QStringList{studioDisconnected});
    }

    // The built program, with the settings it keeps: a plug and an unplug are told
    // once each, and so is a burst of five plugs and unplugs within one settling;
    // a burst that ends where it began withdraws what it told.
    void theRunningProgramNotifiesOncePerSettling()
    {
        server_->setDefaultSink("headset");
        const std::filesystem::path root = directory_.path().toStdString();
        // A folder apart from the one the other built-program test uses, so that neither starts
        // from the settings the other left.
        const auto config = root / "notifying-config";
        const auto environment = programEnvironment(config);
        {
            // The settings are written through the program's own store class and closed before it
            // starts. It then finds automatic switching on and the studio device ranked above the
            // headset.
            SwitchPreferences preferences;
            preferences.automaticSwitching = true;
            preferences.devices = {DevicePreference("studio", "Studio Headphones", DeviceTransport::bluetooth, true),
                                   DevicePreference("headset", "USB Headset", DeviceTransport::usb, true)};
            SettingsDefaults defaults((config / "org.quillmere" / "org.quillmere.app.conf").string());
            UserDefaultsPreferencesStore(defaults).save(preferences);
            defaults.setBoolean("quillmere.hasLaunched", true);
        }
        NotificationService service(notificationBus());
        QVERIFY(service.isServing());
        ChildProcess program(QUILLMERE_EXECUTABLE, {}, environment, root / "program.log");
        QVERIFY(runEventsUntil([&] { return runVerb({"--status"}).status == 0; }, 30s));

        plugStudio();
        QVERIFY(runEventsUntil([&] { return service.notifications().size() == 1; }, 30s));
        // Without this wait the unplug would fall into the plug's settling and could withdraw the
        // first notice instead of adding a second.
        waitForTheSettling();
        unplugStudio();
        QVERIFY(runEventsUntil([&] { return service.notifications().size() == 2; }, 30s));
        QCOMPARE(service.bodies(), (QStringList{studioConnected, studioDisconnected}));
        waitForTheSettling();

        // With the plug after the loop this makes eleven device changes in a row. They begin on
        // the headset and end on the studio device, a single net change, so the count goes from 2
        // to 3 and no further.
        for (int cycle = 0; cycle < 5; ++cycle) {
            plugStudio();
            unplugStudio();
        }
        plugStudio();
        QVERIFY(runEventsUntil([&] { return service.notifications().size() == 3; }, 30s));

        // A use-now from the command line is the user's: the next notification is the unplug's.
        QCOMPARE(runVerb({"--use", "headset"}).status, 0);
        QCOMPARE(runVerb({"--resume"}).status, 0);
        unplugStudio();
        QVERIFY(runEventsUntil([&] { return service.notifications().size() == 4; }, 30s));
        QCOMPARE(service.bodies(),
                 (QStringList{studioConnected, studioDisconnected, studioConnected, studioDisconnected}));
        // Later notices replace earlier ones without closing them, so up to here no close request
        // may have been sent.
        QVERIFY(service.closed().isEmpty());

        // Back within the same settling: the unplug's notice is withdrawn once it has settled.
        plugStudio();
        // The device returns before the unplug has settled. Taken together nothing changed, so the
        // notice about the unplug no longer holds and is closed, with no new one in its place.
        QVERIFY(runEventsUntil([&] { return !service.closed().isEmpty(); }, 30s));
        // Index 3 is the fourth notification, the one for the latest unplug.
        QCOMPARE(service.closed(), QList<uint>{service.notifications().at(3).id});
        QCOMPARE(service.notifications().size(), 4);
        // Holds for each notice. The desktop-entry hint names the application's desktop file, by
        // which a notification service can find its icon and settings.
        for (const auto& notification : service.notifications()) {
            QCOMPARE(notification.applicationName, QStringLiteral("Quillmere"));
            QCOMPARE(notification.hints.value(QStringLiteral("desktop-entry")).toString(),
                     QStringLiteral("org.quillmere.app"));
        }
        program.stop();
    }

private:
    // Remembers only one module number, so it must be paired with unplugStudio: a second plug in a
    // row would lose the number needed to unload the first.
    void plugStudio()
    {
        studioModule_ = server_->loadSink(VirtualSink::bluetoothHeadphones("studio", "Studio Headphones"));
    }
    // Does nothing when the device isn't plugged in, so cleanup can call it after any test.
    // Forgetting the number afterwards prevents a second unload of the same module.
    void unplugStudio()
    {
        if (studioModule_)
            server_->unloadModule(*studioModule_);
        studioModule_.reset();
    }

    // Until the refreshes that follow the last device change are over: the next change starts a settling of its own.
    static void waitForTheSettling() { runEventsFor(3500ms); }

    // The connection the stand-in notification service answers on.
    QDBusConnection notificationBus() { return bus_->connection(QStringLiteral("notifications")); }

    // The built program's environment: the private server and bus, its own folders below root.
    std::vector<std::string> programEnvironment(const std::filesystem::path& config)
    {
        const std::filesystem::path root = directory_.path().toStdString();
        programfixture::createFolders(root, {"home", "data", "no-data", "runtime"});
        // The config folder is the caller's and may have any name below the root, so it is made
        // apart from the fixed ones.
        std::filesystem::create_directories(config);
        auto variables = programfixture::programVariables(*server_, root);
        // Replaces the common config folder with the one given; the rest of the environment is the
        // same for both tests that use it.
        variables["XDG_CONFIG_HOME"] = config.string();
        variables["QT_QPA_PLATFORM"] = "offscreen";
        return programfixture::environmentOf(variables);
    }

    // The engine on the private server with the list given, the current output
    // set first; automatic switching is off unless asked for.
    void startProgram(const std::vector<std::pair<std::string, bool>>& list, const std::string& current,
                      bool automaticSwitching = false)
    {
        // Comes before the engine exists, so that the engine finds this output current from the
        // start and doesn't see it as a change made elsewhere.
        server_->setDefaultSink(current);
        SwitchPreferences preferences;
        preferences.automaticSwitching = automaticSwitching;
        const std::map<std::string, std::string> names{{"headset", "USB Headset"},  {"buds", "Buds"},
                                                       {"display", "HDMI Display"}, {"speakers", "Speakers"},
                                                       {"gone", "Gone Speaker"},    {"studio", "Studio Headphones"}};
        // at() throws for a uid without a name, so a new test device needs an entry in the table
        // above. All are stored as USB here, whatever kind of sink was loaded.
        for (const auto& [uid, enabled] : list)
            preferences.devices.emplace_back(uid, names.at(uid), DeviceTransport::usb, enabled);
        // Reset before the store is built around these two, so a test counts only its own engine's
        // saves.
        saves_ = 0;
        failSaves_ = false;
        mainQueue_ = std::make_shared<QtMainQueue>();
        ServerView::Options options;
        options.server = server_->serverAddress();
        view_ = std::make_unique<ServerView>(options);
        // The hardware works on *view_, which this class owns, so the view has to stay until the
        // model is gone.
        model_ = SwitcherModel::create(std::make_shared<PulseAudioHardware>(mainQueue_, *view_),
                                       std::make_unique<CountingStore>(preferences, &saves_, &failSaves_), mainQueue_);
        model_->start();
        // Primary means that no other instance holds the name on this bus, which also proves that
        // the previous test's engine let go of it.
        QCOMPARE(served_.serve(client(), model_), SingleInstance::Claim::primary);
        notifier_ = std::make_unique<OutputChangeNotifier>(*model_, client());
        // Runs out whatever starting up has queued, so a test's first check doesn't meet late
        // events from here.
        settle();
    }

    // Undoes startProgram from the end: first the notifier, which refers to the model, then the
    // bus service, the model, and last the view and queue beneath them. It does no harm after a
    // test that never started an engine.
    void stopProgram()
    {
        notifier_.reset();
        served_.stop();
        if (model_)
            model_->stop();
        model_.reset();
        view_.reset();
        mainQueue_.reset();
        if (bus_)
            bus_->closeConnections();
    }

    QDBusConnection client() { return bus_->connection(QStringLiteral("program")); }
    QDBusConnection tester() { return bus_->tester(); }

    QDBusMessage callInstance(const QString& on, const QString& method, const QVariantList& arguments)
    {
        return bus_->callInstance(on, method, arguments);
    }

    // Lets queued notifications and bus traffic run out.
    static void settle() { runEventsFor(300ms); }

    VerbResult runVerb(const QStringList& arguments, const QString& busAddress = QString()) const
    {
        return bus_->runVerb(arguments, busAddress);
    }

    QTemporaryDir directory_;
    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<PrivateSoundServer> server_;
    std::shared_ptr<QtMainQueue> mainQueue_;
    std::unique_ptr<ServerView> view_;
    std::shared_ptr<SwitcherModel> model_;
    ServedInstance served_;
    std::unique_ptr<OutputChangeNotifier> notifier_;
    LoginItemController loginItem_{true, LoginItemLocation{}};
    // Holds a value exactly while the studio sink is loaded.
    std::optional<std::uint32_t> studioModule_;
    std::vector<std::uint32_t> sourceModules_;
    // The running engine's store writes the count and reads the flag through pointers to these two
    // members.
    int saves_ = 0;
    bool failSaves_ = false;
};

// One PropertiesChanged per change, naming only what changed; none when nothing did.
void ControlVerbsTests::changeSignalArrivesOncePerChange()
{
    startProgram({{"headset", true}, {"display", true}}, "headset", true);
    // Listens only after startProgram has settled, so announcements from starting up aren't
    // counted.
    AnnouncementListener listener;
    QVERIFY(listener.listen(bus_->address()));

    QCOMPARE(runVerb({"--next-output"}).status, 0);
    QVERIFY(runEventsUntil([&] { return !listener.announcements.isEmpty(); }));
    // Waiting for the first signal isn't enough. The extra time lets a second one for the same
    // change show itself before they are counted.
    settle();
    QCOMPARE(listener.announcements.size(), 1);
    const auto changed = listener.announcements.front();
    // One step changes the uid, the name and the switching mode together, and all three must
    // arrive in the one signal.
    QCOMPARE(changed.value(QStringLiteral("CurrentOutputUID")).toString(), QStringLiteral("display"));
    QCOMPARE(changed.value(QStringLiteral("CurrentOutputName")).toString(), QStringLiteral("HDMI Display"));
    QCOMPARE(changed.value(QStringLiteral("AutomaticSwitching")).toBool(), false);
    // The step changed neither the entries nor their order, so sending the whole list again would
    // be wrong.
    QVERIFY(!changed.contains(QStringLiteral("Devices")));

    listener.announcements.clear();
    // The step before has already paused switching, so this request changes nothing and must stay
    // silent.
    QCOMPARE(runVerb({"--pause"}).status, 0);
    model_->refresh(false); // notifies, changes nothing
    settle();
    QCOMPARE(listener.announcements.size(), 0);

    // An output chosen elsewhere is announced too.
    server_->setDefaultSink("headset");
    QVERIFY(runEventsUntil([&] { return !listener.announcements.isEmpty(); }));
    settle();
    QCOMPARE(listener.announcements.size(), 1);
    const QStringList outputOnly{QStringLiteral("CurrentOutputName"), QStringLiteral("CurrentOutputUID")};
    // The key list must match exactly: automatic switching was already off, so it may not be named
    // again.
    QCOMPARE(listener.announcements.front().keys(), outputOnly);
}

namespace {
// Built during static initialisation, so that main() finds this suite in the list it runs.
const RegisterSuite<ControlVerbsTests> registerControlVerbsTests;
}

} // namespace quillmere::tests

#include "ControlVerbsTests.moc"
