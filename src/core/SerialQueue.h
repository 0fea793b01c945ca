#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where work runs off the main thread.
namespace quillmere {

class Executor {
public:
    virtual ~Executor() = default;
    // Runs task later, on the executor's thread(s). Safe from any thread.
    virtual void post(std::function<void()> task) = 0;
};

// One thread running tasks in posting order. Destruction runs what is still
// queued, then joins; never destroy it from its own thread.
class SerialQueue final : public Executor {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> task) override;
    const std::string& label() const { return label_; }
    // Blocks until every task posted before the call has run.
    void drain();

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// A thread per task, for the occasional slow job; destruction joins them all.
class BackgroundThreads final : public Executor {
public:
    BackgroundThreads() = default;
    ~BackgroundThreads() override;
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;

    void post(std::function<void()> task) override;

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mutex_;
    std::vector<Job> jobs_;
};

} // namespace quillmere
