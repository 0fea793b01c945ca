#include "panel/PanelView.h"

namespace quillmere {

PanelView::PanelView(SwitcherModel& model, LoginItemController& loginItem, ApplicationRoutingController* routing,
                     QWidget* parent)
    : QWidget(parent), model_(model), loginItem_(loginItem), routing_(routing)
{
    setFixedWidth(408);
}

PanelView::~PanelView() = default;

} // namespace quillmere
