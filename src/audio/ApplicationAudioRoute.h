#pragma once

#include "audio/StreamPlacer.h"
#include "core/ApplicationRoutingBackend.h"
#include "core/RoutingRequest.h"

#include <cstdint>
#include <memory>
#include <string>

// One application played on a chosen output by the sound server itself: a
// wish the placer keeps true. There is no capture, no private device and no
// copying of audio. Construction checks the target sink (there, at least two
// channels) and hands the placer the application's streams and processes;
// from then on a new stream of those processes is placed as the server
// announces it. The route is "forwarding" once a stream plays on the target.
// The progress count the health checks watch grows at each check that finds
// the target there. Stopping gives every stream its own placement back.
//
// Failures come from the route's failure table, RouteFailures.h.
namespace quillmere {

class ServerView;

class ApplicationAudioRoute final : public ApplicationRoute {
public:
    // Starts the route, or throws RoutingError with nothing moved.
    ApplicationAudioRoute(std::shared_ptr<StreamPlacer> placer, std::shared_ptr<ServerView> view,
                          const RoutingRequest& request, MainQueue::Clock::time_point startedAt);
    ~ApplicationAudioRoute() override;

    MainQueue::Clock::time_point startedAt() const override { return startedAt_; }
    bool isForwarding() const override { return isForwarding_; }
    std::optional<RouteStatistics> statistics() override;
    void forwardIfReady() override;
    bool update(const RoutingRequest& request) override;
    void stop() override;
    // Its streams' placement and its sink are the server view's: each change is announced.
    bool reportsChanges() const override { return true; }

private:
    StreamPlacer::RouteWish wish(const RoutingRequest& request) const;

    // The view outlives the placer, whose end still gives streams back through it.
    std::shared_ptr<ServerView> view_;
    std::shared_ptr<StreamPlacer> placer_;
    std::uint64_t id_ = 0;
    MainQueue::Clock::time_point startedAt_;
    bool isForwarding_ = false;
    std::uint64_t progress_ = 0;
    bool stopped_ = false;
};

} // namespace quillmere
