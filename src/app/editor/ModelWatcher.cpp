#include "ModelWatcher.h"

#include <QMetaObject>

namespace quillmere {

ModelWatcher::ModelWatcher(Observable& observable, std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , onChange_(std::move(onChange))
    , observation_(observable.observe([this] { notified(); }))
{
}

void ModelWatcher::notified()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            onChange_();
        },
        Qt::QueuedConnection);
}

} // namespace quillmere
