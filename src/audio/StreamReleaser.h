#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Gives released streams their own placement back: a stream that followed
// the default is moved to the default of the moment, which the server takes
// as "follow the default" again; one the user had put on a sink goes back
// there, or to the default when that sink is gone.
//
// A stream the server already rescued to its destination (the route's output
// went away) still names the route's output as its own on PulseAudio, and
// would be sent back there when it returns, also after this program is gone.
// Such a stream is re-homed on the server itself: a stop on a silent, hidden
// parking output for an instant makes the following move to its destination
// the stream's own choice again. PipeWire rewrites the stream's target on
// every move, so there a move to where it already is does the same.
//
// A release the server can't answer stays unfinished; the session tries it
// again whenever the server reports anything, and every retry interval.
namespace quillmere {

class PulseRoutingSession;

class StreamReleaser {
public:
    explicit StreamReleaser(PulseRoutingSession& session) : session_(session) {}

    // With the session's release mutex held: one attempt at every unfinished release.
    void finish();

private:
    struct Parking {
        std::uint32_t module = 0;
        std::uint32_t sink = 0;
        std::string name;
    };

    void park(std::uint64_t epoch, std::uint32_t stream, const std::string& restoreGroup);
    void unpark();
    void settle(std::uint64_t epoch, std::uint32_t stream);

    PulseRoutingSession& session_;
    std::optional<Parking> parking_;
};

} // namespace quillmere
