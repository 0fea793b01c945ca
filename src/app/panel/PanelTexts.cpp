/*
 * Turns the state of the switcher model and the priority lists into the words and symbol names the
 * panel shows. The functions change nothing and keep no state apart from the cached version, so a
 * caller has to ask again after the model changes. Most are short chains of cases in which the
 * first match wins, so the order of the checks is part of the meaning.
 */
#include "panel/PanelTexts.h"

#include "core/BuildInfo.h"
#include "core/DeviceSwitcher.h"
#include "core/PlatformTexts.h"
#include "core/SwitcherModel.h"
#include "panel/PriorityListSource.h"

namespace quillmere::PanelTexts {

namespace {

const QString Separator = QStringLiteral(" · ");

} // namespace

// Describes why the current output is the one in use. The paused case is tested before the
// preferred device, so a paused model says "Kept while paused" even when the current device is
// also the preferred one.
QString outputDetail(const SwitcherModel& model)
{
    const std::optional<AudioDevice> current = model.currentDevice();
    if (!current) {
        // Chosen only if automatic switching is on and the list has entries but yields no
        // preferred device. An empty list or a paused model gets the general wording below.
        if (model.automaticSwitching() && !model.preferredDevice() && !model.activeDevicePreferences().empty())
            return QStringLiteral("Waiting for an eligible device");
        return QStringLiteral("Waiting for an output device");
    }
    const QString transport = fromUtf8(label(current->transport)) + Separator;
    if (!model.automaticSwitching())
        return transport + QStringLiteral("Kept while paused");
    const std::optional<AudioDevice> preferred = model.preferredDevice();
    if (!preferred)
        return transport + QStringLiteral("Left unchanged");
    // Devices are matched by uid, as names needn't be unique.
    if (preferred->uid == current->uid)
        return transport + QStringLiteral("Top available priority");
    return transport + fromUtf8(platformTexts::setElsewhere);
}

// Finds the current device in the active list. There is no badge without a current device, nor for
// one the list doesn't hold.
std::optional<QString> plateBadge(const SwitcherModel& model)
{
    const std::optional<AudioDevice> current = model.currentDevice();
    if (!current)
        return std::nullopt;
    const std::vector<DevicePreference>& list = model.activeDevicePreferences();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].uid != current->uid)
            continue;
        if (!list[i].isEnabled)
            return QStringLiteral("Excluded");
        // Counts from 1 over the whole list, excluded entries included: index 2 reads "Priority 3"
        // even if an entry above it is disabled.
        return QStringLiteral("Priority %1").arg(i + 1);
    }
    return std::nullopt;
}

QString plateName(const SwitcherModel& model)
{
    const std::optional<AudioDevice> current = model.currentDevice();
    return current ? fromUtf8(current->name) : QStringLiteral("No output selected");
}

QString summaryName(const PriorityListSource& list)
{
    const std::optional<AudioDevice> current = list.list().currentDevice();
    return current ? fromUtf8(current->name) : list.words().noneConnected;
}

QString summaryDetail(const PriorityListSource& list)
{
    return list.list().automaticSwitching()
        ? QStringLiteral("First available in your priority list")
        : QStringLiteral("Current %1 · automatic switching off").arg(list.words().kind);
}

QString currentSymbol(const PriorityListSource& list)
{
    const std::optional<AudioDevice> current = list.list().currentDevice();
    if (!current)
        return list.words().noneSymbol;
    // A symbol set in the list's words applies to every device; only when it is empty does the
    // transport decide.
    return list.words().deviceSymbol.isEmpty() ? fromUtf8(symbol(current->transport)) : list.words().deviceSymbol;
}

QString currentSymbol(const SwitcherModel& model)
{
    const std::optional<AudioDevice> current = model.currentDevice();
    return current ? fromUtf8(symbol(current->transport)) : QStringLiteral("speaker.slash");
}

// Shows one message at a time: a monitoring error stays hidden while the model has another error.
std::optional<QString> errorNoticeMessage(const SwitcherModel& model)
{
    if (model.errorMessage())
        return fromUtf8(*model.errorMessage());
    if (model.monitoringError())
        return fromUtf8(*model.monitoringError());
    return std::nullopt;
}

QString subtitle(bool hasRoutingController)
{
    return hasRoutingController ? QStringLiteral("AUDIO CONTROL") : QStringLiteral("AUDIO OUTPUT PRIORITY");
}

QString systemSoundsCaption(const SwitcherModel& model, bool hasRoutingController)
{
    if (hasRoutingController)
        return QStringLiteral("Alerts follow the default output.");
    const std::optional<AudioProfile> profile = model.activeProfile();
    const QString name = profile ? fromUtf8(profile->name) : QStringLiteral("Default");
    return QStringLiteral("Alerts follow the output in the ") + name + QStringLiteral(" profile.");
}

QString settingsExplanation(bool hasRoutingController)
{
    if (hasRoutingController)
        return QStringLiteral("Default output follows your device priorities. App outputs are managed separately in "
                              "Apps. Audio stays on this device and is never saved.");
    return fromUtf8(platformTexts::switchingExplanation);
}

// An empty build version falls back to "1.0.0", so the footer is never blank.
QString versionFrom(std::string_view buildVersion)
{
    return buildVersion.empty() ? QStringLiteral("1.0.0") : fromUtf8(buildVersion);
}

QString version()
{
    // Computed on the first call and kept, since the build's version can't change while the
    // program runs.
    static const QString computed = versionFrom(buildInfo::version());
    return computed;
}

} // namespace quillmere::PanelTexts
