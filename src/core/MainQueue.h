#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// How core code schedules work on the main thread. The application runs it on
// the Qt event loop; tests run it by hand with a manual clock.
namespace quillmere {

class MainQueue {
public:
    using Clock = std::chrono::steady_clock;
    using TaskID = std::uint64_t;

    virtual ~MainQueue() = default;

    // Runs task on the main thread, soon, never from inside post. Safe from any thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs task on the main thread once delay has passed. Safe from any thread.
    virtual TaskID postAfter(Clock::duration delay, std::function<void()> task) = 0;
    // A task that has not started yet never runs. Unknown or finished ids are ignored.
    virtual void cancel(TaskID task) = 0;
    // The queue's clock.
    virtual Clock::time_point now() const = 0;
};

// Seconds as a clock duration: seconds(0.35).
constexpr MainQueue::Clock::duration seconds(double value)
{
    return std::chrono::duration_cast<MainQueue::Clock::duration>(std::chrono::duration<double>(value));
}

} // namespace quillmere
