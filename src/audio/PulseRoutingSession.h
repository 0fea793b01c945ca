#pragma once

#include "audio/PulseConnection.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct pa_context;

// What the routing backend and its routes share: the connection used for
// routing, the streams routes hold, and the undoing of the target the server
// remembers for a moved stream's group.
namespace quillmere {

struct RoutingSinkState {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    std::uint32_t rate = 0;
    unsigned channels = 0;
};

struct RoutingStreamState {
    std::uint32_t index = 0;
    std::uint32_t sink = 0;
    bool corked = false;
    std::int32_t processID = 0;
    std::string applicationID;
    std::string binary;
    std::string restoreGroup;             // the group the server remembers targets for
    std::optional<std::uint32_t> nodeID;  // PipeWire's node, on PipeWire
};

class PulseRoutingSession {
public:
    struct Options {
        std::optional<std::string> server;
        PulseConnection::Duration timeout = std::chrono::seconds(3);
        // Set for the helper programs run on PipeWire (its runtime folder); inherited when empty.
        std::vector<std::string> helperEnvironment;
    };

    explicit PulseRoutingSession(Options options);
    ~PulseRoutingSession();
    PulseRoutingSession(const PulseRoutingSession&) = delete;
    PulseRoutingSession& operator=(const PulseRoutingSession&) = delete;

    // Any thread but the loop's. Each takes the connection's lock and throws PulseError.
    std::vector<RoutingSinkState> sinks();
    // Absent when no sink has this index.
    std::optional<RoutingSinkState> sink(std::uint32_t index);
    std::vector<RoutingStreamState> streams();
    std::string defaultSinkName();
    bool isPipeWire();
    // Throws PulseError with the server's answer when the server refuses.
    void move(std::uint32_t stream, std::uint32_t sink);
    // Waits, bounded, until the server lists the stream on the sink (or the stream is gone).
    bool waitUntilPlaying(std::uint32_t stream, std::uint32_t sink);

    // The streams routes hold: the sink each came from and the one it was moved to. Any thread.
    struct RoutedRecord {
        std::uint32_t origin = 0;
        std::uint32_t target = 0;
    };
    void noteRouted(std::uint32_t stream, RoutedRecord record);
    void forgetRouted(std::uint32_t stream);
    std::map<std::uint32_t, RoutedRecord> routedStreams();
    // Streams somebody else moved away from a route: left where they were put.
    void noteUserPlaced(std::uint32_t stream);
    std::set<std::uint32_t> userPlaced();

    // Keeps `groups`' remembered target as it is now while streams of theirs are moved to
    // `target`; call before the moves.
    void guardRememberedTargets(const std::set<std::string>& groups, const std::string& target);
    // After moves: puts back what the server remembered before, for the guarded groups and
    // for the moved streams' nodes on PipeWire.
    void restoreRememberedTargets(const std::vector<RoutingStreamState>& moved, bool followsDefault);
    // After the streams went back: restores once more and stops guarding.
    void releaseRememberedTargets(const std::set<std::string>& groups, const std::string& target);

    // PulseAudio keeps a moved stream's chosen sink even after the sink went and the stream
    // was rescued elsewhere, and sends the stream back when that sink returns. A stream
    // noted here is sent on to `destination` (a sink name) instead, if that happens.
    void noteStaleTarget(std::uint32_t stream, const std::string& target, const std::string& destination);
    // A new route for the stream on `target` takes the stream over: returns the destination noted.
    std::optional<std::string> adoptStaleTarget(std::uint32_t stream, const std::string& target);

    // Runs on the loop thread whenever playback streams or sinks change.
    void setStreamsChangedHandler(std::function<void()> handler);

private:
    struct Guard {
        std::optional<std::string> original; // the remembered device before any route
        std::multiset<std::string> targets;
    };

    struct StaleTarget {
        std::string target;
        std::string destination;
    };
    struct StaleCheck {
        PulseRoutingSession* session = nullptr;
        std::uint32_t stream = 0;
        std::uint32_t sink = 0;
        bool found = false;
        std::string sinkName;
    };

    void watch(pa_context* context);
    void checkStaleTarget(pa_context* context, std::uint32_t stream); // loop thread
    void finishCheck(StaleCheck* check);
    void fixRememberedTargetsAsync(pa_context* context); // loop thread
    void fixRememberedTargetsNow();                      // lock held, other thread
    void runMetadataHelper(const std::vector<std::string>& arguments);

    Options options_;
    std::unique_ptr<PulseConnection> connection_;
    // Guarded by the connection's lock.
    std::function<void()> streamsChanged_;
    std::optional<bool> pipeWire_;
    std::map<std::uint32_t, RoutedRecord> routedStreams_;
    std::set<std::uint32_t> userPlaced_;
    std::map<std::string, Guard> guards_;
    std::map<std::uint32_t, StaleTarget> staleTargets_;
    std::list<StaleCheck> staleChecks_;
};

} // namespace quillmere
