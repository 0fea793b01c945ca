#pragma once

#include "core/MainQueue.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

// Main queues run by the thread that calls their run operations: a manual
// clock for tests, and the real clock for command-line modes and
// integration tests that have no Qt event loop.
namespace quillmere {

class TaskQueueBase : public MainQueue {
public:
    void post(std::function<void()> task) override;
    TaskID postAfter(Clock::duration delay, std::function<void()> task) override;
    void cancel(TaskID task) override;

    // Number of tasks waiting, due or not.
    std::size_t pendingCount() const;

protected:
    // Runs every task due at or before `until`, in due order (posting order among equals),
    // including tasks they post that fall due in that window. Returns how many ran.
    std::size_t runDue(Clock::time_point until);
    // When the earliest waiting task falls due, if any.
    std::optional<Clock::time_point> nextDue() const;
    // Blocks until a task is posted, the earliest task falls due, or deadline passes (real clock).
    void waitForWork(Clock::time_point deadline);

    mutable std::mutex mutex_;

private:
    std::map<std::pair<Clock::time_point, TaskID>, std::function<void()>> tasks_;
    std::map<TaskID, Clock::time_point> dueByID_;
    TaskID nextID_ = 1;
    std::condition_variable posted_;
};

// Time moves only when the test says so.
class ManualMainQueue final : public TaskQueueBase {
public:
    Clock::time_point now() const override;

    // Runs what is due now (tasks posted with post, and anything they post).
    std::size_t runReady();
    // Moves the clock forward step by step, running each task when its time comes.
    void advance(Clock::duration by);

private:
    Clock::time_point now_{};
};

// The real clock; the calling thread serves as the main thread while it runs the queue.
class RunLoopMainQueue final : public TaskQueueBase {
public:
    Clock::time_point now() const override { return Clock::now(); }

    // Runs tasks as they fall due until `duration` has passed.
    void runFor(Clock::duration duration);
    // Runs tasks until condition() is true (checked after each run of due tasks) or the timeout passes.
    // Returns the condition's last value.
    bool runUntil(const std::function<bool()>& condition, Clock::duration timeout);
};

} // namespace quillmere
