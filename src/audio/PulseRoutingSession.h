#pragma once

#include "audio/HelperProcess.h"
#include "audio/PulseConnection.h"
#include "audio/RoutingJournal.h"
#include "audio/RoutingServerQueries.h"
#include "audio/StreamRestoreGuard.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct pa_context;

// What the routing backend and its routes share: the connection used for
// routing, and the records of the streams routes hold.
//
// A stream a route holds is recorded, before it is first moved, with its own
// placement: whether it followed the default output, or which output it had
// been put on. Refreshes report that placement as where the stream plays, so
// a route's own moves never change what it was built for; a release gives
// the stream back its own placement. Records are keyed by the server's stream
// indices, which mean nothing on another connection: they live in a scope
// that ends with the connection, and every move names the connection
// (its epoch) it was planned on.
//
// The records are also kept in a journal, so that the streams of a run that
// was killed are given back by the next one: the first look at the server on
// each connection takes the journal's streams of that server lifetime over
// as unfinished releases (a route that wants them again takes them over).
namespace quillmere {

// Where a stream plays on its own.
struct StreamPlacement {
    std::optional<std::string> sink; // the sink's name; absent: it follows the default

    bool operator==(const StreamPlacement&) const = default;
};

class PulseRoutingSession {
public:
    struct Options {
        std::optional<std::string> server;
        PulseConnection::Duration timeout = std::chrono::seconds(3);
        // Set for the helper programs run on PipeWire (its runtime folder); inherited when empty.
        std::vector<std::string> helperEnvironment;
        // How often an unfinished release is tried again while the server doesn't answer.
        PulseConnection::Duration retryInterval = std::chrono::milliseconds(250);
        // What the files keeping the routed streams for the next run are named from; none when empty.
        std::filesystem::path journalFile;
    };

    // One look at the server, on one connection.
    struct Snapshot {
        std::uint64_t epoch = 0;
        RoutingServerFacts server;
        std::vector<RoutingSinkState> sinks;
        std::vector<RoutingStreamState> streams;

        const RoutingSinkState* sinkAt(std::uint32_t index) const;
        const RoutingSinkState* sinkNamed(const std::string& name) const;
        const RoutingStreamState* stream(std::uint32_t index) const;
        // The sink a stream with this placement plays on now: its own sink while it
        // is there, else the default.
        std::optional<std::uint32_t> resolve(const StreamPlacement& placement) const;
        // How a stream playing on this sink is placed.
        StreamPlacement placementOn(std::uint32_t sink) const;
    };

    // A stream of the server as a refresh reports it.
    struct ReportedStream {
        RoutingStreamState state;
        std::optional<std::uint32_t> device; // where it plays on its own; absent when nowhere
    };

    // One stream a route is about to take.
    struct Taking {
        std::uint32_t stream = 0;
        StreamPlacement placement;
        std::string restoreGroup;
        std::optional<std::uint32_t> nodeID;
        bool onTarget = false; // already there: it only needs a record
    };

    explicit PulseRoutingSession(Options options);
    ~PulseRoutingSession();
    PulseRoutingSession(const PulseRoutingSession&) = delete;
    PulseRoutingSession& operator=(const PulseRoutingSession&) = delete;

    // Reads, from any thread but the loop's. Each throws PulseError.
    Snapshot snapshot(bool withStreams);
    // Every playback stream but those the user moved away from a route, with
    // where it plays on its own; marks held streams found moved away by somebody else.
    std::vector<ReportedStream> reportStreams(const Snapshot& snapshot);
    // The rate a sink is reported at: while routes play on it, the rate the first
    // of them was asked for (a stream moved onto an idle sink can change its rate).
    std::uint32_t reportedRate(const Snapshot& snapshot, const RoutingSinkState& sink);
    // Whether the connection of `epoch` is still the current one and the sink is there.
    bool sinkPresent(std::uint64_t epoch, std::uint32_t sink, const std::string& name);

    // Routes, on the threads that build and release them.
    std::uint64_t newRouteID() { return ++lastRouteID_; }
    // Records the streams before any is moved and guards their groups' memory.
    // Streams an unfinished release still holds are taken over with their own
    // placement. Returns the streams to move; throws PulseError when the
    // connection is no longer the snapshot's.
    std::vector<Taking> take(const Snapshot& snapshot, std::uint64_t route, std::vector<Taking> streams,
                             const RoutingSinkState& target, std::uint32_t heldRate);
    // A move planned on the connection of `epoch`; throws PulseError, with
    // PA_ERR_CONNECTIONTERMINATED when that connection is gone.
    void move(std::uint64_t epoch, std::uint32_t stream, std::uint32_t sink);
    // Waits, bounded, until the server lists the stream on the sink (or the stream is gone).
    bool waitUntilPlaying(std::uint64_t epoch, std::uint32_t stream, std::uint32_t sink);
    void markHeld(std::uint64_t epoch, std::uint32_t stream);
    // A stream the route could not move: nothing of it needs undoing.
    void forget(std::uint64_t epoch, std::uint32_t stream);
    // Puts back the group memory the route's moves changed (PulseAudio).
    void correctRememberedTargets();
    // Sets where PipeWire's session manager remembers the stream's group to be
    // played: the placement's sink, or nowhere. Returns whether it could.
    bool rememberForGroup(std::optional<std::uint32_t> node, const StreamPlacement& placement, const Snapshot& snapshot);

    // Gives every stream of the route back its own placement. What the server
    // can't be asked now is finished when it answers again.
    void release(std::uint64_t epoch, std::uint64_t route);
    // Streams whose release is not finished yet.
    std::size_t unfinishedReleases() const { return unfinished_.load(); }

    // Runs on the loop thread whenever playback streams or sinks change.
    void setStreamsChangedHandler(std::function<void()> handler);

private:
    friend class StreamReleaser;

    enum class RecordState { moving, held, releasing };
    struct Record {
        std::uint64_t route = 0; // 0 once its release is under way
        StreamPlacement placement;
        std::uint32_t target = 0;
        std::string targetName;
        std::string restoreGroup;
        std::optional<std::uint32_t> nodeID;
        RecordState state = RecordState::moving;
        bool wasHeld = false;
        std::optional<std::uint32_t> lastMoveTo;
        std::int32_t processID = 0;
        std::string serial;
    };
    // Everything keyed by the server's indices: it lasts as long as one connection.
    struct Scope {
        std::uint64_t epoch = 0;
        std::map<std::uint32_t, Record> records;
        std::set<std::uint32_t> userPlaced;
        std::map<std::uint32_t, std::pair<std::uint32_t, int>> heldRates; // sink -> rate, holders
        std::optional<std::uint32_t> cookie; // the server lifetime, once the journal was read
    };

    void watch(pa_context* context);   // loop thread
    void newScope();                   // lock held
    void eraseRecord(std::uint32_t stream); // lock held
    void holdRate(std::uint32_t sink, std::uint32_t rate); // lock held
    void releaseRate(std::uint32_t sink);                  // lock held
    void updateUnfinished();                               // lock held
    // Takes over what an earlier run left in the journal. Lock held, not on the loop thread.
    void recover(const Snapshot& snapshot, const std::vector<RoutingStreamState>& streams);
    void saveJournal(); // lock held
    void retryLoop();
    void wakeRetry();

    Options options_;
    std::unique_ptr<PulseConnection> connection_;
    HelperProcess metadataHelper_;
    std::atomic<std::uint64_t> lastRouteID_{0};
    // Guarded by the connection's lock.
    std::function<void()> streamsChanged_;
    std::uint64_t lastEpoch_ = 0;
    Scope scope_;
    StreamRestoreGuard guard_;
    RoutingJournal journal_;
    // Releases run one at a time: from the routing queue, and from the retry thread.
    std::mutex releaseMutex_;
    std::unique_ptr<class StreamReleaser> releaser_;
    std::atomic<std::size_t> unfinished_{0};
    std::mutex retryMutex_;
    std::condition_variable retryWake_;
    bool retryKicked_ = false;
    bool stopping_ = false;
    std::thread retryThread_;
};

} // namespace quillmere
