/*
 * Ties a route's life to one wish held by the placer: the constructor registers it, update()
 * replaces it under the same id, and stop() withdraws it. Checks of the target read the server
 * view under the connection lock, which is released before the placer is called. Forwarding and
 * the progress count move only when forwardIfReady() and statistics() are called.
 */
#include "audio/ApplicationAudioRoute.h"

#include "audio/RouteFailures.h"
#include "audio/ServerView.h"

#include <pulse/def.h>
#include <pulse/error.h>

namespace quillmere {

ApplicationAudioRoute::ApplicationAudioRoute(std::shared_ptr<StreamPlacer> placer, std::shared_ptr<ServerView> view,
                                             const RoutingRequest& request, MainQueue::Clock::time_point startedAt)
    : view_(std::move(view))
    , placer_(std::move(placer))
    , startedAt_(startedAt)
{
    using namespace routeFailures;
    {
        PulseConnection::Lock lock(view_->connection());
        const auto& state = view_->current();
        if (!state.ready)
            throw serverFailure(readAudioState, state.lastError != 0 ? state.lastError : PA_ERR_CONNECTIONREFUSED);
        const auto* target = state.sinkNamed(request.target.uid);
        if (!target)
            throw serverFailure(readAudioState, PA_ERR_NOENTITY);
        if (target->channels < 2)
            throw RoutingError(stereoRequired);
    }
    // Comes last, so a failed check leaves nothing registered; the destructor does not run for an
    // object whose constructor threw.
    id_ = placer_->addRoute(wish(request));
}

ApplicationAudioRoute::~ApplicationAudioRoute()
{
    stop();
}

StreamPlacer::RouteWish ApplicationAudioRoute::wish(const RoutingRequest& request) const
{
    StreamPlacer::RouteWish wish;
    wish.sink = request.target.uid;
    wish.streams.insert(request.streams.begin(), request.streams.end());
    // A new stream of the same processes is placed the moment the server announces it.
    PulseConnection::Lock lock(view_->connection());
    const auto& state = view_->current();
    // A stream the view no longer knows adds no process, but its index stays in the wish.
    for (const auto index : request.streams)
        if (const auto* stream = state.stream(index))
            if (const auto processID = state.processIDOf(*stream); processID > 0)
                wish.processIDs.insert(processID);
    return wish;
}

bool ApplicationAudioRoute::update(const RoutingRequest& request)
{
    if (stopped_)
        return false;
    {
        PulseConnection::Lock lock(view_->connection());
        const auto* target = view_->current().sinkNamed(request.target.uid);
        // Refusing here leaves the current wish untouched.
        if (!target || target->channels < 2)
            return false; // built anew, which tells why
    }
    placer_->updateRoute(id_, wish(request));
    return true;
}

std::optional<RouteStatistics> ApplicationAudioRoute::statistics()
{
    if (!stopped_ && placer_->progress(id_).sinkPresent)
        ++progress_;
    return RouteStatistics{progress_, 0};
}

void ApplicationAudioRoute::forwardIfReady()
{
    if (stopped_)
        return;
    const auto progress = placer_->progress(id_);
    // A failure wins over streams already placed. Once set, forwarding is not taken back.
    if (progress.failure)
        throw RoutingError(*progress.failure);
    if (progress.placed > 0)
        isForwarding_ = true;
}

void ApplicationAudioRoute::stop()
{
    if (stopped_)
        return;
    // Makes a second call, such as the destructor's after an explicit stop, do nothing.
    stopped_ = true;
    placer_->removeRoute(id_);
}

} // namespace quillmere
