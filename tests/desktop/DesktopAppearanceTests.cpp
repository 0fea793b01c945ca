#include "FixtureTree.h"
#include "PrivateBus.h"
#include "desktop/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace quillmere {
namespace {

const auto appearance = QStringLiteral("org.freedesktop.appearance");
const auto colorScheme = QStringLiteral("color-scheme");
const auto gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const auto animations = QStringLiteral("enable-animations");

// The settings part of the desktop portal. An older portal has no ReadOne, and
// Read wraps the value in a second variant, as the real one still does.
class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Keyed by namespace and key. A pair that is missing here is answered with the portal's
    // NotFound error.
    std::map<std::pair<QString, QString>, QVariant> values;
    bool older = false;

public slots:
    QDBusVariant ReadOne(const QString& settingsNamespace, const QString& key)
    {
        // UnknownMethod is the usual answer for a method an object lacks, so the client has to
        // fall back to Read. sendErrorReply has then answered the call, and the empty value
        // returned is not sent.
        if (older) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        return QDBusVariant(lookup(settingsNamespace, key));
    }
    QDBusVariant Read(const QString& settingsNamespace, const QString& key)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(lookup(settingsNamespace, key))));
    }

private:
    QVariant lookup(const QString& settingsNamespace, const QString& key)
    {
        const auto found = values.find({settingsNamespace, key});
        if (found != values.end())
            return found->second;
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        // Only gives the callers something valid to wrap; the error reply has already been sent in
        // place of it.
        return QVariant(0u);
    }
};

class DesktopAppearanceOnPrivateBus : public testing::PrivateBusTest {
protected:
    void startPortal()
    {
        portalBus = connect(QStringLiteral("appearance-portal"));
        // The object is registered before the service name, so a client that sees the name also
        // finds the object.
        ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // Sends over portalBus, the connection that owns the portal's name, so signals and replies
    // have the same sender. The value travels in the signal alone; portal.values stays as it was.
    void announce(const QString& settingsNamespace, const QString& key, const QVariant& value)
    {
        auto message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                  QStringLiteral("org.freedesktop.portal.Settings"),
                                                  QStringLiteral("SettingChanged"));
        message.setArguments({settingsNamespace, key, QVariant::fromValue(QDBusVariant(value))});
        portalBus.send(message);
    }

    StandInPortal portal;
    // QDBusConnection has no default constructor, so this holds an unconnected placeholder until
    // startPortal() replaces it.
    QDBusConnection portalBus{QStringLiteral("unused")};
};

class PortalVersions : public DesktopAppearanceOnPrivateBus, public ::testing::WithParamInterface<bool> { };

TEST_P(PortalVersions, ReadsTheSettingsAndFollowsTheirChanges)
{
    portal.older = GetParam();
    // Color scheme 1 means that dark is preferred. The animation setting is the reverse of the
    // result: false here makes reduceMotion() true.
    portal.values = {{{appearance, colorScheme}, QVariant(1u)}, {{gnomeInterface, animations}, QVariant(false)}};
    startPortal();

    DesktopAppearance desktop(connect(QStringLiteral("appearance-client")));
    int changes = 0;
    QObject::connect(&desktop, &DesktopAppearance::changed, [&] { ++changes; });
    EXPECT_FALSE(desktop.prefersDark().has_value()); // nothing is waited for

    ASSERT_TRUE(testing::runEventsUntil([&] { return desktop.hasSettled(); }));
    EXPECT_EQ(desktop.prefersDark(), std::optional<bool>(true));
    EXPECT_EQ(desktop.reduceMotion(), std::optional<bool>(true));
    // The two answers may be reported together or one after the other, so only a lower bound is
    // certain.
    EXPECT_GE(changes, 1);

    struct Change {
        QString settingsNamespace;
        QString key;
        QVariant value;
        std::optional<bool> prefersDark;
        std::optional<bool> reduceMotion;
    };
    // A row changes one setting and lists both results after it. Scheme 2 gives false for dark
    // while reduceMotion stays true from the start; scheme 0 states no preference and gives no
    // value.
    const Change sequence[] = {
        {appearance, colorScheme, QVariant(2u), false, true},
        {gnomeInterface, animations, QVariant(true), false, false},
        {appearance, colorScheme, QVariant(0u), std::nullopt, false},
        {appearance, colorScheme, QVariant(1u), true, false},
    };
    for (const auto& change : sequence) {
        // Other settings, and the same key in another namespace, change nothing;
        // signals arrive in order, so the next real change shows they were passed over.
        announce(QStringLiteral("org.gnome.desktop.a11y"), colorScheme, QVariant(2u));
        announce(appearance, QStringLiteral("accent-color"), QVariant(2u));
        // Taken before the event loop runs again, so the two signals just sent are not yet
        // handled. If one of them counted, it would either use up the single expected change with
        // the wrong values or push the count past before + 1.
        const int before = changes;
        announce(change.settingsNamespace, change.key, change.value);
        ASSERT_TRUE(testing::runEventsUntil([&] { return changes == before + 1; }));
        EXPECT_EQ(desktop.prefersDark(), change.prefersDark);
        EXPECT_EQ(desktop.reduceMotion(), change.reduceMotion);
    }

    // Repeating a value is no change.
    const int before = changes;
    // The last row left the scheme at 1, so this must not count. The animation change sent after
    // it is real, and a total of exactly one more change proves both.
    announce(appearance, colorScheme, QVariant(1u));
    announce(gnomeInterface, animations, QVariant(false));
    ASSERT_TRUE(testing::runEventsUntil([&] { return changes == before + 1; }));
    EXPECT_EQ(desktop.reduceMotion(), std::optional<bool>(true));
}

INSTANTIATE_TEST_SUITE_P(ReadOneAndOlderRead, PortalVersions, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OlderPortal" : "CurrentPortal"; });

TEST_F(DesktopAppearanceOnPrivateBus, WithoutThePortalOrItsSettingsBothStayUnknown)
{
    // The run without a portal has to come first: portalBus belongs to the fixture, so the service
    // stays registered once it has started.
    for (const bool portalRunning : {false, true}) {
        SCOPED_TRACE(portalRunning ? "portal without these settings" : "no portal");
        if (portalRunning)
            startPortal(); // serves nothing, like a desktop without a settings backend

        DesktopAppearance desktop(connect(QStringLiteral("appearance-client")));
        int changes = 0;
        QObject::connect(&desktop, &DesktopAppearance::changed, [&] { ++changes; });
        // The bus answers at once; well before a read could time out.
        ASSERT_TRUE(testing::runEventsUntil([&] { return desktop.hasSettled(); }, std::chrono::milliseconds(1500)));
        EXPECT_FALSE(desktop.prefersDark().has_value());
        EXPECT_FALSE(desktop.reduceMotion().has_value());
        EXPECT_EQ(changes, 0);
    }

    // With no connection there is no answer to wait for, so it must count as settled at once,
    // without the event loop.
    DesktopAppearance unconnected(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_TRUE(unconnected.hasSettled());
    EXPECT_FALSE(unconnected.prefersDark().has_value());
}

} // namespace
} // namespace quillmere

#include "DesktopAppearanceTests.moc"
