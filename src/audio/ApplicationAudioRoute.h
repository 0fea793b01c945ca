#pragma once

#include "core/ApplicationRoutingBackend.h"
#include "core/RoutingRequest.h"

#include <cstdint>
#include <memory>
#include <string>

// One application played on a chosen output by the sound server itself.
//
// How the route maps onto the server: there is no capture, no private device
// and no copying of audio. Construction checks the target sink (still there,
// at least two channels), records each of the application's streams with its
// own placement (following the default, or put on a sink) and only then moves
// them to the target; from then on the route is "forwarding". The server's
// memory for the streams' groups is kept as it was (see StreamRestoreGuard,
// and PulseRoutingSession::rememberForGroup on PipeWire). Release gives every
// stream still present its own placement back (see StreamReleaser). The
// progress count the health checks watch grows at each check that finds the
// target still there; a target that vanished, or a server that stops
// answering, makes it stand still. A stream somebody else moves away while
// routed is left where it was put.
//
// Failures come from the route's failure table, RouteFailures.h.
namespace quillmere {

class PulseRoutingSession;

class ApplicationAudioRoute final : public ApplicationRoute {
public:
    // Builds and starts the route, or throws RoutingError with nothing left moved.
    ApplicationAudioRoute(std::shared_ptr<PulseRoutingSession> session, const RoutingRequest& request,
                          MainQueue::Clock::time_point startedAt);
    ~ApplicationAudioRoute() override;

    MainQueue::Clock::time_point startedAt() const override { return startedAt_; }
    bool isForwarding() const override { return isForwarding_; }
    std::optional<RouteStatistics> statistics() override;
    void forwardIfReady() override {}
    void stop() override;

    double targetSampleRate() const { return targetSampleRate_; }

private:
    void build(const RoutingRequest& request);

    std::shared_ptr<PulseRoutingSession> session_;
    std::uint64_t id_ = 0;
    std::uint64_t epoch_ = 0; // the connection its streams belong to
    std::uint32_t target_ = 0;
    std::string targetName_;
    double targetSampleRate_ = 0;
    MainQueue::Clock::time_point startedAt_;
    bool isForwarding_ = false;
    std::uint64_t progress_ = 0;
    bool stopped_ = false;
};

} // namespace quillmere
