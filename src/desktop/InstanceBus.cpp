#include "desktop/InstanceBus.h"

#include "desktop/InstanceNames.h"
#include "desktop/SwitcherBusAdapter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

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
    // Taken whatever the bus says: a later start without the bus finds this one by it.
    const bool locked = lock_.acquire();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return locked ? Claim::noBus : Claim::alreadyRunning;

    // Two tries: the holder may quit between our attempt and our call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto reply =
            bus.interface()->registerService(instanceBus::serviceName(), QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            if (!locked) {
                // The lock's holder runs without the bus, out of reach.
                bus.interface()->unregisterService(instanceBus::serviceName());
                return Claim::alreadyRunning;
            }
            QDBusConnection connection = bus;
            connection.registerVirtualObject(instanceBus::objectPath(), this);
            bus_ = connection;
            return Claim::primary;
        }
        if (!reply.isValid())
            return locked ? Claim::noBus : Claim::alreadyRunning;

        auto call =
            QDBusMessage::createMethodCall(instanceBus::serviceName(), instanceBus::objectPath(),
                                           instanceBus::interfaceName(), QString::fromLatin1(instanceBus::showMethod));
        const auto answer = QDBusConnection(bus).call(call, QDBus::Block, callTimeoutMilliseconds);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return Claim::handedOver;
        if (answer.errorName() != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"))
            return Claim::noAnswer;
    }
    return Claim::noAnswer;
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
        return SwitcherBusAdapter::introspection();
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
