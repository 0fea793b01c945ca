// The built program as a native Wayland client: in a headless weston with a
// private session bus and a private PulseAudio server. Without a StatusNotifier
// host the panel lives in its "Quillmere" window; with a stand-in host on the
// bus it opens as the popup. weston's headless backend has no seat, so nothing
// there can take or lose keyboard focus; the compositor's scene graph tells
// which windows are mapped, and by whom.
#include "AppTestSuites.h"

#include "ProgramFixture.h"

#include "desktop/SettingsDefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>

namespace quillmere::tests {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::PrivateSoundServer;

namespace {

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 45s)
{
    // The stand-in tray host answers from this event loop.
    return programfixture::waitUntil(ready, timeout, [] { QCoreApplication::processEvents(); });
}

// A StatusNotifier host as a desktop shell's panel runs it: it tells Qt a tray
// exists and remembers the item that registers.
class StandInTrayHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool isStatusNotifierHostRegistered() const { return true; }
    QStringList registeredStatusNotifierItems() const { return item.isEmpty() ? QStringList() : QStringList(item); }
    int protocolVersion() const { return 0; }

    QString item;

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        item = service.startsWith(QLatin1Char('/')) ? message.service() : service;
    }
    void RegisterStatusNotifierHost(const QString&) { }
};

} // namespace

class WaylandEndToEndTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const auto missing = programfixture::missingProgram({"weston", "weston-debug", "dbus-daemon", "pulseaudio"});
        if (missing)
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromStdString(*missing))));
        const auto plugins = std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
        if (!std::filesystem::exists(plugins / "platforms" / "libqwayland-generic.so"))
            QSKIP("Qt's Wayland platform is not installed");

        QVERIFY(directory_.isValid());
        root_ = directory_.path().toStdString();
        programfixture::createFolders(root_, {"home", "config", "data", "no-data", "runtime"});

        std::ofstream(root_ / "lsan.supp") << "leak:libwayland-client.so\n";

        socket_ = "quillmere-test-" + std::to_string(getpid());
        // --debug lets weston-debug read the scene graph.
        weston_ = std::make_unique<ChildProcess>(
            testsupport::findProgram("weston").string(),
            std::vector<std::string>{"--backend=headless-backend.so", "--use-pixman", "--socket=" + socket_, "--debug",
                                     "--idle-time=0"},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + (root_ / "runtime").string(), "PATH=/usr/bin:/bin"},
            root_ / "weston.log");
        QVERIFY2(waitFor([&] { return sceneGraph().find("Output 0") != std::string::npos; }), "weston did not start");

        bus_ = programfixture::startSessionBus(root_);
        QVERIFY(waitFor([&] { return std::filesystem::exists(root_ / "bus"); }));

        server_ = programfixture::startSoundServer();
    }

    void cleanupTestCase()
    {
        if (program_)
            program_->stop();
        server_.reset();
        bus_.reset();
        weston_.reset();
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            std::ifstream log(root_ / "program.log");
            qWarning("program output:\n%s", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        }
    }

    // Without a tray host the window opens, wherever the compositor puts it;
    // a second start hands over and exits; SIGTERM ends the program with status 0.
    void onWaylandTheWindowOpensAndTheProgramEndsCleanly()
    {
        program_ = std::make_unique<ChildProcess>(executable(), std::vector<std::string>{}, environment(),
                                                  root_ / "program.log");
        const std::string window = "PID " + std::to_string(program_->pid()) + ",";
        QVERIFY2(waitFor([&] { return windowsOf(window) == 1 || !program_->isRunning(); }) && program_->isRunning(),
                 "no Quillmere window in the compositor");

        const auto second = testsupport::runCommand(executable(), {}, environment(), 20s);
        QVERIFY2(second.exitStatus == 0, second.errors.c_str());
        const auto shown = testsupport::runCommand(executable(), {"--show"}, environment(), 20s);
        QVERIFY2(shown.exitStatus == 0, shown.errors.c_str());
        QVERIFY(program_->isRunning());
        QCOMPARE(windowsOf(window), 1);

        ::kill(program_->pid(), SIGTERM);
        QVERIFY(waitFor([&] { return !program_->isRunning(); }));
        QCOMPARE(program_->exitStatus(), std::optional<int>(0));
        QVERIFY2(waitFor([&] { return windowsOf(window) == 0; }), "the window outlived the program");

        std::ifstream log(root_ / "program.log");
        const std::string output(std::istreambuf_iterator<char>(log), {});
        // Qt gives up on the platform, or a protocol error ends the connection, with these words.
        for (const char* failure : {"Failed to create wl_display", "could not be initialized", "protocol error"})
            QVERIFY2(output.find(failure) == std::string::npos, output.c_str());
    }

    // With a tray host no window opens at the start, and each activation of
    // the icon opens or closes the popup, wherever the compositor puts it.
    void onWaylandTheTrayIconTogglesThePopup()
    {
        SettingsDefaults((root_ / "config" / "org.quillmere" / "org.quillmere.app.conf").string())
            .setBoolean("quillmere.hasLaunched", true);
        auto bus = QDBusConnection::connectToBus(QString::fromStdString("unix:path=" + (root_ / "bus").string()),
                                                 QStringLiteral("stand-in-tray-host"));
        StandInTrayHost host;
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &host,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

        program_ = std::make_unique<ChildProcess>(executable(), std::vector<std::string>{}, environment(),
                                                  root_ / "program.log");
        const std::string window = "PID " + std::to_string(program_->pid()) + ",";
        QVERIFY2(waitFor([&] { return !host.item.isEmpty(); }), "the tray icon did not register");
        QCOMPARE(windowsOf(window), 0);

        const auto activate = [&] {
            auto call = QDBusMessage::createMethodCall(host.item, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"),
                                                       QStringLiteral("Activate"));
            call << 0 << 0;
            // The program may ask the host something first: keep answering while waiting.
            const QDBusPendingCall reply = bus.asyncCall(call, 10000);
            return waitFor([&] { return reply.isFinished(); }) && !reply.isError();
        };
        QVERIFY(activate());
        QVERIFY2(waitFor([&] { return windowsOf(window) == 1; }), "activating the icon did not open the popup");
        QVERIFY(activate());
        QVERIFY2(waitFor([&] { return windowsOf(window) == 0; }), "activating the icon did not close the popup");
        QVERIFY(activate());
        QVERIFY2(waitFor([&] { return windowsOf(window) == 1; }), "the popup did not open again");

        ::kill(program_->pid(), SIGTERM);
        QVERIFY(waitFor([&] { return !program_->isRunning(); }));
        QCOMPARE(program_->exitStatus(), std::optional<int>(0));
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-tray-host"));
    }

private:
    std::string executable() const { return QUILLMERE_EXECUTABLE; }

    std::vector<std::string> environment() const
    {
        auto variables = programfixture::programVariables(*server_, root_);
        variables["WAYLAND_DISPLAY"] = socket_;
        variables["QT_QPA_PLATFORM"] = "wayland";
        variables.erase("DISPLAY");
        // Qt's Wayland client never destroys the globals it binds from the registry;
        // nothing of ours allocates inside libwayland-client.
        auto& leakOptions = variables["LSAN_OPTIONS"];
        leakOptions += (leakOptions.empty() ? "" : ":") + std::string("suppressions=") + (root_ / "lsan.supp").string();
        return programfixture::environmentOf(variables);
    }

    std::string sceneGraph() const
    {
        return testsupport::runCommand(
                   testsupport::findProgram("weston-debug").string(), {"scene-graph"},
                   {"XDG_RUNTIME_DIR=" + (root_ / "runtime").string(), "WAYLAND_DISPLAY=" + socket_}, 5s)
            .output;
    }

    // Mapped top-level windows titled "Quillmere" whose scene-graph line names owner.
    int windowsOf(const std::string& owner) const
    {
        std::istringstream lines(sceneGraph());
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("role xdg_toplevel") != std::string::npos && line.find(owner) != std::string::npos
                && line.find("top-level window 'Quillmere'") != std::string::npos)
                ++count;
        }
        return count;
    }

    QTemporaryDir directory_;
    std::filesystem::path root_;
    std::string socket_;
    std::unique_ptr<ChildProcess> weston_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<PrivateSoundServer> server_;
    std::unique_ptr<ChildProcess> program_;
};

namespace {
const RegisterSuite<WaylandEndToEndTests> registerWaylandEndToEndTests;
}

} // namespace quillmere::tests

#include "WaylandEndToEndTests.moc"
