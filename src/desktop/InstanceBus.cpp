#include "desktop/InstanceBus.h"

#include "desktop/InstanceNames.h"
#include "desktop/SwitcherBusAdapter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

namespace quillmere {

namespace instanceBus {

QString serviceName()
{
    return QString::fromStdString(instanceNames::serviceName());
}

QString objectPath()
{
    return QString::fromStdString(instanceNames::objectPath());
}

QString interfaceName()
{
    return QString::fromStdString(instanceNames::interfaceName());
}

} // namespace instanceBus

namespace {

// A hung instance must not hang the second start.
constexpr int callTimeoutMilliseconds = 3000;
// How long a start that found the lock held waits for the holder's name.
constexpr int lockHolderWaitMilliseconds = 3000;

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QDBusVirtualObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (bus_) {
        bus_->unregisterObject(instanceBus::objectPath());
        bus_->unregisterService(instanceBus::serviceName());
    }
}

SingleInstance::Claim SingleInstance::claim(const QDBusConnection& bus)
{
    // The lock decides which of two starts is the running instance; the name only
    // lets others reach it. Taken whatever the bus says: a later start without
    // the bus finds this one by it.
    const bool locked = lock_.acquire();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return locked ? Claim::noBus : Claim::alreadyRunning;
    if (!locked) {
        const auto claim = askLockHolder(bus);
        // The holder quit meanwhile: this start is the instance now.
        if (claim != Claim::noAnswer || !lock_.acquire())
            return claim;
    }

    // Two tries: an instance of another runtime folder may hold the name and quit meanwhile.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto reply =
            bus.interface()->registerService(instanceBus::serviceName(), QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            QDBusConnection connection = bus;
            connection.registerVirtualObject(instanceBus::objectPath(), this);
            bus_ = connection;
            return Claim::primary;
        }
        if (!reply.isValid())
            return Claim::noBus;
        const auto answer = askToShow(bus);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return Claim::handedOver;
        if (answer.errorName() != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"))
            return Claim::noAnswer;
    }
    return Claim::noAnswer;
}

// The lock's holder runs, but may be a moment from serving its name (it starts
// at the same time as this one), or run without a bus at all.
SingleInstance::Claim SingleInstance::askLockHolder(const QDBusConnection& bus)
{
    const QDeadlineTimer deadline(lockHolderWaitMilliseconds);
    for (;;) {
        const auto answer = askToShow(bus);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return Claim::handedOver;
        const auto error = answer.errorName();
        const bool noName = error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")
            || error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
        const bool notServingYet = error == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject")
            || error == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
        if (!noName && !notServingYet)
            return Claim::noAnswer;
        if (lock_.acquire())
            return Claim::noAnswer; // the holder is gone: the caller takes over
        if (deadline.hasExpired())
            return noName ? Claim::alreadyRunning : Claim::noAnswer;
        QThread::msleep(50);
    }
}

QDBusMessage SingleInstance::askToShow(const QDBusConnection& bus)
{
    const auto call =
        QDBusMessage::createMethodCall(instanceBus::serviceName(), instanceBus::objectPath(),
                                       instanceBus::interfaceName(), QString::fromLatin1(instanceBus::showMethod));
    return QDBusConnection(bus).call(call, QDBus::Block, callTimeoutMilliseconds);
}

void SingleInstance::attach(SwitcherBusAdapter* adapter)
{
    adapter_ = adapter;
    if (adapter_ && bus_)
        adapter_->publishOn(*bus_);
}

QString SingleInstance::introspect(const QString&) const
{
    if (adapter_)
        return adapter_->introspection();
    return QStringLiteral("  <interface name=\"%1\">\n    <method name=\"%2\"/>\n  </interface>\n")
        .arg(instanceBus::interfaceName(), QString::fromLatin1(instanceBus::showMethod));
}

bool SingleInstance::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.interface() != instanceBus::interfaceName()
        || message.member() != QString::fromLatin1(instanceBus::showMethod))
        return adapter_ && adapter_->handleMessage(message, connection);
    // Answer first: the caller exits as soon as it hears back.
    connection.send(message.createReply());
    emit showRequested();
    return true;
}

} // namespace quillmere
