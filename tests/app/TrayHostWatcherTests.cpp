// A tray host that comes or goes is told by the system: the bus names the
// StatusNotifier watcher's owner, X11 the owner of the system-tray selection.
#include "AppTestSuites.h"
#include "ProgramFixture.h"
#include "TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace quillmere::tests {

namespace {

using namespace std::chrono_literals;

// A unique_ptr skips its deleter when empty, so a connection closed early with reset() is not
// disconnected again at scope end.
struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// The watcher's one property that tells whether a host registered with it.
class StandInStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)

public:
    bool isHostRegistered() const { return hostRegistered; }
    // The test thread writes this while the answering thread reads it through the property, hence
    // the atomic.
    std::atomic<bool> hostRegistered = false;
};

} // namespace

// Both tests use the bus and display started once in initTestCase, but each gives its watcher only
// one live source, so a counted change can have come from nowhere else.
class TrayHostWatcherTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const auto missing = programfixture::missingProgram({"Xvfb", "dbus-daemon"}))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromStdString(*missing))));
        QVERIFY(directory_.isValid());
        root_ = directory_.path().toStdString();
        programfixture::createFolders(root_, {"home", "config", "runtime"});
        bus_ = programfixture::startSessionBus(root_);
        // The tests connect through this socket path, so setup must not go on until it exists.
        QVERIFY(programfixture::waitUntil([&] { return std::filesystem::exists(root_ / "bus"); }));
        xvfb_ = programfixture::startDisplay(root_, display_);
        QVERIFY2(xvfb_ != nullptr, "no private X display could be started");
    }

    void cleanupTestCase()
    {
        // Either pointer is still null if setup stopped early; reset() then does nothing.
        xvfb_.reset();
        bus_.reset();
    }

    // A StatusNotifier watcher arriving, its host registering, and the watcher leaving.
    void busAnnouncesTheWatcherAndItsHosts()
    {
        const auto address = QString::fromStdString("unix:path=" + (root_ / "bus").string());
        auto listening = QDBusConnection::connectToBus(address, QStringLiteral("tray-listening"));
        auto host = QDBusConnection::connectToBus(address, QStringLiteral("tray-host"));
        QVERIFY(listening.isConnected() && host.isConnected());
        {
            // The null X connection leaves the bus as the only source. The inner scope destroys
            // the watcher before its connection is closed by name below.
            TrayHostWatcher watcher(listening, nullptr);
            QSignalSpy changes(&watcher, &TrayHostWatcher::changed);
            QVERIFY(!watcher.hostPresent());
            // Both connections agree on the bus before anything happens.
            QVERIFY(listening.interface()->isServiceRegistered(host.baseService()));

            // A watcher without a host yet: no tray to show an icon in. It answers from a
            // thread of its own, as another process would, while the test waits for it.
            QThread answering;
            answering.start();
            StandInStatusNotifierWatcher standIn;
            standIn.moveToThread(&answering);
            // The object goes on the bus before the service name does: the name's new owner is
            // announced at once, and whoever then reads the property must find it there.
            QVERIFY(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), &standIn,
                                        QDBusConnection::ExportAllProperties));
            QVERIFY(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
            // The wait runs the event loop, which delivers the bus messages. The counts are
            // cumulative, and this first change leaves hostPresent() false: the signal means the
            // answer may have changed, not that it did.
            QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 10000);
            QVERIFY(!watcher.hostPresent());

            // Set before the signal goes out, so a read prompted by the signal already sees true.
            standIn.hostRegistered = true;
            host.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                 QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                 QStringLiteral("StatusNotifierHostRegistered")));
            QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, 10000);
            QVERIFY(watcher.hostPresent());

            // hostRegistered is still true here, so the answer can turn false only because the
            // name lost its owner.
            QVERIFY(host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
            QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 3, 10000);
            QVERIFY(!watcher.hostPresent());
            host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            // The thread has to finish before this scope ends, since destroying a running QThread
            // aborts the program.
            answering.quit();
            answering.wait();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-listening"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
    }

    // A tray host taking the screen's tray selection, then going away without giving it up.
    void x11AnnouncesTheTraySelectionsOwner()
    {
        const auto display = ":" + std::to_string(display_);
        XcbConnection listening(xcb_connect(display.c_str(), nullptr));
        XcbConnection host(xcb_connect(display.c_str(), nullptr));
        QVERIFY(!xcb_connection_has_error(listening.get()) && !xcb_connection_has_error(host.get()));
        // No connection was ever opened under this name, so the bus side is disconnected and only
        // X11 can report a host.
        TrayHostWatcher watcher(QDBusConnection(QStringLiteral("no-bus")), listening.get());
        QSignalSpy changes(&watcher, &TrayHostWatcher::changed);
        QVERIFY(!watcher.hostPresent());
        // What Qt's event loop does for the program: every event passes the filter.
        const auto deliverEvents = [&] {
            // Polling returns null once nothing is waiting. Each event is allocated by xcb and is
            // the caller's to free, after the filter has seen it.
            while (auto* event = xcb_poll_for_event(listening.get())) {
                watcher.nativeEventFilter("xcb_generic_event_t", event, nullptr);
                std::free(event);
            }
        };

        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(host.get())).data;
        const auto window = xcb_generate_id(host.get());
        // An unmapped input-only window is enough to own a selection. It belongs to the host
        // connection and so lasts only as long as that does.
        xcb_create_window(host.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        // The 0 creates the atom if nobody has interned it yet. The length leaves out the
        // terminating null: sizeof name is 20, so 19 is sent.
        auto* atom = xcb_intern_atom_reply(host.get(), xcb_intern_atom(host.get(), 0, sizeof name - 1, name), nullptr);
        QVERIFY(atom != nullptr);
        xcb_set_selection_owner(host.get(), window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        // Nothing later on this connection waits for a reply, so without the flush the ownership
        // request could stay in xcb's buffer.
        xcb_flush(host.get());
        QVERIFY(programfixture::waitUntil([&] { return changes.count() == 1; }, 10s, deliverEvents));
        QVERIFY(watcher.hostPresent());

        // Closing the connection makes the server destroy the window, which leaves the selection
        // without an owner.
        host.reset();
        // One pass may deliver several events, so the count could jump past 2 and an exact
        // comparison would miss it.
        QVERIFY(programfixture::waitUntil([&] { return changes.count() >= 2; }, 10s, deliverEvents));
        QVERIFY(!watcher.hostPresent());
    }

private:
    // Declared first and so destroyed last, after the processes that use the folder.
    QTemporaryDir directory_;
    std::filesystem::path root_;
    int display_ = 0;
    std::unique_ptr<testsupport::ChildProcess> bus_;
    std::unique_ptr<testsupport::ChildProcess> xvfb_;
};

namespace {
const RegisterSuite<TrayHostWatcherTests> registerTrayHostWatcherTests;
}

} // namespace quillmere::tests

#include "TrayHostWatcherTests.moc"
