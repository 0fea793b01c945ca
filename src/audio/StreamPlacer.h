#pragma once

#include "audio/ParkingSink.h"
#include "audio/PipeWireTargets.h"
#include "audio/RestoreGuards.h"
#include "audio/RoutingJournal.h"
#include "audio/ServerView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Routing as placement. For every playback stream the sink it should play on
// follows from the live view: while a route wants it and the route's sink is
// there, that sink; otherwise the stream's own placement (following the
// default, or the sink it had been put on before any route). A stream moves
// only when where it plays differs from where it should play, and always
// directly. The placer reacts to the view's events on the loop thread, so a
// new stream of a routed process is placed the moment the server announces it.
//
// A stream a route takes is recorded, before it is first moved, with its own
// placement. Releasing gives every stream its placement back and leaves no
// memory on the server: on PulseAudio the stream's own device choice (a
// stream already where it belongs stops for an instant on a silent, hidden
// parking sink, so that the move back clears it) and the stream-restore
// entries of its group; on PipeWire its node's `target.object` and
// `target.node`. Records are keyed by stream index, which holds for one
// server run (its cookie): they survive a lost connection to the same run,
// and are kept in a journal so that the next start gives back the streams of
// a run that was killed.
namespace quillmere {

// Where a stream plays on its own.
struct StreamPlacement {
    std::optional<std::string> sink; // the sink's name; absent: it follows the default
    bool operator==(const StreamPlacement&) const = default;
};

class StreamPlacer {
public:
    struct Options {
        std::filesystem::path journalFile; // none when empty
        // For pw-metadata on PipeWire (its runtime folder); inherited when empty.
        std::vector<std::string> helperEnvironment;
        // A route made progress the server does not report (PipeWire's session manager was
        // told what to remember). Runs with the view's lock held, on any thread.
        std::function<void()> progressed;
    };

    // What a route wants: its sink, the streams it holds, and the processes whose
    // new streams it takes at once.
    struct RouteWish {
        std::string sink;
        std::set<std::uint32_t> streams;
        std::set<std::int32_t> processIDs;
        bool operator==(const RouteWish&) const = default;
    };

    struct RouteProgress {
        bool sinkPresent = false;
        std::size_t wanted = 0; // streams the route holds now
        std::size_t placed = 0; // of those, playing on its sink
        std::optional<std::string> failure;
    };

    StreamPlacer(ServerView& view, Options options);
    // Gives every stream back, waiting at most a moment for the server.
    ~StreamPlacer();
    StreamPlacer(const StreamPlacer&) = delete;
    StreamPlacer& operator=(const StreamPlacer&) = delete;

    // Any thread but the loop's.
    std::uint64_t addRoute(RouteWish wish);
    void updateRoute(std::uint64_t route, RouteWish wish);
    void removeRoute(std::uint64_t route);
    // Also places again what the server may have lost.
    RouteProgress progress(std::uint64_t route);
    // Asks again for the moves the server refused.
    void retryRefused();
    // The own placement of every stream a route holds now.
    std::map<std::uint32_t, StreamPlacement> ownPlacements();
    // Streams somebody else moved away from a route: out of routing while they live.
    std::set<std::uint32_t> userPlacedStreams();
    // Streams whose return is not finished.
    std::size_t unfinishedReleases();
    // Waits until every release finished or the timeout passed; true when finished.
    bool waitForReleases(PulseConnection::Duration timeout);
    // Gives every stream back now and waits, bounded: for a process that ends without
    // its usual quit (exit() when the display went away).
    void releaseEverything(PulseConnection::Duration timeout);

    // How a stream playing on this sink is placed.
    static StreamPlacement placementOn(const ServerState& state, std::uint32_t sink);
    // The sink a stream with this placement plays on now: its own while it is there, else the default.
    static const SinkFacts* resolve(const ServerState& state, const StreamPlacement& placement);

private:
    enum class Phase { routed, returning, parked };
    struct Record {
        std::uint64_t route = 0; // 0 once released
        StreamPlacement own;
        std::string target; // the last route's sink
        std::string restoreGroup;
        std::int32_t processID = 0;
        std::string serial;
        Phase phase = Phase::routed;
        std::optional<std::uint32_t> moving; // a move of ours in flight, to this sink
        std::chrono::steady_clock::time_point movedAt{};
        bool arrived = false; // seen on the route's sink
        std::chrono::steady_clock::time_point arrivedAt{};
        bool remembered = false; // PipeWire: the group memory was set for this route
        // Taken over from a run that was killed: a route of this run may still claim it.
        std::optional<std::chrono::steady_clock::time_point> claimableUntil;
    };
    struct Route {
        RouteWish wish;
        std::set<std::uint32_t> refused; // streams the server won't move
        std::optional<std::string> failure;
    };

    // Loop thread or lock held.
    void changed(const ServerState& state, const ServerChange& change);
    std::map<std::uint32_t, std::uint64_t> wantedStreams() const; // stream -> route
    // Where each route plays now (nullptr while its sink is away), worked out once a placing:
    // a card's port is found among the server's rows.
    using RouteSinks = std::map<std::uint64_t, const SinkFacts*>;
    RouteSinks routeSinks(const ServerState& state) const;
    void place();
    void placeRouted(const StreamRecord& stream, Record& record, const SinkFacts& sink);
    void placeReleased(const StreamRecord& stream, Record& record);
    void move(std::uint32_t stream, Record& record, const SinkFacts& sink);
    bool moveSettled(Record& record) const;
    void guard(const std::string& group, const std::optional<std::string>& ours);
    void correctGroup(const std::string& group);
    void forgetGuards();
    void recover();
    // Records the streams a route moves for the first time; drops from `wanted` those it couldn't.
    void recordBeforeMoving(std::map<std::uint32_t, std::uint64_t>& wanted, const RouteSinks& sinks);
    // Returns whether the journal holds the records now.
    bool saveJournal();

    ServerView& view_;
    Options options_;
    // Timers on the loop thread hold it weakly. Guarded by the view's lock.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    RoutingJournal journal_;
    ServerView::ListenerID listener_ = 0;
    // Guarded by the view's lock.
    std::map<std::uint64_t, Route> routes_;
    std::uint64_t lastRoute_ = 0;
    std::map<std::uint32_t, Record> records_;
    std::set<std::uint32_t> userPlaced_; // moved away by somebody else while routed
    RestoreGuards guards_;
    std::optional<std::uint32_t> cookie_; // the server run the records belong to
    bool sweepScheduled_ = false;
    ParkingSink parking_{view_};
    // The targets WirePlumber remembers, written off the loop thread.
    std::unique_ptr<PipeWireTargets> targets_;
};

} // namespace quillmere
