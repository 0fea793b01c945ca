/*
 * Runs posted work on other threads in two ways. The serial queue has one worker that sleeps on a
 * condition variable and takes tasks from the front of a locked deque; the other executor starts a
 * thread per task and joins finished ones at the next post. Tasks run without the lock held, so
 * they may post more. An exception that leaves a task ends the process.
 */
#include "core/SerialQueue.h"

#include <pthread.h>

namespace quillmere {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label))
{
    thread_ = std::thread([this] { run(); });
    // The system keeps 15 characters of a thread name: the label's end says the most.
    const auto shortName = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(thread_.native_handle(), shortName.c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SerialQueue::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

// Posts a marker task and waits for it. Called from the queue's own thread it would wait forever,
// as the marker can't run.
void SerialQueue::drain()
{
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    post([&] {
        // Notifying under the lock keeps drain() from returning and destroying these locals
        // mid-call.
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

void SerialQueue::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Checked before stopping_ matters, so queued tasks still run during destruction.
        if (tasks_.empty())
            return; // stopping, and nothing left to run
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr; // release captures off the lock
        lock.lock();
    }
}

BackgroundThreads::~BackgroundThreads()
{
    std::vector<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (auto& job : jobs)
        job.thread.join();
}

void BackgroundThreads::post(std::function<void()> task)
{
    std::lock_guard lock(mutex_);
    // Reap the jobs that are done, so a long run keeps no dead threads.
    std::erase_if(jobs_, [](Job& job) {
        if (!job.finished->load())
            return false;
        job.thread.join();
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    jobs_.push_back({std::thread([task = std::move(task), finished]() mutable {
                         // The flag is set last, after the captures are gone, so the join in a
                         // later post() waits only for the thread to exit.
                         task();
                         task = nullptr;
                         finished->store(true);
                     }),
                     finished});
}

} // namespace quillmere
