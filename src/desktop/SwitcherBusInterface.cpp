/*
 * Turns the switcher model into D-Bus properties and methods for outputs and inputs. The property
 * getters read the model afresh on each call and convert its lists to rows with ranks. The methods
 * return nothing: they check the request, call the model, and record a refusal or failure in
 * failure_, which the caller has to collect with takeFailure right after the call. Model errors
 * are recognised by a failure count taken before the operation and compared after it. Asking for a
 * state already in force mostly ends early as a success, without touching the model.
 */
#include "desktop/SwitcherBusInterface.h"

#include "core/SwitcherModel.h"
#include "desktop/InstanceNames.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <algorithm>
#include <vector>

namespace quillmere {

// The order of the fields is the wire layout that bus clients see. It must stay the same as in
// operator>> below, and changing it changes the type's D-Bus signature.
QDBusArgument& operator<<(QDBusArgument& argument, const SwitcherBusInterface::Entry& entry)
{
    argument.beginStructure();
    argument << entry.uid << entry.name << entry.enabled << entry.connected << entry.rank;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SwitcherBusInterface::Entry& entry)
{
    argument.beginStructure();
    argument >> entry.uid >> entry.name >> entry.enabled >> entry.connected >> entry.rank;
    argument.endStructure();
    return argument;
}

// Written as one structure of two strings, so a client receives the identifier and the name of the
// same device together.
QDBusArgument& operator<<(QDBusArgument& argument, const SwitcherBusInterface::Current& current)
{
    argument.beginStructure();
    argument << current.uid << current.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SwitcherBusInterface::Current& current)
{
    argument.beginStructure();
    argument >> current.uid >> current.name;
    argument.endStructure();
    return argument;
}

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// A device counts as connected when it is in the given list; the preference lists, by contrast,
// may also hold absent devices.
bool isConnected(const std::vector<AudioDevice>& devices, const std::string& uid)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& device) { return device.uid == uid; });
}

// A list's rows as the bus shows them: the shown ones or the hidden ones, ranked among themselves.
template <typename List>
QList<SwitcherBusInterface::Entry> entriesOf(const List& list, const std::vector<DevicePreference>& preferences,
                                             bool hidden)
{
    QList<SwitcherBusInterface::Entry> entries;
    for (const auto& preference : preferences) {
        // Rows of the other kind are skipped before ranking, so ranks have no gaps. With A, B
        // (hidden) and C, the shown list gives A rank 1 and C rank 2, and the hidden list gives B
        // rank 1.
        if (list.isHidden(preference.uid) != hidden)
            continue;
        entries.append(SwitcherBusInterface::Entry{qs(preference.uid), qs(preference.name), preference.isEnabled,
                                                   isConnected(list.devices(), preference.uid),
                                                   uint(entries.size() + 1)});
    }
    return entries;
}

// From the current device's rank to the next (or previous) enabled, shown,
// connected row, wrapping around; none when that is the current device or there is none.
template <typename List>
std::optional<std::string> stepFrom(const List& list, const std::vector<DevicePreference>& preferences, int direction)
{
    // Holds indexes into preferences, in ascending order because of the loop; the binary searches
    // below rely on that.
    std::vector<std::size_t> candidates;
    for (std::size_t index = 0; index < preferences.size(); ++index) {
        if (preferences[index].isEnabled && isConnected(list.devices(), preferences[index].uid)
            && !list.isHidden(preferences[index].uid))
            candidates.push_back(index);
    }
    const auto current = list.currentDevice();
    // Stays empty when there is no current device or it is not in the preferences. A current
    // device that is disabled or hidden still gets a position, so stepping starts from its place
    // in the list.
    std::optional<std::size_t> position;
    if (current) {
        const auto found =
            std::find_if(preferences.begin(), preferences.end(),
                         [&](const DevicePreference& preference) { return preference.uid == current->uid; });
        if (found != preferences.end())
            position = static_cast<std::size_t>(found - preferences.begin());
    }
    if (candidates.empty())
        return std::nullopt;
    std::size_t target = 0;
    // Take A, B (disabled), C and D, which give candidates 0, 2 and 3. From C, upper_bound finds
    // 3, so next is D; from D it finds the end and wraps to A. Without a position, next starts at
    // the first candidate.
    if (direction > 0) {
        const auto after =
            position ? std::upper_bound(candidates.begin(), candidates.end(), *position) : candidates.begin();
        target = after != candidates.end() ? *after : candidates.front();
    } else {
        // lower_bound finds the first candidate not before the position, so the one ahead of it is
        // the previous row. With candidates 0, 2 and 3, C at 2 leads to A, and A at 0 wraps to D.
        // Without a position, the last candidate is taken.
        const auto before =
            position ? std::lower_bound(candidates.begin(), candidates.end(), *position) : candidates.end();
        target = before != candidates.begin() ? *(before - 1) : candidates.back();
    }
    // Wrapping around comes back to the current device when it is the only candidate; there is
    // nothing to switch to then.
    if (current && preferences[target].uid == current->uid)
        return std::nullopt;
    return preferences[target].uid;
}

bool lists(const std::vector<DevicePreference>& preferences, const std::string& uid)
{
    return std::any_of(preferences.begin(), preferences.end(),
                       [&](const DevicePreference& entry) { return entry.uid == uid; });
}

} // namespace

// Limits text from a caller before it is repeated in an error message, so a very long argument
// does not come back in full.
QString echoed(const QString& text)
{
    constexpr qsizetype maximumCharacters = 200;
    if (text.size() <= maximumCharacters)
        return text;
    // One place is kept for the ellipsis: 250 characters become 199 and the ellipsis, 200 in all.
    // If the 199th is the first half of a surrogate pair, it is dropped too, because half a pair
    // is not valid text.
    qsizetype end = maximumCharacters - 1;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.first(end) + QChar(0x2026);
}

SwitcherBusInterface::SwitcherBusInterface(std::shared_ptr<SwitcherModel> model, QObject* parent)
    : QDBusAbstractAdaptor(parent)
    , model_(std::move(model))
{
    // Before anything describes the interface: the bus type of the lists comes from here.
    qDBusRegisterMetaType<Entry>();
    qDBusRegisterMetaType<QList<Entry>>();
    qDBusRegisterMetaType<Current>();
}

QString SwitcherBusInterface::currentOutputUID() const
{
    const auto current = model_->currentDevice();
    // D-Bus has no null value, so an empty string stands for having no current output.
    return current ? qs(current->uid) : QString();
}

QString SwitcherBusInterface::currentOutputName() const
{
    const auto current = model_->currentDevice();
    return current ? qs(current->name) : QString();
}

bool SwitcherBusInterface::automaticSwitching() const
{
    return model_->automaticSwitching();
}

QList<SwitcherBusInterface::Entry> SwitcherBusInterface::devices() const
{
    // Shown and hidden rows come from the same preference list, so a device appears in exactly one
    // of the two properties.
    return entriesOf(*model_, model_->activeDevicePreferences(), false);
}

QList<SwitcherBusInterface::Entry> SwitcherBusInterface::hiddenDevices() const
{
    return entriesOf(*model_, model_->activeDevicePreferences(), true);
}

QList<SwitcherBusInterface::Entry> SwitcherBusInterface::inputs() const
{
    return entriesOf(model_->inputs(), model_->inputs().devicePreferences(), false);
}

QList<SwitcherBusInterface::Entry> SwitcherBusInterface::hiddenInputs() const
{
    return entriesOf(model_->inputs(), model_->inputs().devicePreferences(), true);
}

SwitcherBusInterface::Current SwitcherBusInterface::currentInput() const
{
    const auto current = model_->inputs().currentDevice();
    // Without a current input both strings are empty; the structure itself is still sent, since
    // the property's type can't vary.
    return current ? Current{qs(current->uid), qs(current->name)} : Current{};
}

QString SwitcherBusInterface::errorMessage() const
{
    return qs(model_->errorMessage().value_or(std::string()));
}

QString SwitcherBusInterface::blockReason() const
{
    return qs(model_->outputControlBlockReason().value_or(std::string()));
}

std::optional<SwitcherBusInterface::Failure> SwitcherBusInterface::takeFailure()
{
    // Reading empties the stored failure. If it stayed, the next successful call would be answered
    // with this call's error.
    return std::exchange(failure_, std::nullopt);
}

void SwitcherBusInterface::UseOutput(const QString& uidText)
{
    if (refusedWhileBlocked())
        return;
    const auto uid = uidText.toStdString();
    // Tested against the connected devices and not the preferences. The preferences only serve to
    // choose the error: a listed device is reported as not connected under its name, any other as
    // unknown.
    if (!isConnected(model_->devices(), uid)) {
        const auto& list = model_->activeDevicePreferences();
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [&](const DevicePreference& preference) { return preference.uid == uid; });
        if (entry != list.end())
            return fail(instanceNames::errors::notConnected, qs(entry->name) + QStringLiteral(" is not connected."));
        return unknownDevice(uidText);
    }
    // The count has to be read before the operation, because an error message from an earlier one
    // may still be set.
    const auto failuresBefore = model_->failureCount();
    model_->useNow(uid);
    failIfFailedSince(failuresBefore);
}

void SwitcherBusInterface::NextOutput()
{
    step(+1);
}

void SwitcherBusInterface::PreviousOutput()
{
    step(-1);
}

void SwitcherBusInterface::Pause()
{
    setAutomatic(false);
}

void SwitcherBusInterface::Resume()
{
    setAutomatic(true);
}

void SwitcherBusInterface::step(int direction)
{
    if (refusedWhileBlocked())
        return;
    const auto target = stepFrom(*model_, model_->activeDevicePreferences(), direction);
    if (!target)
        return fail(instanceNames::errors::refused,
                    QStringLiteral("There is no other connected, enabled output to switch to."));
    // UseOutput repeats the block and connection checks and records any failure of the switch
    // itself, so nothing is left to check here.
    UseOutput(qs(*target));
}

void SwitcherBusInterface::setAutomatic(bool on)
{
    // A block only prevents turning automatic switching on; pausing stays possible. The test comes
    // before the one for an unchanged state, so Resume is refused while blocked even if switching
    // is already automatic.
    if (on && model_->outputControlBlockReason())
        return fail(instanceNames::errors::refused, qs(*model_->outputControlBlockReason()));
    // As the panel's switch: asking for the state already in force changes (and saves) nothing.
    if (model_->automaticSwitching() == on)
        return;
    const auto failuresBefore = model_->failureCount();
    model_->setAutomaticSwitching(on);
    failIfFailedSince(failuresBefore);
}

void SwitcherBusInterface::SetEnabled(const QString& uidText, bool enabled)
{
    const auto uid = uidText.toStdString();
    const auto& list = model_->activeDevicePreferences();
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&](const DevicePreference& preference) { return preference.uid == uid; });
    // Only the output list is searched, so an input's identifier is answered as unknown. A device
    // that is listed but not connected can be changed, and a block does not prevent it.
    if (entry == list.end())
        return unknownDevice(uidText);
    if (entry->isEnabled == enabled)
        return;
    const auto failuresBefore = model_->failureCount();
    model_->setEnabled(uid, enabled);
    failIfFailedSince(failuresBefore);
}

void SwitcherBusInterface::RenameOutput(const QString& uidText, const QString& name)
{
    // Like every other change of the output list, only devices of the active list.
    const auto uid = uidText.toStdString();
    auto& inputs = model_->inputs();
    // The output list comes first: an identifier found in both lists renames the output. Each
    // branch uses the failure count of the object it changes, since the inputs keep their own
    // count and message.
    if (!knows(uid) && lists(inputs.devicePreferences(), uid)) {
        const auto failuresBefore = inputs.failureCount();
        inputs.renameDevice(uid, name.toStdString());
        return failIfInputsFailedSince(failuresBefore);
    }
    if (!knows(uid))
        return unknownDevice(uidText);
    const auto failuresBefore = model_->failureCount();
    model_->renameDevice(uid, name.toStdString());
    failIfFailedSince(failuresBefore);
}

void SwitcherBusInterface::HideOutput(const QString& uid)
{
    setHidden(uid, true);
}

void SwitcherBusInterface::UnhideOutput(const QString& uid)
{
    setHidden(uid, false);
}

void SwitcherBusInterface::setHidden(const QString& uidText, bool hidden)
{
    const auto uid = uidText.toStdString();
    auto& inputs = model_->inputs();
    // The same precedence as in RenameOutput: the input list is used only for identifiers that the
    // output list lacks.
    if (!knows(uid) && lists(inputs.devicePreferences(), uid)) {
        if (inputs.isHidden(uid) == hidden)
            return;
        const auto failuresBefore = inputs.failureCount();
        inputs.setHidden(uid, hidden);
        return failIfInputsFailedSince(failuresBefore);
    }
    if (!knows(uid))
        return unknownDevice(uidText);
    // Hiding a hidden device, or showing a shown one, succeeds without calling the model.
    if (model_->isHidden(uid) == hidden)
        return;
    const auto failuresBefore = model_->failureCount();
    model_->setHidden(uid, hidden);
    failIfFailedSince(failuresBefore);
}

void SwitcherBusInterface::UseInput(const QString& uidText)
{
    // The inputs have no block reason of their own here: the one for output control also refuses
    // input changes.
    if (refusedWhileBlocked())
        return;
    auto& inputs = model_->inputs();
    const auto uid = uidText.toStdString();
    // The same order of checks as in UseOutput, but on the input lists, so an output's identifier
    // is answered as an unknown input.
    if (!isConnected(inputs.devices(), uid)) {
        const auto& list = inputs.devicePreferences();
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [&](const DevicePreference& preference) { return preference.uid == uid; });
        if (entry != list.end())
            return fail(instanceNames::errors::notConnected, qs(entry->name) + QStringLiteral(" is not connected."));
        return fail(instanceNames::errors::unknownDevice,
                    QStringLiteral("No input is known by \"%1\".").arg(echoed(uidText)));
    }
    const auto failuresBefore = inputs.failureCount();
    inputs.useNow(uid);
    failIfInputsFailedSince(failuresBefore);
}

void SwitcherBusInterface::NextInput()
{
    if (refusedWhileBlocked())
        return;
    // There is only a forward step for inputs; repeated calls still reach each candidate, because
    // stepFrom wraps around.
    const auto target = stepFrom(model_->inputs(), model_->inputs().devicePreferences(), +1);
    if (!target)
        return fail(instanceNames::errors::refused,
                    QStringLiteral("There is no other connected, enabled input to switch to."));
    UseInput(qs(*target));
}

void SwitcherBusInterface::ResumeInput()
{
    if (refusedWhileBlocked())
        return;
    auto& inputs = model_->inputs();
    // Already automatic counts as success, but only after the block check above, so a blocked
    // caller gets the refusal in either state.
    if (inputs.automaticSwitching())
        return;
    const auto failuresBefore = inputs.failureCount();
    inputs.resume();
    failIfInputsFailedSince(failuresBefore);
}

bool SwitcherBusInterface::knows(const std::string& uid) const
{
    return lists(model_->activeDevicePreferences(), uid);
}

// Records the refusal and returns true, so a caller must return at once without calling the model.
// When it returns false, failure_ is untouched.
bool SwitcherBusInterface::refusedWhileBlocked()
{
    const auto& reason = model_->outputControlBlockReason();
    if (reason)
        fail(instanceNames::errors::refused, qs(*reason));
    return reason.has_value();
}

void SwitcherBusInterface::fail(const char* errorName, const QString& message)
{
    // The error name is the interface name, ".Error." and the given suffix, so the interface name
    // must be a valid prefix for a D-Bus error name. A later failure within the same call replaces
    // an earlier one.
    failure_ = Failure{QString::fromStdString(instanceNames::interfaceName()) + QStringLiteral(".Error.")
                           + QLatin1String(errorName),
                       message};
}

void SwitcherBusInterface::unknownDevice(const QString& uid)
{
    fail(instanceNames::errors::unknownDevice, QStringLiteral("No output is known by \"%1\".").arg(echoed(uid)));
}

void SwitcherBusInterface::failIfFailedSince(std::uint64_t failuresBefore)
{
    const auto& message = model_->errorMessage();
    // Both conditions count. With a count of 3 before and 3 after, a message still set is an old
    // one and the call succeeds; with 4 after, the message belongs to this operation and is
    // reported.
    if (message && model_->failureCount() != failuresBefore)
        fail(instanceNames::errors::failed, qs(*message));
}

// Reads the message and the count from the inputs object; failuresBefore must come from there too,
// as comparing it with the output count would report wrong results.
void SwitcherBusInterface::failIfInputsFailedSince(std::uint64_t failuresBefore)
{
    const auto& message = model_->inputs().errorMessage();
    if (message && model_->inputs().failureCount() != failuresBefore)
        fail(instanceNames::errors::failed, qs(*message));
}

} // namespace quillmere
