#pragma once

#include "core/ApplicationRoutingBackend.h"
#include "core/RoutingRequest.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One application played on a chosen output by the sound server itself.
//
// How the route maps onto the server: there is no capture, no private device
// and no copying of audio. Construction checks the target sink (still there,
// at least two channels, its rate) and moves the application's playback
// streams to it; from then on the route is "forwarding". Release moves every
// stream still present back to the sink it came from, or to the default sink
// when that one is gone. The progress count the health checks watch grows at
// each check that finds the target still there; a target that vanished, or a
// server that stops answering, makes it stand still. A stream somebody else
// moves away while routed is left where it was put.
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
    struct RoutedStream {
        std::uint32_t index = 0;
        std::uint32_t origin = 0;
        std::string originName;
        std::string restoreGroup;
        std::optional<std::uint32_t> nodeID;
    };

    std::shared_ptr<PulseRoutingSession> session_;
    std::uint32_t target_ = 0;
    std::string targetName_;
    double targetSampleRate_ = 0;
    MainQueue::Clock::time_point startedAt_;
    bool isForwarding_ = false;
    std::vector<RoutedStream> streams_;
    std::set<std::string> guardedGroups_;
    std::uint64_t progress_ = 0;
    bool stopped_ = false;
};

} // namespace quillmere
