/*
 * Creates the panel without a parent, so the caller must own or adopt it, and wires its signals to
 * the callbacks.
 */
#include "PanelFactory.h"

#include "panel/PanelView.h"

namespace quillmere {

QWidget* createPanel(SwitcherModel& model, LoginItemController& loginItem, ApplicationRoutingController* routing,
                     std::function<void()> onQuit, std::function<void()> onSoundSettingsOpened)
{
    auto* panel = new PanelView(model, loginItem, routing);
    // The panel is also the context object, so the connection ends with it. onQuit is called
    // unchecked and must not be empty.
    QObject::connect(panel, &PanelView::quitRequested, panel, [onQuit = std::move(onQuit)] { onQuit(); });
    if (onSoundSettingsOpened)
        QObject::connect(panel, &PanelView::soundSettingsOpened, panel,
                         [opened = std::move(onSoundSettingsOpened)] { opened(); });
    return panel;
}

} // namespace quillmere
