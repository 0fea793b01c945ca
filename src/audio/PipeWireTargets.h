#pragma once

#include "audio/HelperProcess.h"
#include "audio/ServerView.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What PipeWire's session manager remembers as a stream's target: the entries
// of its "default" metadata for the stream's node. They are written by
// pw-metadata on a thread of their own, in the order asked, so that the loop
// thread never waits for a helper program.
namespace quillmere {

class PipeWireTargets {
public:
    // `written` runs, with the view's lock held, once the last write asked for a stream is done.
    PipeWireTargets(ServerView& view, std::vector<std::string> helperEnvironment, std::function<void()> written);
    // Finishes what was asked, then ends the thread.
    ~PipeWireTargets();
    PipeWireTargets(const PipeWireTargets&) = delete;
    PipeWireTargets& operator=(const PipeWireTargets&) = delete;

    // With the view's lock held. `key` is "target.node" or "target.object".
    void set(std::uint32_t stream, std::uint32_t node, const std::string& key, std::uint32_t value);
    void remove(std::uint32_t stream, std::uint32_t node, const std::string& key);
    // Whether a write for the stream is still to be done.
    bool pending(std::uint32_t stream) const { return pending_.contains(stream); }
    // With the view's lock held: when the last write for the stream was done, if one was.
    std::optional<std::chrono::steady_clock::time_point> writtenAt(std::uint32_t stream) const;
    // With the view's lock held: the stream ended.
    void forget(std::uint32_t stream) { writtenAt_.erase(stream); }

    // Any thread: waits until every write asked so far is done, or the deadline passed.
    bool waitUntilWritten(std::chrono::steady_clock::time_point deadline);

private:
    struct Write {
        std::uint32_t stream = 0;
        std::vector<std::string> arguments;
    };

    void ask(std::uint32_t stream, std::vector<std::string> arguments);
    void run();

    ServerView& view_;
    HelperProcess helper_;
    std::function<void()> written_;
    std::map<std::uint32_t, int> pending_; // by stream; guarded by the view's lock
    std::map<std::uint32_t, std::chrono::steady_clock::time_point> writtenAt_; // the same
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Write> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quillmere
