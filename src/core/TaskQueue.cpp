/*
 * Keeps waiting tasks in a map ordered by due time and then ID, with a second map from ID to due
 * time so that cancel can rebuild the first map's key. Both maps change together under mutex_.
 * Tasks run on whichever thread calls runDue: the manual queue sets its own clock to each due time
 * first, while the run-loop queue alternates between running due tasks and sleeping on the
 * condition variable.
 */
#include "core/TaskQueue.h"

#include <vector>

namespace quillmere {

void TaskQueueBase::post(std::function<void()> task)
{
    postAfter(Clock::duration::zero(), std::move(task));
}

MainQueue::TaskID TaskQueueBase::postAfter(Clock::duration delay, std::function<void()> task)
{
    // now() is called before locking because ManualMainQueue::now() takes the same non-recursive
    // mutex. A negative delay counts as zero.
    const auto due = now() + std::max(delay, Clock::duration::zero());
    {
        std::lock_guard lock(mutex_);
        const TaskID id = nextID_++;
        tasks_.emplace(std::pair{due, id}, std::move(task));
        dueByID_.emplace(id, due);
        posted_.notify_all();
        return id;
    }
}

void TaskQueueBase::cancel(TaskID task)
{
    std::lock_guard lock(mutex_);
    const auto found = dueByID_.find(task);
    // A task that has run, or is running now, has already left both maps, so cancelling it does
    // nothing.
    if (found == dueByID_.end())
        return;
    tasks_.erase({found->second, task});
    dueByID_.erase(found);
}

std::size_t TaskQueueBase::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::optional<MainQueue::Clock::time_point> TaskQueueBase::nextDue() const
{
    std::lock_guard lock(mutex_);
    if (tasks_.empty())
        return std::nullopt;
    return tasks_.begin()->first.first;
}

void TaskQueueBase::waitForWork(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    auto wakeAt = deadline;
    if (!tasks_.empty() && tasks_.begin()->first.first < wakeAt)
        wakeAt = tasks_.begin()->first.first;
    // Each post raises nextID_, so a changed value reveals a new task even when the wake-up itself
    // was spurious.
    const TaskID seen = nextID_;
    // A task posted from another thread ends the wait at once.
    posted_.wait_until(lock, wakeAt, [&] { return nextID_ != seen || Clock::now() >= wakeAt; });
}

std::size_t TaskQueueBase::runDue(Clock::time_point until)
{
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty() || tasks_.begin()->first.first > until)
                return ran;
            auto first = tasks_.begin();
            task = std::move(first->second);
            dueByID_.erase(first->first.second);
            tasks_.erase(first);
        }
        // Runs with the lock released and the task already removed, so it may itself post, cancel
        // or ask for the time.
        task();
        ++ran;
    }
}

MainQueue::Clock::time_point ManualMainQueue::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualMainQueue::runReady()
{
    return runDue(now());
}

void ManualMainQueue::advance(Clock::duration by)
{
    const auto target = now() + by;
    runReady();
    // From time 0 with tasks due at 10 and 30, advance(20) sets the clock to 10, runs the first
    // task, stops at the second and ends at 20.
    while (auto due = nextDue()) {
        if (*due > target)
            break;
        {
            std::lock_guard lock(mutex_);
            now_ = std::max(now_, *due);
        }
        runReady();
    }
    std::lock_guard lock(mutex_);
    now_ = target;
}

void RunLoopMainQueue::runFor(Clock::duration duration)
{
    runUntil([] { return false; }, duration);
}

bool RunLoopMainQueue::runUntil(const std::function<bool()>& condition, Clock::duration timeout)
{
    const auto deadline = now() + timeout;
    for (;;) {
        runDue(now());
        // Checked before the deadline, so even a zero timeout runs the due tasks and tests the
        // condition once.
        if (condition())
            return true;
        if (now() >= deadline)
            return false;
        waitForWork(deadline);
    }
}

} // namespace quillmere
