#include "NotificationServiceStandIn.h"
#include "PrivateBus.h"

#include "desktop/DesktopNotifications.h"

#include <QDBusConnectionInterface>

namespace quillmere::testing {
namespace {

// The first string arrives as the application name, the other two as the icon and the
// desktop-entry hint.
const DesktopNotifications::Sender sender{QStringLiteral("Quillmere"), QStringLiteral("org.example.app"),
                                          QStringLiteral("org.example.app")};

class DesktopNotificationsTest : public PrivateBusTest {
protected:
    QDBusConnection program() { return connect(QStringLiteral("program")); }
    QDBusConnection service() { return connect(QStringLiteral("service")); }

    static QStringList summaries(const NotificationServiceStandIn& standIn)
    {
        QStringList result;
        for (const auto& notification : standIn.notifications())
            result << notification.summary;
        return result;
    }
};

TEST_F(DesktopNotificationsTest, EachReplacesTheOneBefore)
{
    NotificationServiceStandIn standIn(service());
    ASSERT_TRUE(standIn.isServing());
    DesktopNotifications notifications(program(), sender);

    notifications.show(QStringLiteral("USB Headset"), QStringLiteral("USB Headset connected"));
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 1; }));
    // The service has recorded the first call by now, but its answer may still be on the way to
    // the program. The second call must carry the first one's id in either case.
    notifications.show(QStringLiteral("Speakers"), QStringLiteral("USB Headset disconnected \u00b7 now Speakers"));
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 2; }));

    // The references are taken after both calls have arrived, since a list that grows may move its
    // elements.
    const auto& first = standIn.notifications().at(0);
    const auto& second = standIn.notifications().at(1);
    // Zero is the protocol's value for a notification that replaces none.
    EXPECT_EQ(first.replacesID, 0u);
    EXPECT_EQ(second.replacesID, first.id);
    EXPECT_EQ(second.summary, QStringLiteral("Speakers"));
    EXPECT_EQ(second.body, QStringLiteral("USB Headset disconnected \u00b7 now Speakers"));
    EXPECT_EQ(second.applicationName, QStringLiteral("Quillmere"));
    EXPECT_EQ(second.icon, QStringLiteral("org.example.app"));
    EXPECT_EQ(second.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.example.app"));
}

// Until the service answers, the id to replace is unknown: only the newest request waits for it.
TEST_F(DesktopNotificationsTest, WhileTheServiceHasNotAnsweredOnlyTheNewestWaits)
{
    NotificationServiceStandIn standIn(service());
    ASSERT_TRUE(standIn.isServing());
    DesktopNotifications notifications(program(), sender);
    // Set before the first show(), so that the answer with A's id is held back.
    standIn.holdAnswers(true);

    notifications.show(QStringLiteral("A"), QString());
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 1; }));
    notifications.show(QStringLiteral("B"), QString());
    // C takes the place of the waiting B, which is never sent: the service sees A, then C with A's
    // id.
    notifications.show(QStringLiteral("C"), QString());
    standIn.holdAnswers(false);
    standIn.answerHeld();
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 2; }));
    EXPECT_EQ(summaries(standIn), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(standIn.notifications().at(1).replacesID, standIn.notifications().at(0).id);
}

// A withdrawal closes what is shown, also one whose id is still on its way; the next one is new.
TEST_F(DesktopNotificationsTest, AWithdrawalClosesTheOneShownAndTheNextIsNew)
{
    NotificationServiceStandIn standIn(service());
    ASSERT_TRUE(standIn.isServing());
    DesktopNotifications notifications(program(), sender);

    // The first id in closed() is later found to be A's, which shows that this call closed
    // nothing.
    notifications.withdraw(); // nothing shown: nothing to close
    notifications.show(QStringLiteral("A"), QString());
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 1; }));
    notifications.withdraw();
    ASSERT_TRUE(runEventsUntil([&] { return standIn.closed().size() == 1; }));
    EXPECT_EQ(standIn.closed().front(), standIn.notifications().at(0).id);

    standIn.holdAnswers(true);
    notifications.show(QStringLiteral("B"), QString());
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 2; }));
    EXPECT_EQ(standIn.notifications().at(1).replacesID, 0u);
    // The wish to close has to be remembered until B's id arrives. The second call must not lead
    // to a second close.
    notifications.withdraw(); // before the service has told B's id
    notifications.withdraw();
    standIn.holdAnswers(false);
    standIn.answerHeld();
    ASSERT_TRUE(runEventsUntil([&] { return standIn.closed().size() == 2; }));
    EXPECT_EQ(standIn.closed().at(1), standIn.notifications().at(1).id);

    notifications.show(QStringLiteral("C"), QString());
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 3; }));
    EXPECT_EQ(standIn.notifications().at(2).replacesID, 0u);
    // Still A and B only. Messages from one connection arrive in order, so an extra close sent
    // before C would have been recorded by now.
    EXPECT_EQ(standIn.closed().size(), 2);
}

// Without a service the call fails on the bus, not in the caller; a service that comes later is used.
TEST_F(DesktopNotificationsTest, WithoutAServiceNothingFailsAndALaterServiceIsUsed)
{
    // Kept in a variable because the blocking query below must use the same connection as the
    // notifications for its answer to come after the refusal.
    auto bus = program();
    DesktopNotifications notifications(bus, sender);
    notifications.show(QStringLiteral("A"), QString());
    // Answered in order on the program's connection: the bus has refused the first call by now.
    EXPECT_FALSE(bus.interface()->isServiceRegistered(QString::fromLatin1(NotificationServiceStandIn::serviceName)));

    NotificationServiceStandIn standIn(service());
    ASSERT_TRUE(standIn.isServing());
    // The refusal of A has to end the wait for its id, or B would be held back for good. A itself
    // is not sent again, so the service sees B alone, as a new notification.
    notifications.show(QStringLiteral("B"), QString());
    ASSERT_TRUE(runEventsUntil([&] { return standIn.notifications().size() == 1; }));
    EXPECT_EQ(summaries(standIn), QStringList{QStringLiteral("B")});
    EXPECT_EQ(standIn.notifications().front().replacesID, 0u);

    // Nor does a program without a bus connection.
    DesktopNotifications unconnected(QDBusConnection(QStringLiteral("nothing")), sender);
    // There is no service to ask here; the test only needs the call to return without failing.
    unconnected.show(QStringLiteral("C"), QString());
}

} // namespace
} // namespace quillmere::testing
