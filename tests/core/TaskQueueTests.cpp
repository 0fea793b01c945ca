/*
 * Checks the order, cancelling and clock of the manual queue, and that the run loop queue can be
 * woken from another thread. The manual queue moves its own clock in advance(), so those tests
 * take no real time.
 */
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace quillmere;

TEST(ManualMainQueue, RunsDelayedTasksInDueOrderAsTheClockAdvances)
{
    ManualMainQueue queue;
    std::vector<std::string> ran;
    queue.postAfter(seconds(1.0), [&] { ran.push_back("1.0"); });
    queue.postAfter(seconds(0.5), [&] {
        ran.push_back("0.5");
        queue.postAfter(seconds(0.2), [&] { ran.push_back("0.7"); });
    });
    queue.post([&] { ran.push_back("now"); });

    EXPECT_TRUE(ran.empty()) << "post never runs a task from inside itself";
    // Stops just short of 0.7, when the task posted at 0.5 with a delay of 0.2 is due; the next
    // 0.31 reaches exactly 1.0.
    queue.advance(seconds(0.69));
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "0.5"}));
    queue.advance(seconds(0.31));
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "0.5", "0.7", "1.0"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualMainQueue, CancelledTaskNeverRuns)
{
    ManualMainQueue queue;
    bool ran = false;
    const auto id = queue.postAfter(seconds(0.35), [&] { ran = true; });
    queue.advance(seconds(0.2));
    queue.cancel(id);
    queue.cancel(id); // twice is harmless
    queue.advance(seconds(1));
    EXPECT_FALSE(ran);
}

TEST(ManualMainQueue, TaskSeesItsDueTimeAsNow)
{
    ManualMainQueue queue;
    const auto start = queue.now();
    MainQueue::Clock::duration seen{};
    // The clock stops at each due time on the way, so the task sees 0.35 although advance() goes
    // on to 2.
    queue.postAfter(seconds(0.35), [&] { seen = queue.now() - start; });
    queue.advance(seconds(2));
    EXPECT_EQ(seen, seconds(0.35));
    EXPECT_EQ(queue.now() - start, seconds(2));
}

TEST(RunLoopMainQueue, TaskPostedFromAnotherThreadWakesTheLoop)
{
    RunLoopMainQueue queue;
    std::thread::id ranOn;
    std::thread poster([&] { queue.post([&] { ranOn = std::this_thread::get_id(); }); });
    // The limit turns a missed wake-up into a failure instead of a hang.
    const bool done = queue.runUntil([&] { return ranOn != std::thread::id{}; }, seconds(5));
    poster.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}
