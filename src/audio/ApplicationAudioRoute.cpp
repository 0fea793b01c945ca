#include "audio/ApplicationAudioRoute.h"

#include "audio/PulseRoutingSession.h"
#include "core/PlatformTexts.h"
#include "core/RoutingError.h"

#include <pulse/def.h>

#include <algorithm>

namespace quillmere {

namespace {

// Failing server calls read as the routing texts do: the operation, the server's name, the code.
RoutingError serverError(const char* operation, const PulseError& error)
{
    return RoutingError(std::string(operation) + std::string(platformTexts::statusAfterOperation)
                        + std::to_string(error.code()) + ".");
}

} // namespace

ApplicationAudioRoute::ApplicationAudioRoute(std::shared_ptr<PulseRoutingSession> session,
                                             const RoutingRequest& request, MainQueue::Clock::time_point startedAt)
    : session_(std::move(session)), target_(request.target.id), targetName_(request.target.uid), startedAt_(startedAt)
{
    std::vector<RoutingStreamState> toMove;
    std::vector<RoutingSinkState> sinks;
    try {
        sinks = session_->sinks();
        const auto target = std::find_if(sinks.begin(), sinks.end(), [&](const RoutingSinkState& sink) {
            return sink.index == target_ && sink.name == targetName_;
        });
        if (target == sinks.end())
            throw PulseError(PA_ERR_NOENTITY);
        if (target->channels < 2)
            throw RoutingError("A stereo output is required.");
        targetSampleRate_ = target->rate;
    } catch (const PulseError& error) {
        throw serverError("Read audio state", error);
    }
    try {
        for (const auto& stream : session_->streams()) {
            if (!std::binary_search(request.processes.begin(), request.processes.end(), stream.index))
                continue;
            if (stream.sink != target_) {
                toMove.push_back(stream);
            } else if (const auto destination = session_->adoptStaleTarget(stream.index, targetName_)) {
                // Sent back here by the server after an earlier route: it goes back where that one would have sent it.
                RoutedStream routed{stream.index, 0, *destination, stream.restoreGroup, stream.nodeID};
                for (const auto& sink : sinks)
                    if (sink.name == *destination)
                        routed.origin = sink.index;
                streams_.push_back(routed);
                session_->noteRouted(stream.index, {routed.origin, target_});
            }
        }
    } catch (const PulseError& error) {
        throw serverError("Read audio list", error);
    }

    std::set<std::string> groups;
    for (const auto& stream : toMove)
        if (!stream.restoreGroup.empty())
            groups.insert(stream.restoreGroup);
    try {
        session_->guardRememberedTargets(groups, targetName_);
        guardedGroups_ = groups;
        std::vector<RoutingStreamState> moved;
        for (const auto& stream : toMove) {
            RoutedStream routed{stream.index, stream.sink, {}, stream.restoreGroup, stream.nodeID};
            for (const auto& sink : sinks)
                if (sink.index == stream.sink)
                    routed.originName = sink.name;
            try {
                session_->move(stream.index, target_);
            } catch (const PulseError& error) {
                if (error.code() == PA_ERR_NOENTITY)
                    continue; // the stream ended meanwhile
                // The server answers a refused move with "invalid" (or, on some servers, "not supported").
                if (error.code() == PA_ERR_INVALID || error.code() == PA_ERR_NOTSUPPORTED || error.code() == PA_ERR_ACCESS
                    || error.code() == PA_ERR_BADSTATE)
                    throw RoutingError("This application doesn't let its sound be moved to another output.");
                throw serverError("Move application audio", error);
            }
            streams_.push_back(routed);
            moved.push_back(stream);
        }
        // PipeWire applies a move a moment later, and can lose it: see that it happened.
        for (const auto& stream : streams_) {
            if (!session_->waitUntilPlaying(stream.index, target_))
                throw RoutingError("The sound server didn't move this application's audio.");
            session_->noteRouted(stream.index, {stream.origin, target_});
        }
        session_->restoreRememberedTargets(moved, false);
    } catch (...) {
        stop();
        throw;
    }
    isForwarding_ = true;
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
        const auto target = session_->sink(target_);
        if (!target || target->name != targetName_)
            return RouteStatistics{progress_, 0}; // the output went: no progress
        const auto current = session_->streams();
        std::erase_if(streams_, [&](const RoutedStream& routed) {
            const auto found = std::find_if(current.begin(), current.end(),
                                            [&](const RoutingStreamState& state) { return state.index == routed.index; });
            if (found == current.end()) {
                session_->forgetRouted(routed.index);
                return true;
            }
            if (found->sink != target_) {
                session_->forgetRouted(routed.index);
                session_->noteUserPlaced(routed.index);
                return true;
            }
            return false;
        });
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
    try {
        const auto sinks = session_->sinks();
        const auto current = session_->streams();
        const auto defaultName = session_->defaultSinkName();
        std::optional<std::uint32_t> defaultSink;
        for (const auto& sink : sinks)
            if (sink.name == defaultName)
                defaultSink = sink.index;
        const bool targetPresent = std::any_of(sinks.begin(), sinks.end(), [&](const RoutingSinkState& sink) {
            return sink.index == target_ && sink.name == targetName_;
        });
        const bool pipeWire = session_->isPipeWire();
        std::vector<RoutingStreamState> toDefault;
        std::vector<RoutingStreamState> toOrigin;
        for (const auto& routed : streams_) {
            const auto found = std::find_if(current.begin(), current.end(),
                                            [&](const RoutingStreamState& state) { return state.index == routed.index; });
            session_->forgetRouted(routed.index);
            if (found == current.end())
                continue; // ended
            if (found->sink != target_ && targetPresent)
                continue; // placed elsewhere by somebody else
            const bool originPresent = std::any_of(sinks.begin(), sinks.end(), [&](const RoutingSinkState& sink) {
                return sink.index == routed.origin && sink.name == routed.originName;
            });
            const auto destination = originPresent ? std::optional(routed.origin) : defaultSink;
            if (!destination)
                continue;
            if (found->sink == *destination) {
                // The server rescued it here when the target went; it still means to send it back there.
                if (!pipeWire)
                    session_->noteStaleTarget(routed.index, targetName_, originPresent ? routed.originName : "@DEFAULT_SINK@");
                (destination == defaultSink ? toDefault : toOrigin).push_back(*found);
                continue;
            }
            try {
                session_->move(routed.index, *destination);
            } catch (const PulseError&) {
                continue; // ended meanwhile
            }
            (destination == defaultSink ? toDefault : toOrigin).push_back(*found);
        }
        session_->restoreRememberedTargets(toOrigin, false);
        session_->restoreRememberedTargets(toDefault, true);
    } catch (const PulseError&) {
        // The server is gone or hung: its streams went with it, or it moves them itself.
        for (const auto& routed : streams_)
            session_->forgetRouted(routed.index);
    }
    try {
        session_->releaseRememberedTargets(guardedGroups_, targetName_);
    } catch (const PulseError&) {
    }
    streams_.clear();
    guardedGroups_.clear();
}

} // namespace quillmere
