#include "audio/ApplicationAudioRoute.h"

#include "audio/PulseRoutingSession.h"
#include "audio/RouteFailures.h"
#include "core/Diagnostics.h"

#include <pulse/def.h>

#include <algorithm>

namespace quillmere {

ApplicationAudioRoute::ApplicationAudioRoute(std::shared_ptr<PulseRoutingSession> session,
                                             const RoutingRequest& request, MainQueue::Clock::time_point startedAt)
    : session_(std::move(session)), id_(session_->newRouteID()), target_(request.target.id),
      targetName_(request.target.uid), startedAt_(startedAt)
{
    try {
        build(request);
    } catch (...) {
        stop();
        throw;
    }
    isForwarding_ = true;
}

void ApplicationAudioRoute::build(const RoutingRequest& request)
{
    using namespace routeFailures;
    PulseRoutingSession::Snapshot snapshot;
    try {
        snapshot = session_->snapshot(true);
    } catch (const PulseError& error) {
        throw serverFailure(readAudioState, error.code());
    }
    epoch_ = snapshot.epoch;
    const auto* target = snapshot.sinkAt(target_);
    if (!target || target->name != targetName_)
        throw serverFailure(readAudioState, PA_ERR_NOENTITY);
    if (target->channels < 2)
        throw RoutingError(stereoRequired);
    targetSampleRate_ = target->rate;

    std::vector<PulseRoutingSession::Taking> streams;
    for (const auto& stream : snapshot.streams) {
        if (!std::binary_search(request.processes.begin(), request.processes.end(), stream.index))
            continue;
        streams.push_back({stream.index, snapshot.placementOn(stream.sink), stream.restoreGroup, stream.nodeID,
                           stream.sink == target_});
    }
    // While routes play on the target, refreshes see it at the rate this route was asked for.
    const auto heldRate = request.rates.empty() ? target->rate : static_cast<std::uint32_t>(request.rates.front());
    std::vector<PulseRoutingSession::Taking> toMove;
    try {
        toMove = session_->take(snapshot, id_, std::move(streams), *target, heldRate);
    } catch (const PulseError& error) {
        throw serverFailure(readAudioState, error.code());
    }

    try {
        std::vector<PulseRoutingSession::Taking> moved;
        for (const auto& taking : toMove) {
            try {
                session_->move(epoch_, taking.stream, target_);
            } catch (const PulseError& error) {
                diagnostics::report(diagnostics::Category::routing, "Couldn't move stream ", taking.stream, ": ",
                                    error);
                if (error.code() == PA_ERR_NOENTITY || isRefusedMove(error.code()))
                    session_->forget(epoch_, taking.stream); // ended meanwhile, or never moved
                if (error.code() == PA_ERR_NOENTITY)
                    continue;
                if (isRefusedMove(error.code()))
                    throw RoutingError(mayNotMove);
                throw;
            }
            moved.push_back(taking);
        }
        // PipeWire applies a move a moment later, and can lose it: see that it happened.
        for (const auto& taking : moved) {
            if (!session_->waitUntilPlaying(epoch_, taking.stream, target_))
                throw RoutingError(notMoved);
            session_->markHeld(epoch_, taking.stream);
        }
        if (snapshot.server.isPipeWire()) {
            for (const auto& taking : moved)
                session_->rememberForGroup(taking.nodeID, taking.placement, snapshot);
        } else {
            session_->correctRememberedTargets();
        }
    } catch (const PulseError& error) {
        throw serverFailure(moveApplicationAudio, error.code());
    }
}

ApplicationAudioRoute::~ApplicationAudioRoute()
{
    stop();
}

std::optional<RouteStatistics> ApplicationAudioRoute::statistics()
{
    if (stopped_)
        return RouteStatistics{progress_, 0};
    try {
        if (session_->sinkPresent(epoch_, target_, targetName_))
            ++progress_;
    } catch (const PulseError&) {
        // A server that doesn't answer makes no progress.
    }
    return RouteStatistics{progress_, 0};
}

void ApplicationAudioRoute::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    session_->release(epoch_, id_);
}

} // namespace quillmere
