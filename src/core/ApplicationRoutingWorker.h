#pragma once

#include "core/ApplicationRoutingBackend.h"
#include "core/MainQueue.h"
#include "core/RoutingRequest.h"
#include "core/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Owns the live routes and keeps them in line with the wanted ones. Every
// operation runs on the routing queue; routes are built on a background thread.
namespace quillmere {

inline constexpr const char* routingStartingStatus = "Starting · play audio in this app";
inline constexpr const char* routingListeningStatus = "Play audio in this app";
inline constexpr const char* routingForwardingStatusPrefix = "Routing · ";
inline constexpr const char* routingFormatChangedMessage = "Audio format changed. Original output restored; retry.";
inline constexpr const char* routingNoCallbacksMessage = "No audio callbacks. Original output restored; retry.";
inline constexpr const char* routingStalledMessage =
    "Audio playback stopped responding. Original output restored; retry.";

class ApplicationRoutingWorker : public std::enable_shared_from_this<ApplicationRoutingWorker> {
public:
    using Clock = MainQueue::Clock;
    using RouteFactory = std::function<std::shared_ptr<ApplicationRoute>(const RoutingRequest&)>;

    // `queue` is the routing queue this worker runs on; `background` builds routes.
    static std::shared_ptr<ApplicationRoutingWorker> create(std::weak_ptr<Executor> queue,
                                                            std::weak_ptr<Executor> background, RouteFactory makeRoute,
                                                            std::function<Clock::time_point()> now);

    // Returns a status text per application with a request.
    std::map<std::string, std::string> reconcile(const std::vector<RoutingRequest>& requests);
    // Releases every route and forgets everything but the constructions in flight.
    void stop();
    // Forgets the failures, so that the next reconcile builds those routes anew; the
    // routes that work stay as they are.
    void retryFailed();

    // Whether a later reconcile may find something new although the backend reported
    // no change: a route still being built, or one whose health needs checking.
    bool needsChecks() const;

    std::size_t routeCount() const { return routes_.size(); }
    std::size_t startingCount() const { return starting_.size(); }

private:
    ApplicationRoutingWorker(std::weak_ptr<Executor> queue, std::weak_ptr<Executor> background, RouteFactory makeRoute,
                             std::function<Clock::time_point()> now);

    void release(const std::string& key);
    bool updateInPlace(const std::string& key, const RoutingRequest& request);
    std::string checkHealth(const std::string& key, const RoutingRequest& request);
    void construct(const std::string& key, const RoutingRequest& request);
    void finishConstruction(const std::string& key, std::int64_t generation, const RoutingRequest& request,
                            std::shared_ptr<ApplicationRoute> route, std::optional<std::string> failure);

    std::weak_ptr<Executor> queue_;
    std::weak_ptr<Executor> background_;
    RouteFactory makeRoute_;
    std::function<Clock::time_point()> now_;

    std::map<std::string, std::shared_ptr<ApplicationRoute>> routes_;
    std::map<std::string, RoutingRequest> requests_;
    std::map<std::string, std::string> failures_;
    std::map<std::string, std::pair<std::uint64_t, Clock::time_point>> lastProgress_;
    std::set<std::string> starting_;
    std::int64_t generation_ = 0;
};

} // namespace quillmere
