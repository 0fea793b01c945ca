#include "panel/EngineAdapters.h"

#include "core/ApplicationRoutingController.h"
#include "core/SwitcherModel.h"
#include "desktop/LoginItemController.h"

#include <QPointer>

namespace quillmere {

CoalescingAdapter::CoalescingAdapter(Observable& observable, QObject* parent)
    : QObject(parent)
{
    // The observation ends with the adapter, so the engine never calls a dead one.
    observation_ = observable.observe([this] { notified(); });
}

void CoalescingAdapter::notified()
{
    if (isPending_)
        return;
    isPending_ = true;
    QMetaObject::invokeMethod(this, &CoalescingAdapter::deliver, Qt::QueuedConnection);
}

void CoalescingAdapter::deliver()
{
    // A flush may have delivered already.
    if (!isPending_)
        return;
    isPending_ = false;
    emit changed();
}

void CoalescingAdapter::flush()
{
    deliver();
}

SwitcherModelAdapter::SwitcherModelAdapter(SwitcherModel& model, QObject* parent)
    : CoalescingAdapter(model, parent)
    , model_(model)
{
}

LoginItemAdapter::LoginItemAdapter(LoginItemController& controller, QObject* parent)
    : CoalescingAdapter(controller, parent)
    , controller_(controller)
{
}

RoutingControllerAdapter::RoutingControllerAdapter(ApplicationRoutingController& controller, QObject* parent)
    : CoalescingAdapter(controller, parent)
    , controller_(controller)
{
}

} // namespace quillmere
