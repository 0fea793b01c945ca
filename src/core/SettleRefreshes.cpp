/*
 * Runs a chain of delayed rounds on the main queue: each callback posts the next, and all share
 * one Sequence, whose cancelled flag stops a superseded chain.
 */
#include "core/SettleRefreshes.h"

namespace quillmere {

void SettleRefreshes::restart(std::function<void()> round, std::function<void()> done)
{
    cancel();
    current_ = std::make_shared<Sequence>();
    current_->round = std::move(round);
    current_->done = std::move(done);
    schedule(queue_, current_);
}

// Queues the sequence's next round; each round checks for cancellation after its sleep.
void SettleRefreshes::schedule(MainQueue& queue, const std::shared_ptr<Sequence>& sequence)
{
    if (sequence->cancelled)
        return;
    if (sequence->nextStep >= delays.size()) {
        sequence->done();
        return;
    }
    // The callback shares ownership of the sequence, so a round may itself call restart() or
    // cancel(): its Sequence outlives the call, and the schedule() that follows sees the flag and
    // neither posts nor calls done.
    sequence->pending = queue.postAfter(delays[sequence->nextStep], [&queue, sequence] {
        sequence->pending.reset();
        if (sequence->cancelled)
            return;
        sequence->round();
        ++sequence->nextStep;
        schedule(queue, sequence);
    });
}

void SettleRefreshes::cancel()
{
    if (!current_)
        return;
    current_->cancelled = true;
    if (current_->pending) {
        queue_.cancel(*current_->pending);
        current_->pending.reset();
    }
}

bool SettleRefreshes::isRunning() const
{
    return current_ && !current_->cancelled && current_->nextStep < delays.size();
}

} // namespace quillmere
