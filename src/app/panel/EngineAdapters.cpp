/*
 * Each constructor passes one engine object to ModelWatcher and keeps a plain reference to that
 * same object for its accessor, so the adapter owns nothing and the object has to outlive its use.
 */
#include "panel/EngineAdapters.h"

#include "core/ApplicationRoutingController.h"
#include "core/SwitcherModel.h"
#include "desktop/LoginItemController.h"

namespace quillmere {

SwitcherModelAdapter::SwitcherModelAdapter(SwitcherModel& model, QObject* parent)
    : ModelWatcher(model, parent)
    , model_(model)
{
}

LoginItemAdapter::LoginItemAdapter(LoginItemController& controller, QObject* parent)
    : ModelWatcher(controller, parent)
    , controller_(controller)
{
}

RoutingControllerAdapter::RoutingControllerAdapter(ApplicationRoutingController& controller, QObject* parent)
    : ModelWatcher(controller, parent)
    , controller_(controller)
{
}

} // namespace quillmere
