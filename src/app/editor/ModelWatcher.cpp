#include "ModelWatcher.h"

#include <QMetaObject>

namespace quillmere {

ModelWatcher::ModelWatcher(Observable& observable, std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , onChange_(std::move(onChange))
{
    // The observation ends with the watcher, so the engine never calls a dead one.
    observation_ = observable.observe([this] { notified(); });
}

ModelWatcher::ModelWatcher(Observable& observable, QObject* parent)
    : ModelWatcher(observable, {}, parent)
{
}

void ModelWatcher::notified()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &ModelWatcher::deliver, Qt::QueuedConnection);
}

void ModelWatcher::deliver()
{
    // A flush may have delivered already.
    if (!pending_)
        return;
    pending_ = false;
    if (onChange_)
        onChange_();
    emit changed();
}

void ModelWatcher::flush()
{
    deliver();
}

} // namespace quillmere
