#include "desktop/OutputChangeNotifier.h"

#include "core/BuildInfo.h"
#include "core/SwitcherModel.h"

namespace quillmere {

OutputChangeNotifier::OutputChangeNotifier(SwitcherModel& model, QDBusConnection bus)
    : model_(model)
    , notifications_(std::move(bus), sender())
    , toldCount_(model.outputChangeCount())
    , observation_(model.observe([this] { follow(); }))
{
}

DesktopNotifications::Sender OutputChangeNotifier::sender()
{
    // The installed desktop entry and icon are both named after the prefix.
    const auto entry = QString::fromStdString(buildInfo::organisationPrefix() + ".app");
    return {buildInfo::isDevelopmentBuild() ? QStringLiteral("Quillmere Dev") : QStringLiteral("Quillmere"), entry,
            entry};
}

void OutputChangeNotifier::follow()
{
    if (model_.outputChangeCount() == toldCount_)
        return;
    toldCount_ = model_.outputChangeCount();
    const auto& change = model_.lastOutputChange();
    if (!change) {
        // Withdrawn: the output is back where the devices' changes found it.
        notifications_.withdraw();
        return;
    }
    if (model_.notifiesOutputChanges())
        notifications_.show(QString::fromStdString(change->title), QString::fromStdString(change->body));
}

} // namespace quillmere
