// The built program as a user runs it: on a private X display with a tray
// host, a private session bus and a private PulseAudio server, with its own
// settings folder. Windows are found and driven with xdotool.
#include "AppTestSuites.h"

#include "AccessibilityBus.h"
#include "ProgramFixture.h"

#include "core/ApplicationOutputStore.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/InstanceNames.h"
#include "desktop/SettingsDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace quillmere::tests {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::PrivateSoundServer;
using testsupport::VirtualSink;
using testsupport::VirtualSource;

using programfixture::waitUntil;

class ProgramEndToEndTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const auto missing = programfixture::missingProgram({"Xvfb", "trayer", "xdotool", "dbus-daemon", "pulseaudio"});
        if (missing)
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromStdString(*missing))));
        QVERIFY(directory_.isValid());
        root_ = directory_.path().toStdString();
        programfixture::createFolders(root_, {"home", "config", "data/applications", "no-data", "runtime"});

        QVERIFY2(startDisplay(), "no private X display could be started");

        bus_ = programfixture::startSessionBus(root_);
        QVERIFY(waitUntil([&] { return std::filesystem::exists(root_ / "bus"); }));

        server_ = programfixture::startSoundServer();
        settingsPath_ = root_ / "config" / "org.quillmere" / "org.quillmere.app.conf";
    }

    void cleanupTestCase()
    {
        server_.reset();
        bus_.reset();
        xvfb_.reset();
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            std::ifstream log(root_ / "program.log");
            qWarning("program output:\n%s", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        }
        std::filesystem::remove(root_ / "program.log");
        for (auto& started : programs_)
            started->stop();
        programs_.clear();
        trayer_.reset();
        std::filesystem::remove(settingsPath_);
        if (headsetModule_) {
            server_->unloadModule(*headsetModule_);
            headsetModule_.reset();
        }
        for (const std::uint32_t module : sourceModules_)
            server_->unloadModule(module);
        sourceModules_.clear();
        server_->setDefaultSink("speakers");
    }

    // The icon appears, the first launch opens the panel, Escape closes it and a
    // click on the icon opens it again; a second start hands over and exits.
    void trayIconOpensThePanel()
    {
        startTrayHost();
        auto& program = start();
        QVERIFY2(waitUntil([&] { return trayIconShown(); }), "no tray icon");
        QVERIFY2(waitUntil([&] { return panelShown(); }), "the first launch did not open the panel");

        xdotool({"key", "Escape"});
        QVERIFY2(waitUntil([&] { return !panelShown(); }), "Escape did not close the panel");

        // A person's next click comes later than the X server's release of the closed popup's grab.
        std::this_thread::sleep_for(300ms);
        clickTrayIcon();
        QVERIFY2(waitUntil([&] { return panelShown(); }), "activating the icon did not open the panel");
        // Later than a double click's second click, which leaves the panel open.
        std::this_thread::sleep_for(600ms);
        clickTrayIcon(); // a click outside closes it
        QVERIFY2(waitUntil([&] { return !panelShown(); }), "a click outside did not close the panel");

        const auto second = testsupport::runCommand(executable(), {}, environment(), 20s);
        QCOMPARE(second.exitStatus, 0);
        QVERIFY2(waitUntil([&] { return panelShown(); }), "the second start did not show the running panel");
        QVERIFY(program.isRunning());
    }

    // Without a tray host the panel lives in a window; a later start does not open the popup.
    void withoutTrayTheWindowAppears()
    {
        auto& program = start();
        QVERIFY2(waitUntil([&] { return panelShown(); }), "no Quillmere window");
        QVERIFY(!trayIconShown());
        QVERIFY(program.isRunning());
    }

    // A tray host that goes away leaves the panel reachable in a window.
    void trayHostLeavingShowsTheWindow()
    {
        startTrayHost();
        storePreferences({"speakers"});
        auto& program = start();
        QVERIFY(waitUntil([&] { return trayIconShown(); }));
        QVERIFY(!panelShown());
        trayer_.reset();
        QVERIFY2(waitUntil([&] { return panelShown(); }), "no Quillmere window after the tray host left");
        QVERIFY(program.isRunning());
    }

    void runsWithoutASessionBus()
    {
        auto& program = start({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "no-bus").string()}});
        QVERIFY2(waitUntil([&] { return panelShown(); }), "no Quillmere window without a session bus");
        QVERIFY(program.isRunning());
    }

    // Without a session bus the running instance is found by its lock in the
    // runtime folder: a second start, with or without the bus, runs no second engine.
    void aSecondStartFindsAnInstanceWithoutTheBusByItsLock()
    {
        startTrayHost();
        storePreferences({"speakers"});
        const std::map<std::string, std::string> noBus{
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "no-bus").string()}};
        auto& program = start(noBus);
        QVERIFY2(waitUntil([&] { return trayIconShown(); }), "no tray icon without a session bus");
        const auto windows = [&] { return xdotool({"search", "--onlyvisible", "--classname", "^quillmere-gui$"}); };
        const auto windowsBefore = windows();

        for (const auto& overrides : {noBus, std::map<std::string, std::string>{}}) {
            const auto second = testsupport::runCommand(executable(), {}, environment(overrides), 20s);
            QCOMPARE(second.exitStatus, 1);
            QCOMPARE(second.errors,
                     std::string("Quillmere is already running; without a session bus it can't be "
                                 "asked to show itself.\n"));
        }
        QCOMPARE(windows(), windowsBefore);
        QVERIFY(program.isRunning());
    }

    // Two starts at the same moment: whichever takes the lock runs, the other hands
    // over to it and exits, never both.
    void twoStartsAtOnceLeaveExactlyOneRunning()
    {
        storePreferences({"speakers"});
        for (int round = 0; round < 50; ++round) {
            auto& first = start();
            auto& second = start();
            std::vector<ChildProcess*> running;
            QVERIFY2(waitUntil([&] {
                         running.clear();
                         for (auto* program : {&first, &second})
                             if (program->isRunning())
                                 running.push_back(program);
                         return running.size() == 1;
                     }),
                     qPrintable(QStringLiteral("round %1: %2 running").arg(round).arg(running.size())));
            auto* exited = running.front() == &first ? &second : &first;
            QCOMPARE(exited->exitStatus(), std::optional<int>(0));
            // Still running a moment later: the one that exited handed over to it.
            QTest::qWait(100);
            QVERIFY2(running.front()->isRunning(), qPrintable(QStringLiteral("round %1").arg(round)));
            running.front()->stop();
            programs_.clear();
        }
    }

    // A verb the moment the program holds its lock, before its bus object serves
    // the verbs, waits for it instead of saying it isn't running.
    void aVerbWhileTheProgramStartsWaitsForIt()
    {
        storePreferences({"speakers"});
        start();
        const auto lockHeld = [&] {
            const auto path = root_ / "runtime" / (instanceNames::serviceName() + ".lock");
            const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (descriptor < 0)
                return false;
            const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0;
            ::close(descriptor);
            return held;
        };
        QVERIFY(waitUntil(lockHeld));
        const auto status = testsupport::runCommand(executable(), {"--status"}, environment(), 20s);
        QVERIFY2(status.exitStatus == 0, status.errors.c_str());
        QVERIFY(status.output.find("Speakers") != std::string::npos);
    }

    void switchesToTheFirstConnectedDevice()
    {
        storePreferences({"headset", "speakers"});
        auto& program = start();
        QVERIFY(waitUntil([&] { return program.isRunning() && server_->defaultSinkName() == "speakers"; }));

        headsetModule_ = server_->loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
        QVERIFY2(waitUntil([&] { return server_->defaultSinkName() == "headset"; }),
                 "the first-ranked device did not become the default");

        server_->unloadModule(*headsetModule_);
        headsetModule_.reset();
        QVERIFY2(waitUntil([&] { return server_->defaultSinkName() == "speakers"; }),
                 "the next device did not become the default");
    }

    // A USB DAC's sink comes back under another profile's name: the status the
    // built program reports keeps one row for it, at its rank.
    void aDeviceUnderANewSinkNameKeepsItsRow()
    {
        const auto analog = dac("analog-stereo");
        const auto digital = dac("iec958-stereo");
        storePreferences({"away", analog.name, "speakers"});
        headsetModule_ = server_->loadSink(analog);
        auto& program = start();
        QVERIFY(waitUntil([&] { return program.isRunning() && server_->defaultSinkName() == analog.name; }));

        server_->unloadModule(*headsetModule_);
        headsetModule_.reset();
        QVERIFY(waitUntil([&] { return server_->defaultSinkName() == "speakers"; }));
        headsetModule_ = server_->loadSink(digital);
        QVERIFY2(waitUntil([&] { return server_->defaultSinkName() == digital.name; }),
                 "the device's row did not stay ahead of the speakers");

        const auto status = testsupport::runCommand(executable(), {"--status", "--json"}, environment());
        QCOMPARE(status.exitStatus, 0);
        const auto devices = QJsonDocument::fromJson(QByteArray::fromStdString(status.output))
                                 .object()
                                 .value(QStringLiteral("devices"))
                                 .toArray();
        QStringList rows;
        for (const auto& device : devices)
            rows << device.toObject().value(QStringLiteral("uid")).toString();
        QCOMPARE(
            rows,
            (QStringList{QStringLiteral("away"), QString::fromStdString(digital.name), QStringLiteral("speakers")}));
        QCOMPARE(devices.at(1).toObject().value(QStringLiteral("rank")).toInt(), 2);
        QCOMPARE(devices.at(1).toObject().value(QStringLiteral("connected")).toBool(), true);
    }

    // A renamed device keeps its name, and a hidden one stays hidden, across a
    // restart of the program and a new sink name for the device; the stored
    // document keeps the device's own name, and only the user's words change.
    void aRenamedAndHiddenDeviceKeepsBothAcrossARestartAndANewSinkName()
    {
        const auto analog = dac("analog-stereo");
        const auto digital = dac("iec958-stereo");
        storePreferences({analog.name, "away", "speakers"});
        headsetModule_ = server_->loadSink(analog);
        auto* program = &start();
        QVERIFY(waitUntil([&] { return program->isRunning() && server_->defaultSinkName() == analog.name; }));
        const auto verb = [&](const std::vector<std::string>& arguments) {
            return testsupport::runCommand(executable(), arguments, environment());
        };

        QCOMPARE(verb({"--rename", analog.name, "Desk DAC"}).exitStatus, 0);
        QCOMPARE(verb({"--hide", "Desk DAC"}).exitStatus, 0);
        QVERIFY2(waitUntil([&] { return server_->defaultSinkName() == "speakers"; }),
                 "hiding the current output did not switch to the next device");

        // The device comes back under another profile's sink name.
        server_->unloadModule(*headsetModule_);
        headsetModule_ = server_->loadSink(digital);
        const auto hiddenRows = [&] {
            const auto document =
                QJsonDocument::fromJson(QByteArray::fromStdString(verb({"--status", "--json"}).output));
            QStringList rows;
            for (const auto& entry : document.object().value(QStringLiteral("hiddenDevices")).toArray())
                rows << entry.toObject().value(QStringLiteral("uid")).toString() + ' '
                        + entry.toObject().value(QStringLiteral("name")).toString();
            return rows;
        };
        const QStringList hiddenDAC{QString::fromStdString(digital.name) + QStringLiteral(" Desk DAC")};
        QVERIFY2(waitUntil([&] { return hiddenRows() == hiddenDAC; }), qPrintable(hiddenRows().join(", ")));
        QCOMPARE(server_->defaultSinkName(), std::string("speakers"));
        program->stop();

        {
            SettingsDefaults defaults(settingsPath_.string());
            const auto stored = UserDefaultsPreferencesStore(defaults).load();
            QCOMPARE(stored.devices.at(0).uid + " " + stored.devices.at(0).name, digital.name + " Acme DAC");
            QCOMPARE(stored.customNames, (std::map<std::string, std::string>{{digital.name, "Desk DAC"}}));
            QCOMPARE(stored.hiddenUIDs, std::set<std::string>{digital.name});
        }

        program = &start();
        QVERIFY(waitUntil([&] { return verb({"--status"}).exitStatus == 0; }));
        QCOMPARE(hiddenRows(), hiddenDAC);
        QCOMPARE(server_->defaultSinkName(), std::string("speakers"));
        QCOMPARE(verb({"--unhide", "Desk DAC"}).exitStatus, 0);
        QVERIFY2(waitUntil([&] { return server_->defaultSinkName() == digital.name; }),
                 "the device shown again did not take its rank back");
        QCOMPARE(verb({"--status"}).output, std::string("Desk DAC \u00b7 Automatic\nNo input\n"));

        QCOMPARE(verb({"--rename", "Desk DAC", ""}).exitStatus, 0);
        QCOMPARE(verb({"--status"}).output, std::string("Acme DAC \u00b7 Automatic\nNo input\n"));
    }

    // SIGTERM ends the program through its quit path: routed streams go home, status 0.
    void terminationReturnsRoutedStreams()
    {
        headsetModule_ = server_->loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
        server_->setDefaultSink("speakers");
        storePreferences({"speakers", "headset"});
        const auto stream = playPlayerRoutedToTheHeadset();
        QCOMPARE(server_->streamSinks().at("Player"), std::string("speakers"));

        auto& program = start();
        QVERIFY2(waitUntil([&] { return server_->streamSinks().at("Player") == "headset"; }),
                 "the application was not routed");

        ::kill(program.pid(), SIGTERM);
        QVERIFY(waitUntil([&] { return !program.isRunning(); }));
        QCOMPARE(program.exitStatus(), std::optional<int>(0));
        QCOMPARE(server_->streamSinks().at("Player"), std::string("speakers"));
    }

    // Routed to the headset, which the priority list then makes the default; the program
    // quits. The stream follows the default afterwards: nothing left names the headset.
    void aStreamRoutedToTheNewDefaultFollowsTheDefaultAfterQuitting()
    {
        server_->setDefaultSink("speakers");
        storePreferences({"headset", "speakers"});
        const auto stream = playPlayerRoutedToTheHeadset();

        auto& program = start();
        headsetModule_ = server_->loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
        QVERIFY2(waitUntil([&] {
                     return server_->defaultSinkName() == "headset" && server_->streamSinks().at("Player") == "headset";
                 }),
                 "the headset did not become the default with the application on it");

        ::kill(program.pid(), SIGTERM);
        QVERIFY(waitUntil([&] { return !program.isRunning(); }));
        QCOMPARE(program.exitStatus(), std::optional<int>(0));
        server_->setDefaultSink("speakers");
        QVERIFY2(waitUntil([&] { return server_->streamSinks().at("Player") == "speakers"; }),
                 "the stream stayed on the headset");
    }

    // The preview's window is titled exactly "Quillmere Preview", nothing appended.
    void previewWindowTitle()
    {
        auto& program = start({}, {"--preview"});
        std::string window;
        QVERIFY2(waitUntil([&] {
                     window = xdotool({"search", "--onlyvisible", "--name", "^Quillmere Preview"});
                     return !window.empty();
                 }),
                 "no preview window");
        window = window.substr(0, window.find('\n'));
        QCOMPARE(QString::fromStdString(xdotool({"getwindowname", window})).trimmed(),
                 QStringLiteral("Quillmere Preview"));
        QVERIFY(program.isRunning());
    }

    // Both clicks of a double click on the icon leave the panel open, not flashed.
    void doubleClickOnTheIconOpensThePanelOnce()
    {
        startTrayHost();
        storePreferences({"speakers"});
        start();
        QVERIFY2(waitUntil([&] { return trayIconShown(); }), "no tray icon");
        xdotool({"mousemove", "1267", "12", "click", "--repeat", "2", "--delay", "120", "1"});
        QVERIFY2(waitUntil([&] { return panelShown(); }), "a double click did not open the panel");
        std::this_thread::sleep_for(1s);
        QVERIFY2(panelShown(), "the panel closed again after the double click");
    }

    // A screen reader reaches the tray panel: opened from the icon, its rows are
    // in the accessibility tree with their states, and one moves up through its
    // accessible action.
    void trayPanelIsReadThroughTheAccessibilityBus()
    {
        if (!std::filesystem::exists("/usr/libexec/at-spi-bus-launcher"))
            QSKIP("at-spi2-core is not installed");
        headsetModule_ = server_->loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
        server_->setDefaultSink("speakers");
        storePreferences({"speakers", "headset"});
        const auto stream = playPlayerRoutedToTheHeadset();
        startTrayHost();
        auto& program = start({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
        QVERIFY2(waitUntil([&] { return trayIconShown(); }), "no tray icon");
        QVERIFY(!panelShown());
        clickTrayIcon();
        QVERIFY2(waitUntil([&] { return panelShown(); }), "activating the icon did not open the panel");

        AccessibilityBus bus(QString::fromStdString("unix:path=" + (root_ / "bus").string()));
        QVERIFY2(bus.isConnected(), "no accessibility bus");
        using Element = AccessibilityBus::Element;
        const auto rowNamed = [&](const QString& name) -> std::optional<Element> {
            for (const Element& application : bus.applications()) {
                const auto found = bus.find(application, [&](const Element& e) { return bus.name(e) == name; });
                if (!found.empty())
                    return found.front();
            }
            return std::nullopt;
        };
        std::optional<Element> speakers;
        std::optional<Element> headset;
        QVERIFY2(waitUntil(
                     [&] {
                         speakers = rowNamed(QStringLiteral("Speakers, priority 1"));
                         headset = rowNamed(QStringLiteral("USB Headset, priority 2"));
                         return speakers && headset;
                     },
                     30s),
                 "the panel's rows are not in the accessibility tree");
        QVERIFY2(bus.description(*speakers).contains(QStringLiteral("current output")),
                 qPrintable(bus.description(*speakers)));
        QVERIFY2(bus.description(*headset).contains(QStringLiteral("connected")),
                 qPrintable(bus.description(*headset)));

        QVERIFY(bus.doAction(*headset, QStringLiteral("Make first priority")));
        QVERIFY2(waitUntil([&] { return rowNamed(QStringLiteral("USB Headset, priority 1")).has_value(); }, 30s),
                 "the row did not move up");
        // The list now ranks the headset first, and automatic switching follows it.
        QVERIFY(waitUntil([&] { return server_->defaultSinkName() == "headset"; }));

        // The application page: each application is read with the output it plays on.
        xdotool({"key", "ctrl+2"});
        std::optional<Element> player;
        QVERIFY2(waitUntil(
                     [&] {
                         player = rowNamed(QStringLiteral("Player"));
                         return player && bus.description(*player) == QStringLiteral("USB Headset");
                     },
                     30s),
                 "the application page's rows are not in the accessibility tree");
        QVERIFY(program.isRunning());
    }

    // A screen reader reaches the tray panel's input page: Ctrl+3 shows it, its
    // rows are read with their states, and one moved first through its
    // accessible action becomes the server's default source.
    void trayInputPageIsReadThroughTheAccessibilityBus()
    {
        if (!std::filesystem::exists("/usr/libexec/at-spi-bus-launcher"))
            QSKIP("at-spi2-core is not installed");
        sourceModules_.push_back(server_->loadSource(VirtualSource::webcamMicrophone("webcam-mic", "Webcam")));
        sourceModules_.push_back(
            server_->loadSource(VirtualSource::usbHeadsetMicrophone("headset-mic", "Headset Microphone")));
        storePreferences({"speakers"});
        storeInputPreferences({"webcam-mic", "headset-mic"});
        server_->setDefaultSource("webcam-mic");
        startTrayHost();
        auto& program = start({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
        QVERIFY2(waitUntil([&] { return trayIconShown(); }), "no tray icon");
        clickTrayIcon();
        QVERIFY2(waitUntil([&] { return panelShown(); }), "activating the icon did not open the panel");
        xdotool({"key", "ctrl+3"});

        AccessibilityBus bus(QString::fromStdString("unix:path=" + (root_ / "bus").string()));
        QVERIFY2(bus.isConnected(), "no accessibility bus");
        using Element = AccessibilityBus::Element;
        const auto named = [&](const QString& name) -> std::optional<Element> {
            for (const Element& application : bus.applications()) {
                const auto found = bus.find(application, [&](const Element& e) { return bus.name(e) == name; });
                if (!found.empty())
                    return found.front();
            }
            return std::nullopt;
        };
        std::optional<Element> webcam;
        std::optional<Element> headset;
        QVERIFY2(waitUntil(
                     [&] {
                         webcam = named(QStringLiteral("Webcam, priority 1"));
                         headset = named(QStringLiteral("Headset Microphone, priority 2"));
                         return webcam && headset;
                     },
                     30s),
                 "the input page's rows are not in the accessibility tree");
        QVERIFY2(bus.description(*webcam).contains(QStringLiteral("current input")),
                 qPrintable(bus.description(*webcam)));
        QVERIFY2(bus.description(*headset).contains(QStringLiteral("connected")),
                 qPrintable(bus.description(*headset)));

        QVERIFY(bus.doAction(*headset, QStringLiteral("Make first priority")));
        QVERIFY2(waitUntil([&] { return named(QStringLiteral("Headset Microphone, priority 1")).has_value(); }, 30s),
                 "the row did not move up");
        QVERIFY(waitUntil([&] { return server_->defaultSourceName() == "headset-mic"; }));
        // The output list is another list: its row kept its place.
        QVERIFY(server_->defaultSinkName() == "speakers");
        QVERIFY(program.isRunning());
    }

    // The display goes away under the program (Qt then ends it at once): routed streams
    // still go home. Last, as it takes the display down; a new one is started after.
    void displayGoingAwayReturnsRoutedStreams()
    {
        headsetModule_ = server_->loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
        server_->setDefaultSink("speakers");
        storePreferences({"speakers", "headset"});
        const auto stream = playPlayerRoutedToTheHeadset();

        auto& program = start();
        QVERIFY2(waitUntil([&] { return server_->streamSinks().at("Player") == "headset"; }),
                 "the application was not routed");
        xvfb_.reset();
        QVERIFY(waitUntil([&] { return !program.isRunning(); }));
        QVERIFY2(server_->streamSinks().at("Player") == "speakers", "the stream stayed on its route");
        QVERIFY2(startDisplay(), "no private X display could be started again");
    }

private:
    std::string executable() const { return QUILLMERE_EXECUTABLE; }

    std::vector<std::string> environment(const std::map<std::string, std::string>& overrides = {}) const
    {
        auto variables = programfixture::programVariables(*server_, root_);
        variables["DISPLAY"] = ":" + std::to_string(display_);
        variables["QT_QPA_PLATFORM"] = "xcb";
        for (const auto& [key, value] : overrides)
            variables[key] = value;
        return programfixture::environmentOf(variables);
    }

    ChildProcess& start(const std::map<std::string, std::string>& overrides = {},
                        const std::vector<std::string>& arguments = {})
    {
        programs_.push_back(
            std::make_unique<ChildProcess>(executable(), arguments, environment(overrides), root_ / "program.log"));
        return *programs_.back();
    }

    void startTrayHost()
    {
        trayer_ = std::make_unique<ChildProcess>(
            testsupport::findProgram("trayer").string(),
            std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                     "--transparent", "true", "--alpha", "0", "--tint", "0xdddddd"},
            environment(), root_ / "trayer.log");
        QVERIFY(waitUntil([&] { return !xdotool({"search", "--onlyvisible", "--name", "^panel$"}).empty(); }));
    }

    std::string xdotool(const std::vector<std::string>& args) const
    {
        return testsupport::runCommand(testsupport::findProgram("xdotool").string(), args,
                                       {"DISPLAY=:" + std::to_string(display_)}, 5s)
            .output;
    }

    // The popup and the fallback window are top-level windows named "Quillmere".
    bool panelShown() const
    {
        return !xdotool({"search", "--maxdepth", "1", "--onlyvisible", "--name", "^Quillmere$"}).empty();
    }

    // The tray icon is embedded in the tray host's panel.
    bool trayIconShown() const
    {
        const auto all = xdotool({"search", "--onlyvisible", "--classname", "^quillmere-gui$"});
        const auto topLevel = xdotool({"search", "--maxdepth", "1", "--onlyvisible", "--classname", "^quillmere-gui$"});
        return std::count(all.begin(), all.end(), '\n') > std::count(topLevel.begin(), topLevel.end(), '\n');
    }

    // trayer sits in the top right corner, 24 points high; the one icon fills its right end.
    void clickTrayIcon() { xdotool({"mousemove", "1267", "12", "click", "1"}); }

    // An application "Player" (its desktop entry starts pacat) assigned to the headset with
    // routing on, playing one stream from the start.
    // A USB DAC's sink under one of its card's profiles: the sink name changes with it.
    static VirtualSink dac(const std::string& profile)
    {
        auto sink = VirtualSink::usbHeadset("alsa_output.usb-Acme_DAC_A1B2-00." + profile, "Acme DAC");
        sink.properties.insert({{"device.vendor.id", "0d8c"},
                                {"device.product.id", "0014"},
                                {"device.serial", "Acme_DAC_A1B2"},
                                {"alsa.device", "0"}});
        return sink;
    }

    std::unique_ptr<testsupport::TestStream> playPlayerRoutedToTheHeadset()
    {
        {
            SettingsDefaults defaults(settingsPath_.string());
            ApplicationOutputStore outputs(defaults, applicationOutputsKey(false));
            outputs.save({ApplicationOutput("org.example.Player", "Player", "headset", "USB Headset")});
            outputs.saveEnabled(true);
        }
        std::ofstream(root_ / "data/applications/org.example.Player.desktop")
            << "[Desktop Entry]\nType=Application\nName=Player\nExec=pacat\n";
        return server_->play(
            {.applicationName = "Player", .clientProperties = {{"application.id", "org.example.Player"}}});
    }

    void storePreferences(const std::vector<std::string>& ranking)
    {
        SettingsDefaults defaults(settingsPath_.string());
        UserDefaultsPreferencesStore(defaults).save(ranked(ranking));
        defaults.setBoolean("quillmere.hasLaunched", true);
    }

    void storeInputPreferences(const std::vector<std::string>& ranking)
    {
        SettingsDefaults defaults(settingsPath_.string());
        UserDefaultsPreferencesStore(defaults).inputStore()->save(ranked(ranking));
    }

    static SwitchPreferences ranked(const std::vector<std::string>& ranking)
    {
        SwitchPreferences preferences;
        preferences.automaticSwitching = true;
        for (const auto& uid : ranking)
            preferences.devices.emplace_back(uid, uid, DeviceTransport::usb, true);
        return preferences;
    }

    QTemporaryDir directory_;
    std::filesystem::path root_;
    std::filesystem::path settingsPath_;
    bool startDisplay()
    {
        xvfb_ = programfixture::startDisplay(root_, display_);
        return xvfb_ != nullptr;
    }

    int display_ = 0;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<PrivateSoundServer> server_;
    std::unique_ptr<ChildProcess> trayer_;
    std::vector<std::unique_ptr<ChildProcess>> programs_;
    std::optional<std::uint32_t> headsetModule_;
    std::vector<std::uint32_t> sourceModules_;
};

namespace {
const RegisterSuite<ProgramEndToEndTests> registerProgramEndToEndTests;
}

} // namespace quillmere::tests

#include "ProgramEndToEndTests.moc"
