#include "desktop/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace quillmere {

QtMainQueue::QtMainQueue(QObject* parent)
    : QObject(parent)
{
}

void QtMainQueue::post(std::function<void()> task)
{
    // Queued even on the main thread, so a task never runs inside post.
    QMetaObject::invokeMethod(
        this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

MainQueue::TaskID QtMainQueue::postAfter(Clock::duration delay, std::function<void()> task)
{
    const auto due = now() + delay;
    TaskID id = 0;
    {
        const std::lock_guard lock(mutex_);
        id = nextID_++;
        delayed_.emplace(id, std::move(task));
    }
    // Timers belong to this object's thread; the hop there is queued, so the
    // time already spent getting there is taken off the delay.
    QMetaObject::invokeMethod(
        this,
        [this, id, due] {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due - now());
            QTimer::singleShot(std::max(remaining, std::chrono::milliseconds(0)), Qt::PreciseTimer, this,
                               [this, id] { runDelayed(id); });
        },
        Qt::QueuedConnection);
    return id;
}

void QtMainQueue::cancel(TaskID task)
{
    const std::lock_guard lock(mutex_);
    delayed_.erase(task);
}

void QtMainQueue::runDelayed(TaskID id)
{
    std::function<void()> task;
    {
        const std::lock_guard lock(mutex_);
        const auto found = delayed_.find(id);
        if (found == delayed_.end())
            return;
        task = std::move(found->second);
        delayed_.erase(found);
    }
    task();
}

} // namespace quillmere
