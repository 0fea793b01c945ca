/*
 * Compares the wanted requests with the live routes, changes or replaces what differs, and reports
 * a text for each request. A missing route is built by a task on the background executor, which
 * posts the result back to the routing queue, where finishConstruction() installs or discards it.
 * Apart from that task's own captures, all state belongs to the routing queue, which is why there
 * are no locks. Since a build can outlast the request it was made for, the generation and the
 * stored request are compared again when it ends.
 */
#include "core/ApplicationRoutingWorker.h"

#include "core/Diagnostics.h"
#include "core/RoutingError.h"

#include <algorithm>
#include <set>

namespace quillmere {

namespace {

// Takes the text of a RoutingError from message() and that of any other exception from what(), for
// both the log and the status.
std::string describe(const std::exception& error)
{
    if (const auto* routing = dynamic_cast<const RoutingError*>(&error))
        return routing->message();
    return error.what();
}

} // namespace

std::shared_ptr<ApplicationRoutingWorker> ApplicationRoutingWorker::create(std::weak_ptr<Executor> queue,
                                                                           std::weak_ptr<Executor> background,
                                                                           RouteFactory makeRoute,
                                                                           std::function<Clock::time_point()> now)
{
    // The constructor is private, so make_shared can't reach it. A shared_ptr must own the worker,
    // or weak_from_this() in construct() would yield an empty pointer.
    return std::shared_ptr<ApplicationRoutingWorker>(
        new ApplicationRoutingWorker(std::move(queue), std::move(background), std::move(makeRoute), std::move(now)));
}

ApplicationRoutingWorker::ApplicationRoutingWorker(std::weak_ptr<Executor> queue, std::weak_ptr<Executor> background,
                                                   RouteFactory makeRoute, std::function<Clock::time_point()> now)
    : queue_(std::move(queue))
    , background_(std::move(background))
    , makeRoute_(std::move(makeRoute))
    , now_(std::move(now))
{
}

// Safe to repeat with the same requests: unchanged ones only get their status read or their health
// checked. A key still in starting_ is left there when its request goes, and its result is
// discarded on arrival.
std::map<std::string, std::string> ApplicationRoutingWorker::reconcile(const std::vector<RoutingRequest>& requests)
{
    std::set<std::string> wanted;
    for (const auto& request : requests)
        wanted.insert(request.app.applicationID);
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        release(it->first);
        lastProgress_.erase(it->first);
        failures_.erase(it->first);
        it = requests_.erase(it);
    }

    std::map<std::string, std::string> statuses;
    for (const auto& request : requests) {
        const auto& key = request.app.applicationID;
        const auto stored = requests_.find(key);
        if (stored == requests_.end() || !(stored->second == request)) {
            // A route that takes the new request over keeps running. Otherwise it is released
            // along with its old failure, so a changed request gets a fresh attempt even if the
            // last one failed.
            if (!updateInPlace(key, request)) {
                release(key);
                lastProgress_.erase(key);
                failures_.erase(key);
            }
            requests_.insert_or_assign(key, request);
        }
        // A failure sticks: the same request isn't built again until retryFailed() clears it or
        // the request changes.
        if (const auto failure = failures_.find(key); failure != failures_.end()) {
            statuses[key] = failure->second;
            continue;
        }
        if (routes_.contains(key)) {
            statuses[key] = checkHealth(key, request);
            continue;
        }
        // One build per application at a time. If the request changed meanwhile, the running build
        // is left to finish and finishConstruction() decides whether its route still fits.
        if (!starting_.contains(key))
            construct(key, request);
        statuses[key] = routingStartingStatus;
    }
    return statuses;
}

bool ApplicationRoutingWorker::needsChecks() const
{
    return !starting_.empty() || std::any_of(routes_.begin(), routes_.end(), [](const auto& route) {
        return !route.second->reportsChanges();
    });
}

void ApplicationRoutingWorker::stop()
{
    // Makes builds in flight outdated, so finishConstruction() stops their routes instead of
    // installing them. Their keys stay in starting_ until then.
    ++generation_;
    for (auto& [key, route] : routes_)
        route->stop();
    routes_.clear();
    requests_.clear();
    failures_.clear();
    lastProgress_.clear();
}

// False means the caller has to release and rebuild, whether there is no route, the route
// declined, or its update threw.
bool ApplicationRoutingWorker::updateInPlace(const std::string& key, const RoutingRequest& request)
{
    const auto found = routes_.find(key);
    if (found == routes_.end())
        return false;
    try {
        return found->second->update(request);
    } catch (const std::exception& error) {
        diagnostics::report(diagnostics::Category::routing, "Couldn't change route ", key, ": ", describe(error));
        return false;
    }
}

void ApplicationRoutingWorker::retryFailed()
{
    for (const auto& [key, failure] : failures_)
        requests_.erase(key);
    failures_.clear();
}

// Stops and removes only the route. Callers clear the request, the failure and the last progress
// themselves, because each case keeps different ones.
void ApplicationRoutingWorker::release(const std::string& key)
{
    const auto found = routes_.find(key);
    if (found == routes_.end())
        return;
    found->second->stop();
    routes_.erase(found);
}

// Needs a live route for the key, since at() throws without one. The local shared_ptr keeps the
// route alive while a failed check releases it.
std::string ApplicationRoutingWorker::checkHealth(const std::string& key, const RoutingRequest& request)
{
    const auto route = routes_.at(key);
    try {
        std::uint64_t progress = 0;
        if (const auto statistics = route->statistics()) {
            if (statistics->rejected != 0)
                throw RoutingError(routingFormatChangedMessage);
            progress = statistics->progress;
        }
        route->forwardIfReady();
        const auto now = now_();
        const auto last = lastProgress_.find(key);
        // The time moves only when the counter does, so it tells since when the counter has stood
        // still.
        if (last == lastProgress_.end() || last->second.first != progress)
            lastProgress_.insert_or_assign(key, std::pair{progress, now});
        // Covers a route that never got going: a counter still at 0 after 5.1 seconds fails, while
        // one at 0 after 4 seconds is given more time.
        if (progress == 0 && now - route->startedAt() > seconds(5.0))
            throw RoutingError(routingNoCallbacksMessage);
        // With the counter at 480 since second 10, a check at 12.9 passes and one at 13.1 fails. A
        // route that isn't forwarding may stand still, as nothing has to play.
        if (route->isForwarding() && now - lastProgress_.at(key).second > seconds(3.0))
            throw RoutingError(routingStalledMessage);
        return route->isForwarding() ? routingForwardingStatusPrefix + request.target.name : routingListeningStatus;
    } catch (const std::exception& error) {
        // The route goes before the failure is recorded, so a key with a failure has no route
        // left.
        release(key);
        lastProgress_.erase(key);
        const auto message = describe(error);
        diagnostics::report(diagnostics::Category::routing, "Route ", key, " stopped: ", message);
        failures_.insert_or_assign(key, message);
        return message;
    }
}

void ApplicationRoutingWorker::construct(const std::string& key, const RoutingRequest& request)
{
    starting_.insert(key);
    const auto generation = generation_;
    auto background = background_.lock();
    if (!background) {
        // Without this the key would count as starting for good, and no later reconcile would try
        // again.
        starting_.erase(key);
        return;
    }
    // Captures copies and a weak pointer, so the task touches no member from the background thread
    // and doesn't keep the worker alive.
    background->post([weakSelf = weak_from_this(), queue = queue_, makeRoute = makeRoute_, key, generation, request] {
        std::shared_ptr<ApplicationRoute> route;
        std::optional<std::string> failure;
        try {
            route = makeRoute(request);
        } catch (const std::exception& error) {
            failure = describe(error);
            diagnostics::report(diagnostics::Category::routing, "Couldn't start route ", key, ": ", *failure);
        }
        auto routingQueue = queue.lock();
        if (!routingQueue) {
            if (route)
                route->stop(); // nobody is left to hand it to
            return;
        }
        routingQueue->post([weakSelf, key, generation, request, route, failure]() mutable {
            if (auto self = weakSelf.lock())
                self->finishConstruction(key, generation, request, std::move(route), std::move(failure));
            else if (route)
                route->stop();
        });
    });
}

// Back on the routing queue, installs the route if it still serves the stored request. In the
// other cases the route is stopped here, since nobody else holds it.
void ApplicationRoutingWorker::finishConstruction(const std::string& key, std::int64_t generation,
                                                  const RoutingRequest& request,
                                                  std::shared_ptr<ApplicationRoute> route,
                                                  std::optional<std::string> failure)
{
    // Comes before the early returns, so that a discarded build leaves the key free for the next
    // reconcile.
    starting_.erase(key);
    const auto stored = requests_.find(key);
    bool current = generation == generation_ && stored != requests_.end() && stored->second == request;
    // The request changed while the route was built (another stream of the application):
    // a route that can take it over keeps its streams where they are.
    if (!current && route && !failure && generation == generation_ && stored != requests_.end()) {
        try {
            current = route->update(stored->second);
        } catch (const std::exception&) {
            current = false;
        }
    }
    // An outdated failure is dropped as well: it speaks of a request that is no longer wanted and
    // must not block the new one.
    if (!current) {
        if (route)
            route->stop();
        return;
    }
    if (failure) {
        failures_.insert_or_assign(key, *failure);
        return;
    }
    routes_.insert_or_assign(key, std::move(route));
    // Starts the stall clock at installation, so checkHealth() finds an entry whose counter is 0.
    lastProgress_.insert_or_assign(key, std::pair{std::uint64_t{0}, now_()});
}

} // namespace quillmere
