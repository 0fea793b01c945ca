/*
 * Turns logind's signals on the system bus into two events: the machine woke up, and this session
 * became the active one. The constructor subscribes to the sleep signal and then looks for the
 * session, first by process id and then through the user's display session. Once one is found, its
 * property changes are followed and its current state is read as the baseline. Replies arrive
 * through the event loop, so the session is still unknown when the constructor returns.
 */
#include "desktop/SessionSignals.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

#include <unistd.h>

namespace quillmere {

namespace {

const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

SessionSignals::SessionSignals(QObject* parent)
    : SessionSignals(QDBusConnection::systemBus(), parent)
{
}

SessionSignals::SessionSignals(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    // Without a bus nothing is subscribed and no event is ever emitted.
    if (!bus_.isConnected())
        return;
    bus_.connect(loginService, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                 SLOT(onPrepareForSleep(bool)));
    findSession();
}

void SessionSignals::onPrepareForSleep(bool start)
{
    // logind sends true before the machine sleeps and false after it wakes.
    if (!start)
        emit resumed();
}

void SessionSignals::findSession()
{
    // Asynchronous throughout: a slow or missing logind must not hold up the caller.
    auto call =
        QDBusMessage::createMethodCall(loginService, managerPath, managerInterface, QStringLiteral("GetSessionByPID"));
    call << static_cast<uint>(::getpid());
    // Owned by this object, so a call still pending when it is destroyed can't reach it
    // afterwards; a finished one deletes itself through the handler.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError())
            findDisplaySession(); // started outside a session, as a user service is
        else
            watchSession(reply.value().path());
    });
}

void SessionSignals::findDisplaySession()
{
    auto call = QDBusMessage::createMethodCall(loginService, QStringLiteral("/org/freedesktop/login1/user/self"),
                                               propertiesInterface, QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.User") << QStringLiteral("Display");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No session is watched then and sessionFound is not emitted; sleep signals still arrive.
        if (reply.isError())
            return;
        // Display is (so): the session id and its object path.
        const auto argument = reply.value().variant().value<QDBusArgument>();
        // Checked before reading, since taking the argument apart by the wrong signature would not
        // give a usable path.
        if (argument.currentSignature() != QLatin1String("(so)"))
            return;
        QString id;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> id >> path;
        argument.endStructure();
        // logind gives "/" as the path when the user has no graphical session.
        if (!path.path().isEmpty() && path.path() != QLatin1String("/"))
            watchSession(path.path());
    });
}

void SessionSignals::watchSession(const QString& path)
{
    // The first session found is kept for good, so the property signal is connected once.
    if (path.isEmpty() || !sessionPath_.isEmpty())
        return;
    sessionPath_ = path;
    // Subscribed before the state is read, so a change between the two steps isn't lost.
    bus_.connect(loginService, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readActive(false);
    emit sessionFound();
}

void SessionSignals::readActive(bool announced)
{
    auto call = QDBusMessage::createMethodCall(loginService, sessionPath_, propertiesInterface, QStringLiteral("Get"));
    call << sessionInterface << QStringLiteral("Active");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, announced](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (!reply.isError() && reply.value().variant().typeId() == QMetaType::Bool)
            setActive(reply.value().variant().toBool(), announced);
    });
}

void SessionSignals::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList& invalidated)
{
    // The signal is sent for any interface on the session's path and names the one it is about.
    if (interface != sessionInterface)
        return;
    if (const auto found = changed.find(QStringLiteral("Active")); found != changed.end()) {
        if (found->typeId() == QMetaType::Bool)
            setActive(found->toBool(), true);
    } else if (invalidated.contains(QStringLiteral("Active"))) {
        // An invalidated property comes without its value, so it has to be fetched; the reading
        // still counts as a change.
        readActive(true);
    }
}

void SessionSignals::setActive(bool active, bool announced)
{
    // A state not yet known counts as inactive, so a change to true that arrives before the
    // baseline is announced. After a baseline of true, another true emits nothing; it takes a
    // false in between.
    const bool wasActive = active_.value_or(false);
    active_ = active;
    // A reading only sets the baseline; a change from logind turning it true is the event.
    if (announced && active && !wasActive)
        emit sessionActivated();
}

} // namespace quillmere
