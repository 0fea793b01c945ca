/*
 * Checks two ways of running work off the calling thread: a queue that runs tasks in order on one
 * thread, and a holder of threads for independent jobs. Both must finish their work before their
 * destructor returns, so results are declared outside the inner blocks and read after them. drain
 * waits for the queue without ending it.
 */
#include "core/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace quillmere;

TEST(SerialQueue, RunsTasksInOrderOnOneThreadOfItsOwnAndFinishesThemWhenDestroyed)
{
    // Needs no lock: the queue's thread does the writing, and this thread reads only after drain
    // or destruction.
    std::vector<int> ran;
    std::set<std::thread::id> threads;
    {
        SerialQueue queue("org.example.application-routing");
        EXPECT_EQ(queue.label(), "org.example.application-routing");
        for (int i = 0; i < 100; ++i)
            queue.post([&, i] {
                ran.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
        queue.drain();
        EXPECT_EQ(ran.size(), 100u);
        queue.post([&] {
            // The sleep makes it likely that this task is still unfinished when the destructor
            // starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ran.push_back(100);
        });
    }
    ASSERT_EQ(ran.size(), 101u) << "queued work runs before the queue goes";
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(BackgroundThreads, RunsJobsAtOnceAndJoinsThemWhenDestroyed)
{
    // Atomic because the four jobs may add to it at the same moment.
    std::atomic<int> finished = 0;
    {
        BackgroundThreads background;
        for (int i = 0; i < 4; ++i)
            background.post([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ++finished;
            });
    }
    EXPECT_EQ(finished.load(), 4);
}
