/*
 * Queues pw-metadata calls and runs them one at a time on a worker thread. Two locks share the
 * state: mutex_ guards queue_, busy_ and stopping_, while the view's lock guards the bookkeeping
 * by stream. Callers of ask hold the view's lock and take mutex_ inside it, so the worker must not
 * take them the other way round.
 */
#include "audio/PipeWireTargets.h"

#include "core/Diagnostics.h"

namespace quillmere {

PipeWireTargets::PipeWireTargets(ServerView& view, std::vector<std::string> helperEnvironment,
                                 std::function<void()> written)
    : view_(view)
    , written_(std::move(written))
{
    helper_.program = "pw-metadata";
    helper_.environment = std::move(helperEnvironment);
    thread_ = std::thread([this] { run(); });
}

PipeWireTargets::~PipeWireTargets()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The worker empties the queue before it ends and needs the view's lock for each write, so
    // holding that lock here would deadlock while writes are left.
    thread_.join();
}

void PipeWireTargets::set(std::uint32_t stream, std::uint32_t node, const std::string& key, std::uint32_t value)
{
    // set(7, 42, "target.node", 55) runs pw-metadata with -n default 42 target.node 55 Spa:Id;
    // stream 7 serves only the bookkeeping.
    ask(stream, {"-n", "default", std::to_string(node), key, std::to_string(value), "Spa:Id"});
}

void PipeWireTargets::remove(std::uint32_t stream, std::uint32_t node, const std::string& key)
{
    ask(stream, {"-n", "default", "-d", std::to_string(node), key});
}

void PipeWireTargets::ask(std::uint32_t stream, std::vector<std::string> arguments)
{
    ++pending_[stream];
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({stream, std::move(arguments)});
    }
    // Worker and waiters share wake_, so waking just one could miss the worker.
    wake_.notify_all();
}

bool PipeWireTargets::waitUntilWritten(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return wake_.wait_until(lock, deadline, [&] { return queue_.empty() && !busy_; });
}

std::optional<std::chrono::steady_clock::time_point> PipeWireTargets::writtenAt(std::uint32_t stream) const
{
    const auto found = writtenAt_.find(stream);
    if (found == writtenAt_.end())
        return std::nullopt;
    return found->second;
}

void PipeWireTargets::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, and nothing left to tell
        auto write = std::move(queue_.front());
        queue_.pop_front();
        // Keeps waitUntilWritten waiting although the queue may already be empty.
        busy_ = true;
        // Released for the slow helper, and before the view's lock is taken below.
        lock.unlock();
        // A busy session manager can miss the helper's deadline: it is tried again.
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done; ++attempt)
            done = helper_.run(write.arguments);
        if (!done)
            diagnostics::report(diagnostics::Category::routing, "pw-metadata failed");
        {
            PulseConnection::Lock viewLock(view_.connection());
            writtenAt_[write.stream] = std::chrono::steady_clock::now();
            // With two writes asked for a stream, the first lowers the count to 1 and the second
            // to 0; only then does written_ run. A write that failed three times counts too, so
            // the stream doesn't stay pending.
            if (const auto found = pending_.find(write.stream); found != pending_.end() && --found->second <= 0) {
                pending_.erase(found);
                if (written_)
                    written_();
            }
        }
        lock.lock();
        busy_ = false;
        wake_.notify_all();
    }
}

} // namespace quillmere
