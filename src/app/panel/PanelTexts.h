#pragma once

#include "EngineText.h"

#include <QString>

#include <optional>
#include <string_view>

namespace quillmere {

class PriorityListSource;
class SwitcherModel;

// The panel's texts that follow from the engine's state, computed afresh on
// every change; nothing here is stored.
namespace PanelTexts {

// The output plate's detail line.
QString outputDetail(const SwitcherModel& model);
// "Priority n" or "Excluded" for the current device's entry of the active
// list; none without a current device or when it isn't in the list.
std::optional<QString> plateBadge(const SwitcherModel& model);
// The current device's name, or the text shown without one.
QString plateName(const SwitcherModel& model);
// The summary card's texts for a list's current device.
QString summaryName(const PriorityListSource& list);
QString summaryDetail(const PriorityListSource& list);
// The symbol of the current device's transport, "speaker.slash" without one.
QString currentSymbol(const SwitcherModel& model);
// The same for a list, with the list's symbol for none.
QString currentSymbol(const PriorityListSource& list);
// The message of the error notice: the error, else the monitoring error.
std::optional<QString> errorNoticeMessage(const SwitcherModel& model);

// The header's subtitle.
QString subtitle(bool hasRoutingController);
// The caption of the system-sounds setting row.
QString systemSoundsCaption(const SwitcherModel& model, bool hasRoutingController);
// The settings page's explanation.
QString settingsExplanation(bool hasRoutingController);

// The version shown in the footer: the build's version, "1.0.0" without one.
QString version();
QString versionFrom(std::string_view buildVersion);

} // namespace PanelTexts

} // namespace quillmere
