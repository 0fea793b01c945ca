#include "desktop/SwitcherBusInterface.h"

#include "core/SwitcherModel.h"
#include "desktop/InstanceNames.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <algorithm>
#include <vector>

namespace quillmere {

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

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool isConnected(const std::vector<AudioDevice>& devices, const std::string& uid)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& device) { return device.uid == uid; });
}

} // namespace

QString echoed(const QString& text)
{
    constexpr qsizetype maximumCharacters = 200;
    if (text.size() <= maximumCharacters)
        return text;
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
}

QString SwitcherBusInterface::currentOutputUID() const
{
    const auto current = model_->currentDevice();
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
    return entries(false);
}

QList<SwitcherBusInterface::Entry> SwitcherBusInterface::hiddenDevices() const
{
    return entries(true);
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
    return std::exchange(failure_, std::nullopt);
}

QList<SwitcherBusInterface::Entry> SwitcherBusInterface::entries(bool hidden) const
{
    QList<Entry> list;
    for (const auto& preference : model_->activeDevicePreferences()) {
        if (model_->isHidden(preference.uid) != hidden)
            continue;
        list.append(Entry{qs(preference.uid), qs(preference.name), preference.isEnabled,
                          isConnected(model_->devices(), preference.uid), uint(list.size() + 1)});
    }
    return list;
}

void SwitcherBusInterface::UseOutput(const QString& uidText)
{
    if (const auto& reason = model_->outputControlBlockReason())
        return fail(instanceNames::errors::refused, qs(*reason));
    const auto uid = uidText.toStdString();
    if (!isConnected(model_->devices(), uid)) {
        const auto& list = model_->activeDevicePreferences();
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [&](const DevicePreference& preference) { return preference.uid == uid; });
        if (entry != list.end())
            return fail(instanceNames::errors::notConnected, qs(entry->name) + QStringLiteral(" is not connected."));
        return unknownDevice(uidText);
    }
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
    if (const auto& reason = model_->outputControlBlockReason())
        return fail(instanceNames::errors::refused, qs(*reason));
    const auto& list = model_->activeDevicePreferences();
    std::vector<std::size_t> candidates;
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (list[index].isEnabled && isConnected(model_->devices(), list[index].uid)
            && !model_->isHidden(list[index].uid))
            candidates.push_back(index);
    }
    const auto current = model_->currentDevice();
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
            const auto after =
                position ? std::upper_bound(candidates.begin(), candidates.end(), *position) : candidates.begin();
            target = after != candidates.end() ? *after : candidates.front();
        } else {
            const auto before =
                position ? std::lower_bound(candidates.begin(), candidates.end(), *position) : candidates.end();
            target = before != candidates.begin() ? *(before - 1) : candidates.back();
        }
    }
    if (!target || (current && list[*target].uid == current->uid))
        return fail(instanceNames::errors::refused,
                    QStringLiteral("There is no other connected, enabled output to switch to."));
    UseOutput(qs(list[*target].uid));
}

void SwitcherBusInterface::setAutomatic(bool on)
{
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
    // Like every other change of the list, only devices of the active list.
    const auto uid = uidText.toStdString();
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
    if (!knows(uid))
        return unknownDevice(uidText);
    if (model_->isHidden(uid) == hidden)
        return;
    const auto failuresBefore = model_->failureCount();
    model_->setHidden(uid, hidden);
    failIfFailedSince(failuresBefore);
}

bool SwitcherBusInterface::knows(const std::string& uid) const
{
    const auto& list = model_->activeDevicePreferences();
    return std::any_of(list.begin(), list.end(), [&](const DevicePreference& entry) { return entry.uid == uid; });
}

void SwitcherBusInterface::fail(const char* errorName, const QString& message)
{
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
    if (message && model_->failureCount() != failuresBefore)
        fail(instanceNames::errors::failed, qs(*message));
}

} // namespace quillmere
