#pragma once

#include "audio/ServerView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A silent null sink of this program's, loaded on PulseAudio while a released
// stream needs a stop elsewhere: a stream already where it belongs still names
// the route's sink as its own choice, and only a move clears that. Its name is
// under the route prefix, so it is never listed, never the default, and
// unique to the run.
namespace quillmere {

class ParkingSink {
public:
    explicit ParkingSink(ServerView& view);
    ParkingSink(const ParkingSink&) = delete;
    ParkingSink& operator=(const ParkingSink&) = delete;

    const std::string& name() const { return name_; }

    // The rest with the view's lock held, or on the loop thread.
    // Loads the sink while wanted (PulseAudio only), unloads it when no longer.
    void want(bool wanted);
    // The sink, once the server lists it.
    const SinkFacts* find(const ServerState& state) const { return state.sinkNamed(name_); }
    // A new server run: what was loaded is gone with the old one.
    void forget();
    // Each connection: the parking sinks of runs that were killed are removed by
    // name, and this run's own, loaded while its answer was lost, is taken back.
    void connected(const ServerState& state);
    // What was asked on a lost connection gets no answer; what was loaded stays.
    void connectionLost() { loading_ = false; }
    // Unloads it for good: nothing answered after this uses it.
    void close();

private:
    ServerView& view_;
    std::string prefix_;
    std::string name_;
    std::optional<std::uint32_t> module_;
    bool loading_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillmere
