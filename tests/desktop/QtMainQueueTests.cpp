/*
 * Checks when and where QtMainQueue runs its tasks: in order, from the event loop, on the thread
 * of the queue, after their delay, and not after a cancel or the queue's end. The tasks set local
 * variables, and the tests run the event loop until these show the result or time is up.
 */
#include "desktop/QtMainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillmere {
namespace {

// A timeout is not reported, so callers test the outcome again afterwards.
void spinUntil(const std::function<bool()>& done, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtMainQueueTest, RunsPostedTasksInOrderOnTheLoopNeverInsidePost)
{
    QtMainQueue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.post([&] { ran.push_back(2); });
    // No events have been processed yet, so a task could only have run inside post().
    EXPECT_TRUE(ran.empty());
    spinUntil([&] { return ran.size() == 2; });
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtMainQueueTest, DelayedTasksWaitTheirTimeAndCancelledOnesNeverRun)
{
    QtMainQueue queue;
    bool cancelledRan = false;
    bool ran = false;
    QElapsedTimer timer;
    timer.start();
    // Due at 50 ms, ahead of the task at 100 ms, so a failed cancel would show by the time the
    // wait ends.
    const auto cancelled = queue.postAfter(seconds(0.05), [&] { cancelledRan = true; });
    queue.postAfter(seconds(0.1), [&] { ran = true; });
    queue.cancel(cancelled);
    queue.cancel(999'999); // unknown ids are ignored
    spinUntil([&] { return ran; });
    EXPECT_TRUE(ran);
    // 5 ms less than the delay leaves room for a timer that fires slightly early, as Qt's coarse
    // timers may.
    EXPECT_GE(timer.elapsed(), 95);
    EXPECT_FALSE(cancelledRan);
}

TEST(QtMainQueueTest, TasksPostedFromAnotherThreadRunOnTheQueuesThread)
{
    QtMainQueue queue;
    std::thread::id ranOn;
    bool delayedRan = false;
    std::thread poster([&] {
        queue.post([&] { ranOn = std::this_thread::get_id(); });
        queue.postAfter(seconds(0.01), [&] { delayedRan = true; });
    });
    poster.join();
    // A default-constructed id belongs to no thread, so it marks a task that has not run.
    spinUntil([&] { return ranOn != std::thread::id{} && delayedRan; });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(delayedRan);
}

TEST(QtMainQueueTest, NothingRunsOnceTheQueueIsGone)
{
    bool ran = false;
    {
        QtMainQueue queue;
        queue.post([&] { ran = true; });
        queue.postAfter(seconds(0.01), [&] { ran = true; });
    }
    QElapsedTimer timer;
    timer.start();
    // 50 ms outlasts the 10 ms delay, so a timer that survived the queue would have fired.
    while (timer.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace quillmere
