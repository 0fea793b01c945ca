#include "panel/PriorityListView.h"

#include "core/SwitcherModel.h"

namespace quillmere {

PriorityListView::PriorityListView(SwitcherModel& model, bool hasRoutingController, QWidget* parent)
    : QWidget(parent), model_(model), hasRoutingController_(hasRoutingController)
{
}

void PriorityListView::syncFromModel() {}

} // namespace quillmere
