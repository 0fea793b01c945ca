#include "PanelFactory.h"

#include "panel/PanelView.h"

namespace quillmere {

QWidget* createPanel(SwitcherModel& model, LoginItemController& loginItem, ApplicationRoutingController* routing,
                     std::function<void()> onQuit)
{
    auto* panel = new PanelView(model, loginItem, routing);
    QObject::connect(panel, &PanelView::quitRequested, panel, [onQuit = std::move(onQuit)] { onQuit(); });
    return panel;
}

} // namespace quillmere
