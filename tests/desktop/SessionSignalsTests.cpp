/*
 * Checks how SessionSignals turns logind's D-Bus messages into its resumed and sessionActivated
 * signals, and that ApplicationProfileMonitor reports again after each. On a private bus, one
 * connection plays logind with a manager and a session object, and another belongs to
 * SessionSignals. The test sends signals by hand from the first and runs the event loop until
 * their effect shows. A second test leaves logind out and expects silence.
 */
#include "FixtureTree.h"
#include "PrivateBus.h"
#include "desktop/ApplicationProfileMonitor.h"
#include "desktop/RunningApplicationsWatcher.h"
#include "desktop/SessionSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

// Just enough of logind: the manager's session lookup and a session whose
// Active property the test flips.
class StandInSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)

public:
    bool active() const { return active_; }
    // Changing this sends nothing on the bus, so the test decides when and in which form the
    // change is announced.
    bool active_ = false;
};

// Its slots are exported as D-Bus methods under the interface named in the class info, which has
// to match the one a client calls.
class StandInManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public slots:
    // Ignores the process id; the path it gives has to be the one at which the test registers its
    // session object.
    QDBusObjectPath GetSessionByPID(uint)
    {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_32"));
    }
};

class LoginManagerSignals : public testing::PrivateBusTest {
protected:
    // The signal names no destination, so the bus passes it to whoever has subscribed. standIn
    // must hold an open connection by then.
    void sendFromStandIn(const QString& path, const QString& interface, const QString& member,
                         const QVariantList& arguments)
    {
        auto message = QDBusMessage::createSignal(path, interface, member);
        message.setArguments(arguments);
        standIn.send(message);
    }

    // QDBusConnection has no default constructor, so this begins as an unconnected one, and a test
    // that needs logind assigns a real connection.
    QDBusConnection standIn{QStringLiteral("unused")};
};

// Counts the reports and ignores their content, since the test is about when the monitor reports.
class CountingReceiver : public RunningApplicationsReceiver {
public:
    void updateRunningApplications(const std::set<std::string>&) override { ++reports; }
    void setOutputControlBlockReason(const std::optional<std::string>&) override { }
    int reports = 0;
};

TEST_F(LoginManagerSignals, ResumeAndSessionActivationArriveOnTheMainThread)
{
    standIn = connect(QStringLiteral("login-stand-in"));
    StandInManager manager;
    StandInSession session;
    ASSERT_TRUE(
        standIn.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(standIn.registerObject(QStringLiteral("/org/freedesktop/login1/session/_32"), &session,
                                       QDBusConnection::ExportAllProperties));
    // Claimed after both objects are registered, so a client that finds the name can use them at
    // once.
    ASSERT_TRUE(standIn.registerService(QStringLiteral("org.freedesktop.login1")));

    SessionSignals sessionSignals(connect(QStringLiteral("login-client")));
    std::vector<std::string> events;
    QThread* mainThread = QCoreApplication::instance()->thread();
    // Once false it stays false, so a single signal on another thread fails the test.
    bool onMainThread = true;
    // With no receiving object given, the lambda runs on the thread that emits the signal, which
    // is what gives the thread check its meaning.
    QObject::connect(&sessionSignals, &SessionSignals::resumed, [&] {
        events.push_back("resumed");
        onMainThread = onMainThread && QThread::currentThread() == mainThread;
    });
    QObject::connect(&sessionSignals, &SessionSignals::sessionActivated, [&] {
        events.push_back("activated");
        onMainThread = onMainThread && QThread::currentThread() == mainThread;
    });

    ApplicationRoots roots;
    // This folder is never created, so the machine's own processes stay out of the test.
    roots.procRoot = tree.path("no-proc");
    RunningApplicationsWatcher watcher(roots);
    auto receiver = std::make_shared<CountingReceiver>();
    ApplicationProfileMonitor monitor(receiver, false, &watcher, &sessionSignals);
    monitor.setRulesInForce(true); // launches and quits matter only then
    monitor.start();
    // Starting alone gives the first report, and the later counts build on it.
    EXPECT_EQ(receiver->reports, 1);

    // The path becomes known only while the event loop runs. The signals below are sent for that
    // session, so the test waits for it first.
    ASSERT_TRUE(testing::runEventsUntil([&] { return !sessionSignals.sessionPath().isEmpty(); }));
    EXPECT_EQ(sessionSignals.sessionPath(), QStringLiteral("/org/freedesktop/login1/session/_32"));
    const auto manager1 = QStringLiteral("/org/freedesktop/login1");
    const auto managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
    const auto properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const auto sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
    const auto sessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");

    // Going to sleep is not an event; waking is.
    sendFromStandIn(manager1, managerInterface, QStringLiteral("PrepareForSleep"), {true});
    // The argument is true before sleep and false after waking. Had the first signal counted as
    // well, the final comparison of events would show an extra entry.
    sendFromStandIn(manager1, managerInterface, QStringLiteral("PrepareForSleep"), {false});
    ASSERT_TRUE(testing::runEventsUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(receiver->reports, 2);

    // The session turning active, with the value and with only an invalidation.
    sendFromStandIn(sessionPath, properties, QStringLiteral("PropertiesChanged"),
                    {sessionInterface, QVariantMap{{QStringLiteral("Active"), true}}, QStringList{}});
    ASSERT_TRUE(testing::runEventsUntil([&] { return events.size() == 2; }));
    // Turning inactive must add no event; it only sets the stage for the next activation.
    sendFromStandIn(sessionPath, properties, QStringLiteral("PropertiesChanged"),
                    {sessionInterface, QVariantMap{{QStringLiteral("Active"), false}}, QStringList{}});
    // Set before the signal goes out: an invalidation carries no value, so the client has to read
    // the property and must find it true.
    session.active_ = true;
    sendFromStandIn(sessionPath, properties, QStringLiteral("PropertiesChanged"),
                    {sessionInterface, QVariantMap{}, QStringList{QStringLiteral("Active")}});
    ASSERT_TRUE(testing::runEventsUntil([&] { return events.size() == 3; }));
    // Another interface's change is not the session's.
    sendFromStandIn(
        sessionPath, properties, QStringLiteral("PropertiesChanged"),
        {QStringLiteral("org.example.Other"), QVariantMap{{QStringLiteral("Active"), true}}, QStringList{}});
    // The condition never holds, so this simply runs the loop for 200 ms, time enough for an
    // unwanted event to show up.
    testing::runEventsUntil([] { return false; }, std::chrono::milliseconds(200));

    EXPECT_EQ(events, (std::vector<std::string>{"resumed", "activated", "activated"}));
    EXPECT_TRUE(onMainThread);
    // One report from the start, one from the resume and two from the activations.
    EXPECT_EQ(receiver->reports, 4);
    monitor.stop();
}

// No connection claims logind's name on this bus, so the session lookup finds nobody to answer it.
TEST_F(LoginManagerSignals, WithoutLogindNothingArrivesAndNothingFails)
{
    SessionSignals sessionSignals(connect(QStringLiteral("login-client")));
    int events = 0;
    QObject::connect(&sessionSignals, &SessionSignals::resumed, [&] { ++events; });
    QObject::connect(&sessionSignals, &SessionSignals::sessionActivated, [&] { ++events; });
    testing::runEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(sessionSignals.sessionPath().isEmpty());

    // A name that was never opened gives an unconnected connection, which the constructor has to
    // cope with.
    SessionSignals unconnected(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_TRUE(unconnected.sessionPath().isEmpty());
}

} // namespace
} // namespace quillmere

#include "SessionSignalsTests.moc"
