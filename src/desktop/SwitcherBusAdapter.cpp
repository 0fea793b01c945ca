/*
 * Answers D-Bus calls for the switcher and announces its property changes. handleMessage claims a
 * call and queues answer on the adapter's thread, which passes it to answerProperties or
 * callMethod; both work through the meta-object of interface_, so its public slots and properties
 * decide what a bus caller can reach. In the other direction, a model notification runs
 * scheduleChangeSignal and later sendChangeSignal, which compares the present values with
 * published_ and sends the difference on the connection given to publishOn.
 */
#include "desktop/SwitcherBusAdapter.h"

#include "core/SwitcherModel.h"
#include "desktop/InstanceNames.h"
#include "desktop/SwitcherBusInterface.h"

#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGenericArgument>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QStringList>

#include <array>
#include <optional>

// Qt's generator of an adaptor's introspection data, exported by QtDBus for its
// own object tree and tools; declared in no public header.
QString qDBusGenerateMetaObjectXml(QString interface, const QMetaObject* mo, const QMetaObject* base, int flags);

namespace quillmere {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString ours()
{
    return QString::fromStdString(instanceNames::interfaceName());
}

// The interface's own method of that name, not QDBusAbstractAdaptor's nor QObject's.
std::optional<QMetaMethod> methodNamed(const QMetaObject& meta, const QString& name)
{
    // Starting at methodOffset leaves out inherited slots, so a bus caller can't reach QObject's
    // deleteLater. The first match by name wins, so overloads of a slot would not be told apart.
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
        const auto method = meta.method(index);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public
            && QLatin1String(method.name()) == name)
            return method;
    }
    return std::nullopt;
}

// Joins the D-Bus type codes of the parameters in order, to compare with a call's signature: a
// slot taking (QString, bool) gives "sb", one without parameters an empty string.
QString busSignature(const QMetaMethod& method)
{
    QString signature;
    for (int index = 0; index < method.parameterCount(); ++index)
        signature += QLatin1String(QDBusMetaType::typeToSignature(method.parameterMetaType(index)));
    return signature;
}

} // namespace

SwitcherBusAdapter::SwitcherBusAdapter(std::shared_ptr<SwitcherModel> model, QObject* parent)
    : QObject(parent)
    , model_(std::move(model))
    , interface_(new SwitcherBusInterface(model_, this))
{
    // The baseline is read before observing starts, so the first signal carries only what changed
    // since construction. interface_ must exist by now, because properties() reads through it.
    published_ = properties();
    observation_ = model_->observe([this] { scheduleChangeSignal(); });
}

SwitcherBusAdapter::~SwitcherBusAdapter() = default;

QString SwitcherBusAdapter::introspection() const
{
    return qDBusGenerateMetaObjectXml(ours(), interface_->metaObject(), &QDBusAbstractAdaptor::staticMetaObject,
                                      QDBusConnection::ExportScriptableContents
                                          | QDBusConnection::ExportNonScriptableContents);
}

bool SwitcherBusAdapter::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const auto& member = message.member();
    // A call that names no interface, or a different one, is not claimed even when its member name
    // matches.
    const bool handled =
        (message.interface() == propertiesInterface
         && (member == QLatin1String("Get") || member == QLatin1String("GetAll") || member == QLatin1String("Set")))
        || (message.interface() == ours() && methodNamed(*interface_->metaObject(), member));
    if (!handled)
        return false;
    // The bus may deliver on its own thread; the model lives on the main thread.
    QMetaObject::invokeMethod(
        this, [this, message, connection] { QDBusConnection(connection).send(answer(message)); }, Qt::QueuedConnection);
    // True means only that a reply will follow, perhaps an error: the arguments are not checked
    // until the queued answer runs.
    return true;
}

void SwitcherBusAdapter::publishOn(const QDBusConnection& connection)
{
    bus_ = connection;
}

QVariantMap SwitcherBusAdapter::properties() const
{
    QVariantMap values;
    const auto& meta = *interface_->metaObject();
    // propertyOffset skips the inherited properties, such as QObject's objectName, which would
    // otherwise show up in GetAll and in the change signal.
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index)
        values.insert(QLatin1String(meta.property(index).name()), meta.property(index).read(interface_));
    return values;
}

QDBusMessage SwitcherBusAdapter::answer(const QDBusMessage& call)
{
    return call.interface() == propertiesInterface ? answerProperties(call) : callMethod(call);
}

QDBusMessage SwitcherBusAdapter::answerProperties(const QDBusMessage& call)
{
    const auto arguments = call.arguments();
    // Gives nothing both for a missing argument and for one that is not a string, so either case
    // ends in the same InvalidArgs reply.
    const auto text = [&](int index) {
        return index < arguments.size() && arguments[index].metaType() == QMetaType::fromType<QString>()
            ? std::optional<QString>(arguments[index].toString())
            : std::nullopt;
    };
    const auto badArguments = [&] {
        return call.createErrorReply(QDBusError::InvalidArgs,
                                     QStringLiteral("Wrong arguments for ") + call.member() + '.');
    };
    const auto interface = text(0);
    if (!interface)
        return badArguments();
    if (*interface != ours())
        return call.createErrorReply(QDBusError::UnknownInterface,
                                     QStringLiteral("No such interface: ") + echoed(*interface));
    const auto values = properties();
    if (call.member() == QLatin1String("GetAll"))
        return call.createReply(QVariant::fromValue(values));
    const auto name = text(1);
    if (!name)
        return badArguments();
    // Checked before Set is refused, so Set answers UnknownProperty for an unknown name and
    // PropertyReadOnly for a known one, whatever value it carries.
    if (!values.contains(*name))
        return call.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property: ") + echoed(*name));
    if (call.member() == QLatin1String("Set"))
        return call.createErrorReply(QDBusError::PropertyReadOnly,
                                     *name + QStringLiteral(" is read-only; use the interface's methods."));
    // The standard Get returns a variant, so the value is wrapped; unwrapped, it would go out
    // under its own type and break callers that expect "v".
    return call.createReply(QVariant::fromValue(QDBusVariant(values.value(*name))));
}

QDBusMessage SwitcherBusAdapter::callMethod(const QDBusMessage& call)
{
    const auto method = methodNamed(*interface_->metaObject(), call.member());
    const auto arguments = call.arguments();
    // An exact match also makes the argument count equal the slot's parameter count, which keeps
    // the index valid in the loop below.
    if (!method || call.signature() != busSignature(*method))
        return call.createErrorReply(QDBusError::InvalidArgs,
                                     QStringLiteral("Wrong arguments for ") + echoed(call.member()) + '.');
    // The signature matched: each argument holds its parameter's own type.
    std::array<QGenericArgument, 10> passed{};
    for (int index = 0; index < arguments.size(); ++index)
        passed[index] = QGenericArgument(method->parameterMetaType(index).name(), arguments[index].constData());
    // The direct connection runs the slot before invoke returns, so takeFailure below reports on
    // this very call. The passed pointers refer to data held by the local arguments list, which
    // has to outlive the call; entries left empty mark the end of the arguments.
    method->invoke(interface_, Qt::DirectConnection, passed[0], passed[1], passed[2], passed[3], passed[4], passed[5],
                   passed[6], passed[7], passed[8], passed[9]);
    if (const auto failure = interface_->takeFailure())
        return call.createErrorReply(failure->name, failure->message);
    return call.createReply();
}

void SwitcherBusAdapter::scheduleChangeSignal()
{
    // The model notifies on every assignment, several times per operation:
    // one signal per event-loop turn, and only for what really changed.
    if (signalPending_)
        return;
    signalPending_ = true;
    QMetaObject::invokeMethod(this, &SwitcherBusAdapter::sendChangeSignal, Qt::QueuedConnection);
}

void SwitcherBusAdapter::sendChangeSignal()
{
    // Cleared first, so that a notification arriving from here on schedules another round.
    signalPending_ = false;
    const auto now = properties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        // A value that went from A to B and back to A within one turn compares equal here and is
        // not announced.
        if (it.value() != published_.value(it.key()))
            changed.insert(it.key(), it.value());
    }
    // Updated even while there is no connection, so changes made before publishOn are not sent
    // afterwards.
    published_ = now;
    if (changed.isEmpty() || !bus_)
        return;
    auto signal = QDBusMessage::createSignal(QString::fromStdString(instanceNames::objectPath()), propertiesInterface,
                                             QStringLiteral("PropertiesChanged"));
    // The signal's last part lists properties that changed without their value being given; it
    // stays empty because the new values are sent along.
    signal << ours() << changed << QStringList();
    bus_->send(signal);
}

} // namespace quillmere
