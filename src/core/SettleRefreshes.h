#pragma once

#include "core/MainQueue.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The debounced rounds after a device change: three refreshes 0.35 s, 1.15 s
// and 1.5 s apart, restarted by every change, so that devices that appear
// slowly are caught by the later rounds. Main thread only.
namespace quillmere {

class SettleRefreshes {
public:
    static constexpr std::array delays{seconds(0.35), seconds(1.15), seconds(1.5)};

    // queue must outlive the rounds; the destructor cancels them.
    explicit SettleRefreshes(MainQueue& queue)
        : queue_(queue)
    {
    }
    SettleRefreshes(const SettleRefreshes&) = delete;
    SettleRefreshes& operator=(const SettleRefreshes&) = delete;
    ~SettleRefreshes() { cancel(); }

    // Cancels the rounds under way and starts anew: round runs at each delay
    // (isRunning still true), done once after the last.
    void restart(std::function<void()> round, std::function<void()> done);
    void cancel();
    bool isRunning() const;

private:
    struct Sequence {
        bool cancelled = false;
        std::size_t nextStep = 0;
        std::optional<MainQueue::TaskID> pending;
        std::function<void()> round;
        std::function<void()> done;
    };
    static void schedule(MainQueue& queue, const std::shared_ptr<Sequence>& sequence);

    MainQueue& queue_;
    std::shared_ptr<Sequence> current_;
};

} // namespace quillmere
