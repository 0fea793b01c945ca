#pragma once

#include "core/MainQueue.h"

#include <QObject>

#include <map>
#include <mutex>

namespace quillmere {

// The engine's main queue on the Qt event loop of the thread this object lives in.
// Tasks posted from any thread run there; a task never runs once this object is gone.
class QtMainQueue final : public QObject, public MainQueue {
public:
    explicit QtMainQueue(QObject* parent = nullptr);

    void post(std::function<void()> task) override;
    TaskID postAfter(Clock::duration delay, std::function<void()> task) override;
    void cancel(TaskID task) override;
    Clock::time_point now() const override { return Clock::now(); }

private:
    void runDelayed(TaskID id);

    std::mutex mutex_;
    std::map<TaskID, std::function<void()>> delayed_;
    TaskID nextID_ = 1;
};

} // namespace quillmere
