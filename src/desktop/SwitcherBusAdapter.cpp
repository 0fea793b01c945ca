/*
 * Puts the switcher model on D-Bus: method calls become model operations, and model changes become
 * PropertiesChanged signals. handleMessage accepts a call and queues it to this object's thread,
 * where answer checks the arguments and passes it to one operation, which replies with success or
 * a named error. In the other direction, the model's observer queues one comparison of a fresh
 * State with published_, the last state accounted for, and only the properties that differ are
 * sent. Signals go out once publishOn has supplied a connection.
 */
#include "desktop/SwitcherBusAdapter.h"

#include "core/SwitcherModel.h"
#include "desktop/InstanceNames.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>

// Stands outside the namespace because the macro specialises a Qt template; QVariant and the D-Bus
// registration need the type known this way.
Q_DECLARE_METATYPE(quillmere::SwitcherBusAdapter::Entry)

namespace quillmere {

// The order and types of these fields make up the wire signature (ssbbu). A change here must be
// matched in the reading operator below and in the type string that introspection gives out.
QDBusArgument& operator<<(QDBusArgument& argument, const SwitcherBusAdapter::Entry& entry)
{
    argument.beginStructure();
    argument << entry.uid << entry.name << entry.enabled << entry.connected << entry.rank;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order they are written. qDBusRegisterMetaType needs both directions,
// even though this class only sends entries.
const QDBusArgument& operator>>(const QDBusArgument& argument, SwitcherBusAdapter::Entry& entry)
{
    argument.beginStructure();
    argument >> entry.uid >> entry.name >> entry.enabled >> entry.connected >> entry.rank;
    argument.endStructure();
    return argument;
}

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString ours()
{
    return QString::fromStdString(instanceNames::interfaceName());
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool is(const QString& member, const char* name)
{
    return member == QLatin1String(name);
}

// Text a caller sent, as an error echoes it: a caller may send megabytes, an
// answer keeps at most 200 characters of it, never half of one.
QString echoed(const QString& text)
{
    // Counted in UTF-16 units, as QString counts, so a character outside the basic plane takes two
    // of them.
    constexpr qsizetype maximumCharacters = 200;
    if (text.size() <= maximumCharacters)
        return text;
    // One place is kept for the ellipsis: a text of 201 units becomes 199 units plus the ellipsis,
    // 200 in all.
    qsizetype end = maximumCharacters - 1;
    // If the last unit kept is the first half of a surrogate pair, its second half would be cut
    // off, so both go and the result is one unit shorter.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.first(end) + QChar(0x2026);
}

// Error names extend the interface name: the interface, then ".Error.", then the given name.
// Clients can tell the cases apart by that name without parsing the message.
QDBusMessage error(const QDBusMessage& call, const char* name, const QString& message)
{
    return call.createErrorReply(ours() + QStringLiteral(".Error.") + QLatin1String(name), message);
}

} // namespace

SwitcherBusAdapter::SwitcherBusAdapter(std::shared_ptr<SwitcherModel> model, QObject* parent)
    : QObject(parent)
    , model_(std::move(model))
{
    // Must come before the first reply or signal that carries entries, or Qt can't marshal them.
    // The list is registered separately because registering Entry doesn't cover it.
    qDBusRegisterMetaType<Entry>();
    qDBusRegisterMetaType<QList<Entry>>();
    // The baseline is taken before observing starts, so the first signal reports only what changed
    // since construction.
    published_ = state();
    observation_ = model_->observe([this] { scheduleChangeSignal(); });
}

SwitcherBusAdapter::~SwitcherBusAdapter() = default;

// Written by hand because calls are dispatched by hand too: a new method has to be added here, in
// handleMessage's list and in answer. showMethod is listed although handleMessage returns false
// for it, which leaves that call to whoever passed the message in.
QString SwitcherBusAdapter::introspection()
{
    const QString entries = QStringLiteral("a(ssbbu)");
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(ours());
    xml += QStringLiteral("    <method name=\"%1\"/>\n").arg(QLatin1String(instanceNames::showMethod));
    xml += QStringLiteral("    <method name=\"%1\"><arg name=\"uid\" type=\"s\" direction=\"in\"/></method>\n")
               .arg(QLatin1String(instanceNames::useOutputMethod));
    for (const char* method : {instanceNames::nextOutputMethod, instanceNames::previousOutputMethod,
                               instanceNames::pauseMethod, instanceNames::resumeMethod})
        xml += QStringLiteral("    <method name=\"%1\"/>\n").arg(QLatin1String(method));
    xml += QStringLiteral("    <method name=\"%1\"><arg name=\"uid\" type=\"s\" direction=\"in\"/>"
                          "<arg name=\"enabled\" type=\"b\" direction=\"in\"/></method>\n")
               .arg(QLatin1String(instanceNames::setEnabledMethod));
    xml += QStringLiteral("    <method name=\"%1\"><arg name=\"uid\" type=\"s\" direction=\"in\"/>"
                          "<arg name=\"name\" type=\"s\" direction=\"in\"/></method>\n")
               .arg(QLatin1String(instanceNames::renameOutputMethod));
    for (const char* method : {instanceNames::hideOutputMethod, instanceNames::unhideOutputMethod})
        xml += QStringLiteral("    <method name=\"%1\"><arg name=\"uid\" type=\"s\" direction=\"in\"/></method>\n")
                   .arg(QLatin1String(method));
    // The annotation value "true" promises clients that the signal carries the new value itself,
    // not just the property's name; sendChangeSignal keeps that promise.
    const auto property = [&](const char* name, const QString& type) {
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"read\">"
                              "<annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"true\"/>"
                              "</property>\n")
                   .arg(QLatin1String(name), type);
    };
    property(instanceNames::currentOutputUIDProperty, QStringLiteral("s"));
    property(instanceNames::currentOutputNameProperty, QStringLiteral("s"));
    property(instanceNames::automaticSwitchingProperty, QStringLiteral("b"));
    property(instanceNames::devicesProperty, entries);
    property(instanceNames::hiddenDevicesProperty, entries);
    property(instanceNames::errorMessageProperty, QStringLiteral("s"));
    property(instanceNames::blockReasonProperty, QStringLiteral("s"));
    xml += QStringLiteral("  </interface>\n");
    return xml;
}

// Returns true only for calls that will get an answer from here, and false leaves the message to
// the caller. A call that names no interface, which D-Bus permits, matches neither group and is
// declined.
bool SwitcherBusAdapter::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const auto& member = message.member();
    // This list guards answer, whose last line takes whatever is left over for pause or resume. A
    // method added here without its own branch there would, when called without arguments, pause
    // automatic switching.
    const bool handled =
        (message.interface() == propertiesInterface
         && (member == QLatin1String("Get") || member == QLatin1String("GetAll") || member == QLatin1String("Set")))
        || (message.interface() == ours()
            && (is(member, instanceNames::useOutputMethod) || is(member, instanceNames::nextOutputMethod)
                || is(member, instanceNames::previousOutputMethod) || is(member, instanceNames::pauseMethod)
                || is(member, instanceNames::resumeMethod) || is(member, instanceNames::setEnabledMethod)
                || is(member, instanceNames::renameOutputMethod) || is(member, instanceNames::hideOutputMethod)
                || is(member, instanceNames::unhideOutputMethod)));
    if (!handled)
        return false;
    // The bus may deliver on its own thread; the model lives on the main thread.
    QMetaObject::invokeMethod(
        this, [this, message, connection] { QDBusConnection(connection).send(answer(message)); }, Qt::QueuedConnection);
    // True means accepted, not done: the reply is sent from a later event-loop turn, even when
    // this runs on the main thread already. If the adapter is destroyed first, Qt drops the queued
    // call and no reply is sent from here.
    return true;
}

// Sends nothing by itself. Changes made before this call are not announced afterwards, so a client
// learns the starting values through Get or GetAll.
void SwitcherBusAdapter::publishOn(const QDBusConnection& connection)
{
    bus_ = connection;
}

SwitcherBusAdapter::State SwitcherBusAdapter::state() const
{
    State state;
    // D-Bus has no null value, so without a current device both the uid and the name stay empty
    // strings.
    if (const auto current = model_->currentDevice()) {
        state.currentOutputUID = qs(current->uid);
        state.currentOutputName = qs(current->name);
    }
    state.automaticSwitching = model_->automaticSwitching();
    const auto& devices = model_->devices();
    for (const auto& preference : model_->activeDevicePreferences()) {
        // The list can hold devices that are not plugged in, so presence is looked up by uid among
        // the model's devices.
        const bool connected = std::any_of(devices.begin(), devices.end(),
                                           [&](const AudioDevice& device) { return device.uid == preference.uid; });
        // Visible and hidden entries are ranked separately, each from 1 in the order of the
        // preferences. With A, B and C where B is hidden, A gets rank 1 and C rank 2 among the
        // devices, and B gets rank 1 among the hidden ones.
        auto& entries = model_->isHidden(preference.uid) ? state.hiddenDevices : state.devices;
        entries.append(
            Entry{qs(preference.uid), qs(preference.name), preference.isEnabled, connected, uint(entries.size() + 1)});
    }
    // An absent message becomes an empty string, so clients see a cleared error as an ordinary
    // change of the property.
    state.errorMessage = qs(model_->errorMessage().value_or(std::string()));
    state.blockReason = qs(model_->outputControlBlockReason().value_or(std::string()));
    return state;
}

// Takes the state as a parameter so that sendChangeSignal can lay out the old and the new one
// alike. GetAll and the signal share these names and types, which must agree with introspection.
QVariantMap SwitcherBusAdapter::properties(const State& state)
{
    return {
        {QLatin1String(instanceNames::currentOutputUIDProperty), state.currentOutputUID},
        {QLatin1String(instanceNames::currentOutputNameProperty), state.currentOutputName},
        {QLatin1String(instanceNames::automaticSwitchingProperty), state.automaticSwitching},
        {QLatin1String(instanceNames::devicesProperty), QVariant::fromValue(state.devices)},
        {QLatin1String(instanceNames::hiddenDevicesProperty), QVariant::fromValue(state.hiddenDevices)},
        {QLatin1String(instanceNames::errorMessageProperty), state.errorMessage},
        {QLatin1String(instanceNames::blockReasonProperty), state.blockReason},
    };
}

// Runs on the model's thread, called from the queue in handleMessage. Each path returns a message,
// a reply or an error, so an accepted call doesn't leave its caller waiting for a timeout.
QDBusMessage SwitcherBusAdapter::answer(const QDBusMessage& call)
{
    const auto& member = call.member();
    const auto arguments = call.arguments();
    // Compares the exact type instead of converting: QVariant would turn the number 5 into the
    // text "5" and hide a caller's mistake. A missing argument and one of another type both give
    // nullopt.
    const auto text = [&](int index) {
        return index < arguments.size() && arguments[index].metaType() == QMetaType::fromType<QString>()
            ? std::optional<QString>(arguments[index].toString())
            : std::nullopt;
    };
    const auto badArguments = [&] {
        return call.createErrorReply(QDBusError::InvalidArgs,
                                     QStringLiteral("Wrong arguments for ") + echoed(member) + '.');
    };

    if (call.interface() == propertiesInterface) {
        const auto interface = text(0);
        if (!interface)
            return badArguments();
        if (*interface != ours())
            return call.createErrorReply(QDBusError::UnknownInterface,
                                         QStringLiteral("No such interface: ") + echoed(*interface));
        // Read fresh from the model rather than from published_, so an answer can be ahead of a
        // change signal that is still queued.
        const auto values = properties(state());
        if (member == QLatin1String("GetAll"))
            return call.createReply(QVariant::fromValue(values));
        const auto name = text(1);
        if (!name)
            return badArguments();
        // Checked before Set is refused, so setting an unknown property is answered with
        // UnknownProperty and setting a known one with PropertyReadOnly.
        if (!values.contains(*name))
            return call.createErrorReply(QDBusError::UnknownProperty,
                                         QStringLiteral("No such property: ") + echoed(*name));
        if (member == QLatin1String("Set"))
            return call.createErrorReply(QDBusError::PropertyReadOnly,
                                         echoed(*name) + QStringLiteral(" is read-only; use the interface's methods."));
        // Get is defined to return a variant. Without the QDBusVariant wrapper the bare value
        // would go out under its own type, and clients expecting "v" would reject it.
        return call.createReply(QVariant::fromValue(QDBusVariant(values.value(*name))));
    }

    if (is(member, instanceNames::useOutputMethod)) {
        const auto uid = text(0);
        return uid && arguments.size() == 1 ? useOutput(call, *uid) : badArguments();
    }
    if (is(member, instanceNames::setEnabledMethod)) {
        const auto uid = text(0);
        // The count is tested before the second argument is touched; the order of these conditions
        // keeps the index within the list.
        if (!uid || arguments.size() != 2 || arguments[1].metaType() != QMetaType::fromType<bool>())
            return badArguments();
        return setEnabled(call, *uid, arguments[1].toBool());
    }
    if (is(member, instanceNames::renameOutputMethod)) {
        const auto uid = text(0);
        const auto name = text(1);
        return uid && name && arguments.size() == 2 ? rename(call, *uid, *name) : badArguments();
    }
    // Both methods share one operation; the last parameter is true for hide and false for unhide.
    if (is(member, instanceNames::hideOutputMethod) || is(member, instanceNames::unhideOutputMethod)) {
        const auto uid = text(0);
        return uid && arguments.size() == 1 ? setHidden(call, *uid, is(member, instanceNames::hideOutputMethod))
                                            : badArguments();
    }
    // The methods left at this point take no arguments, so a single check serves them all.
    if (!arguments.isEmpty())
        return badArguments();
    if (is(member, instanceNames::nextOutputMethod))
        return step(call, +1);
    if (is(member, instanceNames::previousOutputMethod))
        return step(call, -1);
    // Only pause and resume remain here: resume gives true, and pause gives false by elimination.
    return setAutomaticSwitching(call, is(member, instanceNames::resumeMethod));
}

// Serves direct calls and also ends every successful step. The checks run from general to
// particular: control blocked, then device absent, then device unknown.
QDBusMessage SwitcherBusAdapter::useOutput(const QDBusMessage& call, const QString& uidText)
{
    // Tested before the uid is looked at, so while control is blocked even an unknown uid is
    // answered with the reason for the block.
    if (const auto& reason = model_->outputControlBlockReason())
        return error(call, instanceNames::errors::refused, qs(*reason));
    const auto uid = uidText.toStdString();
    const auto& devices = model_->devices();
    const bool connected =
        std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& device) { return device.uid == uid; });
    // A device in the list but not plugged in gets its own error with its readable name; a uid
    // found in neither place is reported as unknown. A connected device is accepted without being
    // looked up in the list.
    if (!connected) {
        const auto& list = model_->activeDevicePreferences();
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [&](const DevicePreference& preference) { return preference.uid == uid; });
        if (entry != list.end())
            return error(call, instanceNames::errors::notConnected,
                         qs(entry->name) + QStringLiteral(" is not connected."));
        return unknownDevice(call, uidText);
    }
    // Must be read before the operation, since failureSince only sees a difference. If the count
    // is 3 here and 4 afterwards, the call failed; if it is still 3, an error message left from
    // earlier doesn't count against this call.
    const auto failuresBefore = model_->failureCount();
    model_->useNow(uid);
    if (auto failure = failureSince(call, failuresBefore))
        return *failure;
    return call.createReply();
}

// Only the sign of direction matters: positive moves down the list to the next rank, anything else
// moves up.
QDBusMessage SwitcherBusAdapter::step(const QDBusMessage& call, int direction)
{
    // useOutput tests this as well, but here it has to come before the search, or a blocked model
    // without candidates would be answered with "no other output" instead of the real reason.
    if (const auto& reason = model_->outputControlBlockReason())
        return error(call, instanceNames::errors::refused, qs(*reason));
    const auto& list = model_->activeDevicePreferences();
    const auto& devices = model_->devices();
    // Holds positions in the full list, collected in ascending order, which the binary searches
    // below depend on.
    std::vector<std::size_t> candidates;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const bool connected = std::any_of(devices.begin(), devices.end(),
                                           [&](const AudioDevice& device) { return device.uid == list[index].uid; });
        if (list[index].isEnabled && connected && !model_->isHidden(list[index].uid))
            candidates.push_back(index);
    }
    const auto current = model_->currentDevice();
    // A position in the full list, not among the candidates, so stepping also works from an output
    // that is itself disabled or hidden. It stays empty when there is no current output or it
    // isn't in the list.
    std::optional<std::size_t> position;
    if (current) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const DevicePreference& preference) {
            return preference.uid == current->uid;
        });
        if (found != list.end())
            position = static_cast<std::size_t>(found - list.begin());
    }
    // From the current output's rank to the next (or previous) candidate, wrapping around.
    std::optional<std::size_t> target;
    if (!candidates.empty()) {
        if (direction > 0) {
            // Finds the first candidate strictly after the position. With candidates 0, 2 and 5,
            // position 2 leads to 5, position 3 also leads to 5, and position 5 finds none and
            // wraps to 0. Without a position the first candidate is taken.
            const auto after =
                position ? std::upper_bound(candidates.begin(), candidates.end(), *position) : candidates.begin();
            target = after != candidates.end() ? *after : candidates.front();
        } else {
            // Finds the first candidate not before the position, then goes one back. With
            // candidates 0, 2 and 5, position 2 leads to 0, position 3 leads to 2, and position 0
            // has nothing before it and wraps to 5. Without a position the last candidate is
            // taken.
            const auto before =
                position ? std::lower_bound(candidates.begin(), candidates.end(), *position) : candidates.end();
            target = before != candidates.begin() ? *(before - 1) : candidates.back();
        }
    }
    // When the current output is the only candidate, wrapping leads back to it; that is refused
    // instead of selecting it again and reporting success. An empty candidate list ends here too.
    if (!target || (current && list[*target].uid == current->uid))
        return error(call, instanceNames::errors::refused,
                     QStringLiteral("There is no other connected, enabled output to switch to."));
    return useOutput(call, qs(list[*target].uid));
}

QDBusMessage SwitcherBusAdapter::setAutomaticSwitching(const QDBusMessage& call, bool on)
{
    // Only turning on is refused while control is blocked; pausing goes through.
    if (on && model_->outputControlBlockReason())
        return error(call, instanceNames::errors::refused, qs(*model_->outputControlBlockReason()));
    // As the panel's switch: asking for the state already in force changes (and saves) nothing.
    if (model_->automaticSwitching() == on)
        return call.createReply();
    const auto failuresBefore = model_->failureCount();
    model_->setAutomaticSwitching(on);
    if (auto failure = failureSince(call, failuresBefore))
        return *failure;
    return call.createReply();
}

// Looks in the preference list rather than among connected devices, so an unplugged output can be
// enabled or disabled as well.
QDBusMessage SwitcherBusAdapter::setEnabled(const QDBusMessage& call, const QString& uidText, bool enabled)
{
    const auto uid = uidText.toStdString();
    const auto& list = model_->activeDevicePreferences();
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&](const DevicePreference& preference) { return preference.uid == uid; });
    if (entry == list.end())
        return unknownDevice(call, uidText);
    // Already as asked counts as success, and the model isn't touched.
    if (entry->isEnabled == enabled)
        return call.createReply();
    const auto failuresBefore = model_->failureCount();
    model_->setEnabled(uid, enabled);
    if (auto failure = failureSince(call, failuresBefore))
        return *failure;
    return call.createReply();
}

QDBusMessage SwitcherBusAdapter::rename(const QDBusMessage& call, const QString& uidText, const QString& name)
{
    // Like every other change of the list, only devices of the active list.
    const auto uid = uidText.toStdString();
    const auto& list = model_->activeDevicePreferences();
    if (std::none_of(list.begin(), list.end(), [&](const DevicePreference& entry) { return entry.uid == uid; }))
        return unknownDevice(call, uidText);
    const auto failuresBefore = model_->failureCount();
    // The name is handed over exactly as received, an empty one included; a failure the model
    // records comes back through failureSince.
    model_->renameDevice(uid, name.toStdString());
    if (auto failure = failureSince(call, failuresBefore))
        return *failure;
    return call.createReply();
}

// Hidden devices stay in the active list, as state shows by sorting that list into two, so the
// same lookup serves for unhiding.
QDBusMessage SwitcherBusAdapter::setHidden(const QDBusMessage& call, const QString& uidText, bool hidden)
{
    const auto uid = uidText.toStdString();
    const auto& list = model_->activeDevicePreferences();
    if (std::none_of(list.begin(), list.end(), [&](const DevicePreference& entry) { return entry.uid == uid; }))
        return unknownDevice(call, uidText);
    if (model_->isHidden(uid) == hidden)
        return call.createReply();
    const auto failuresBefore = model_->failureCount();
    model_->setHidden(uid, hidden);
    if (auto failure = failureSince(call, failuresBefore))
        return *failure;
    return call.createReply();
}

QDBusMessage SwitcherBusAdapter::unknownDevice(const QDBusMessage& call, const QString& uid) const
{
    return error(call, instanceNames::errors::unknownDevice,
                 QStringLiteral("No output is known by \"%1\".").arg(echoed(uid)));
}

// Both conditions are needed: a message alone may be left over from an earlier failure, and a new
// failure without a message would give the error no text. In either case nullopt lets the
// operation reply with success.
std::optional<QDBusMessage> SwitcherBusAdapter::failureSince(const QDBusMessage& call,
                                                             std::uint64_t failuresBefore) const
{
    const auto& message = model_->errorMessage();
    if (!message || model_->failureCount() == failuresBefore)
        return std::nullopt;
    return error(call, instanceNames::errors::failed, qs(*message));
}

void SwitcherBusAdapter::scheduleChangeSignal()
{
    // The model notifies on every assignment, several times per operation:
    // one signal per event-loop turn, and only for what really changed.
    if (signalPending_)
        return;
    // Set before queueing and cleared when sendChangeSignal begins, so notifications arriving in
    // between join the signal already on its way.
    signalPending_ = true;
    QMetaObject::invokeMethod(this, &SwitcherBusAdapter::sendChangeSignal, Qt::QueuedConnection);
}

void SwitcherBusAdapter::sendChangeSignal()
{
    // Cleared before the state is read and on every path, including the early returns; left set,
    // it would stop all later signals.
    signalPending_ = false;
    const auto now = state();
    // A value changed and changed back before this turn leaves nothing to report.
    if (now == published_)
        return;
    // Has to be laid out while published_ still holds the old state, which is replaced further
    // down.
    const auto before = properties(published_);
    auto changed = properties(now);
    // Starts with all properties and drops the unchanged ones. If only the current output moves
    // from A to B, its uid and name remain and both lists are dropped. erase already returns the
    // following entry, so the iterator is advanced only when an entry is kept.
    for (auto it = changed.begin(); it != changed.end();) {
        // Entry lists are compared as lists: a variant of them doesn't compare.
        const bool same = it.key() == QLatin1String(instanceNames::devicesProperty) ? now.devices == published_.devices
            : it.key() == QLatin1String(instanceNames::hiddenDevicesProperty)
            ? now.hiddenDevices == published_.hiddenDevices
            : it.value() == before.value(it.key());
        if (same)
            it = changed.erase(it);
        else
            ++it;
    }
    // Updated even without a connection, so changes made before publishOn don't turn up in the
    // first signal sent after it.
    published_ = now;
    if (!bus_)
        return;
    auto signal = QDBusMessage::createSignal(QString::fromStdString(instanceNames::objectPath()), propertiesInterface,
                                             QStringLiteral("PropertiesChanged"));
    // The arguments follow the standard signal: the interface, the changed values, and the names
    // of properties invalidated without a value. The last list is empty because each change is
    // sent with its value.
    signal << ours() << changed << QStringList();
    bus_->send(signal);
}

} // namespace quillmere
