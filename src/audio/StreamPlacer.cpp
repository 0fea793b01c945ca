#include "audio/StreamPlacer.h"

#include "audio/RouteFailures.h"
#include "core/Diagnostics.h"

#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace quillmere {

namespace {

// A move the server took but never carried out (PipeWire can lose one) is asked for again after this.
constexpr auto moveGrace = std::chrono::milliseconds(1000);
// How long a stream a killed run routed waits for a route of this run before it is given back.
constexpr auto claimGrace = std::chrono::milliseconds(2000);
// PipeWire's session manager links a stream anew when its targets are written,
// a moment after it arrived: a move until this long after the arrival or the
// write is the server's, not somebody's choice.
constexpr auto relinkGrace = std::chrono::milliseconds(1000);
// The longest the placer's end waits for the server to take the streams back.
constexpr auto releaseOnExit = std::chrono::milliseconds(2000);

} // namespace

StreamPlacement StreamPlacer::placementOn(const ServerState& state, std::uint32_t sink)
{
    const auto* current = state.sinkAt(sink);
    if (!current || current->name == state.server.defaultSink)
        return {};
    return {current->name};
}

const SinkFacts* StreamPlacer::resolve(const ServerState& state, const StreamPlacement& placement)
{
    if (placement.sink)
        if (const auto* own = state.sinkNamed(*placement.sink))
            return own;
    return state.defaultSink();
}

StreamPlacer::StreamPlacer(ServerView& view, Options options)
    : view_(view)
    , options_(std::move(options))
    , journal_(options_.journalFile)
{
    targets_ = std::make_unique<PipeWireTargets>(view_, options_.helperEnvironment, options_.progressed);
    listener_ =
        view_.addListener([this](const ServerState& state, const ServerChange& change) { changed(state, change); });
    PulseConnection::Lock lock(view_.connection());
    if (view_.current().ready)
        changed(view_.current(), {ServerChange::Kind::ready});
}

StreamPlacer::~StreamPlacer()
{
    {
        PulseConnection::Lock lock(view_.connection());
        routes_.clear();
        place();
    }
    // The server's answers keep the releases going meanwhile: only then do callbacks stop.
    waitForReleases(releaseOnExit);
    view_.removeListener(listener_);
    {
        PulseConnection::Lock lock(view_.connection());
        alive_.reset();
        parking_.close();
    }
    targets_.reset();
}

std::uint64_t StreamPlacer::addRoute(RouteWish wish)
{
    PulseConnection::Lock lock(view_.connection());
    const auto id = ++lastRoute_;
    routes_[id].wish = std::move(wish);
    place();
    return id;
}

void StreamPlacer::updateRoute(std::uint64_t route, RouteWish wish)
{
    PulseConnection::Lock lock(view_.connection());
    const auto found = routes_.find(route);
    if (found == routes_.end())
        return;
    if (found->second.wish.sink != wish.sink) {
        found->second.refused.clear();
        found->second.failure.reset();
    }
    found->second.wish = std::move(wish);
    place();
}

void StreamPlacer::removeRoute(std::uint64_t route)
{
    PulseConnection::Lock lock(view_.connection());
    if (routes_.erase(route) > 0)
        place();
}

StreamPlacer::RouteProgress StreamPlacer::progress(std::uint64_t route)
{
    PulseConnection::Lock lock(view_.connection());
    place();
    RouteProgress progress;
    const auto found = routes_.find(route);
    if (found == routes_.end())
        return progress;
    const auto& state = view_.current();
    const auto* sink = state.sinkPlaying(found->second.wish.sink);
    progress.sinkPresent = sink != nullptr;
    progress.failure = found->second.failure;
    for (const auto& [index, owner] : wantedStreams()) {
        if (owner != route)
            continue;
        ++progress.wanted;
        // Placed once it plays there and the session manager was told what to remember.
        if (const auto* stream = state.stream(index);
            stream && sink && stream->sink == sink->index && !targets_->pending(index))
            ++progress.placed;
    }
    return progress;
}

void StreamPlacer::retryRefused()
{
    PulseConnection::Lock lock(view_.connection());
    for (auto& [id, route] : routes_) {
        route.refused.clear();
        route.failure.reset();
    }
    place();
}

void StreamPlacer::releaseEverything(PulseConnection::Duration timeout)
{
    {
        PulseConnection::Lock lock(view_.connection());
        routes_.clear();
        place();
    }
    waitForReleases(timeout);
}

std::map<std::uint32_t, StreamPlacement> StreamPlacer::ownPlacements()
{
    PulseConnection::Lock lock(view_.connection());
    std::map<std::uint32_t, StreamPlacement> placements;
    for (const auto& [index, record] : records_)
        if (record.route != 0)
            placements.emplace(index, record.own);
    return placements;
}

std::set<std::uint32_t> StreamPlacer::userPlacedStreams()
{
    PulseConnection::Lock lock(view_.connection());
    return userPlaced_;
}

std::size_t StreamPlacer::unfinishedReleases()
{
    PulseConnection::Lock lock(view_.connection());
    std::size_t count = 0;
    for (const auto& [index, record] : records_)
        if (record.route == 0)
            ++count;
    return count;
}

bool StreamPlacer::waitForReleases(PulseConnection::Duration timeout)
{
    const auto finished = [&] {
        for (const auto& [index, record] : records_)
            if (record.route == 0)
                return false;
        return true;
    };
    bool done = false;
    {
        PulseConnection::Lock lock(view_.connection());
        done = view_.connection().waitUntil(finished, timeout);
    }
    // What PipeWire's session manager is told comes after the moves.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    return targets_->waitUntilWritten(deadline) && done;
}

void StreamPlacer::changed(const ServerState& state, const ServerChange& change)
{
    using Kind = ServerChange::Kind;
    switch (change.kind) {
    case Kind::ready:
        if (cookie_ != state.server.cookie) {
            // Another server run: its streams are new, whatever their indices.
            records_.clear();
            userPlaced_.clear();
            parking_.forget();
            cookie_ = state.server.cookie;
            recover();
        }
        parking_.connected(state);
        for (auto& [index, record] : records_)
            record.moving.reset(); // asked on the lost connection
        for (const auto& group : guards_.groups())
            correctGroup(group);
        break;
    case Kind::lost:
        parking_.connectionLost();
        break;
    case Kind::stream:
        if (change.removed) {
            userPlaced_.erase(change.index);
            targets_->forget(change.index);
            if (records_.erase(change.index) > 0)
                saveJournal();
        }
        break;
    case Kind::restoreEntry:
        correctGroup(change.name);
        break;
    case Kind::restoreEntryWritten:
        // This program chose what the entry names (system sounds): that is its value from now on.
        if (const auto entry = state.restoreEntries.find(change.name); entry != state.restoreEntries.end())
            guards_.chosen(change.name, entry->second.device);
        return;
    case Kind::source:
        return; // recording places nothing
    default:
        break;
    }
    place();
    view_.connection().signal();
}

std::map<std::uint32_t, std::uint64_t> StreamPlacer::wantedStreams() const
{
    // The newest route that wants a stream has it.
    const auto& state = view_.current();
    std::map<std::uint32_t, std::uint64_t> wanted;
    for (const auto& [id, route] : routes_) {
        for (const auto& [index, stream] : state.streams) {
            if (route.refused.contains(index) || userPlaced_.contains(index))
                continue;
            const auto processID = state.processIDOf(stream);
            if (route.wish.streams.contains(index) || (processID > 0 && route.wish.processIDs.contains(processID)))
                wanted[index] = id;
        }
    }
    return wanted;
}

StreamPlacer::RouteSinks StreamPlacer::routeSinks(const ServerState& state) const
{
    RouteSinks sinks;
    for (const auto& [id, route] : routes_)
        sinks.emplace(id, state.sinkPlaying(route.wish.sink));
    return sinks;
}

void StreamPlacer::place()
{
    const auto& state = view_.current();
    if (!state.ready)
        return;

    const auto sinks = routeSinks(state);
    auto wanted = wantedStreams();
    recordBeforeMoving(wanted, sinks);

    bool journalChanged = false;
    for (const auto& [index, stream] : state.streams) {
        if (userPlaced_.contains(index))
            continue;
        auto record = records_.find(index);
        const auto want = wanted.find(index);
        if (want != wanted.end()) {
            const auto* sink = sinks.at(want->second);
            if (sink && record == records_.end())
                continue; // plays there on its own
            if (sink) {
                record->second.route = want->second;
                placeRouted(stream, record->second, *sink);
                if (!records_.contains(index))
                    journalChanged = true;
                continue;
            }
            if (record != records_.end()) {
                // Its sink is away: its own placement meanwhile. What the server did with the
                // stream then is no user's choice: once the sink is back it goes there again.
                record->second.route = want->second;
                record->second.arrived = false;
            }
        } else if (record != records_.end()) {
            if (record->second.route != 0)
                journalChanged = true;
            record->second.route = 0;
        }
        if (record != records_.end()) {
            placeReleased(stream, record->second);
            if (!records_.contains(index))
                journalChanged = true;
        }
    }
    // Streams that ended need nothing more.
    for (auto it = records_.begin(); it != records_.end();) {
        if (state.streams.contains(it->first)) {
            ++it;
            continue;
        }
        it = records_.erase(it);
        journalChanged = true;
    }

    bool parking = false;
    for (const auto& [index, record] : records_)
        parking = parking || record.phase == Phase::parked;
    parking_.want(parking);
    forgetGuards();
    if (journalChanged)
        saveJournal();
}

// A stream's first move waits for its record in the journal: without one a
// killed run could never give it back. One that can't be recorded stays where
// it plays, out of its route until a retry, and the route says why.
void StreamPlacer::recordBeforeMoving(std::map<std::uint32_t, std::uint64_t>& wanted, const RouteSinks& sinks)
{
    const auto& state = view_.current();
    std::vector<std::uint32_t> fresh;
    for (const auto& [index, route] : wanted) {
        const auto* stream = state.stream(index);
        const auto* sink = sinks.at(route);
        if (!stream || !sink || records_.contains(index) || userPlaced_.contains(index) || stream->sink == sink->index)
            continue;
        Record record;
        record.own = placementOn(state, stream->sink);
        record.target = sink->name;
        record.restoreGroup = state.server.isPipeWire() ? std::string() : stream->restoreGroup;
        record.processID = stream->processID;
        record.serial = stream->serial;
        records_.emplace(index, std::move(record));
        fresh.push_back(index);
    }
    if (fresh.empty() || saveJournal())
        return;
    for (const auto index : fresh) {
        auto& route = routes_.at(wanted.at(index));
        route.refused.insert(index);
        route.failure = routeFailures::unrecorded;
        records_.erase(index);
        wanted.erase(index);
    }
    diagnostics::report(diagnostics::Category::routing, "Couldn't write the routing journal: streams not moved");
}

bool StreamPlacer::moveSettled(Record& record) const
{
    if (!record.moving)
        return true;
    if (std::chrono::steady_clock::now() - record.movedAt > moveGrace) {
        record.moving.reset(); // taken but never carried out: asked for again
        return true;
    }
    return false;
}

void StreamPlacer::placeRouted(const StreamRecord& stream, Record& record, const SinkFacts& sink)
{
    if (record.target != sink.name) {
        record.target = sink.name;
        record.arrived = false;
        record.remembered = false;
    }
    record.phase = Phase::routed;
    record.claimableUntil.reset();
    if (stream.sink == sink.index) {
        record.moving.reset();
        if (!record.arrived)
            record.arrivedAt = std::chrono::steady_clock::now();
        record.arrived = true;
        if (view_.current().server.isPipeWire() && !record.remembered && stream.nodeID) {
            // WirePlumber remembers for the stream's group whatever "target.node" was last set
            // to; with "target.object" holding the route's sink, "target.node" keeps what the
            // group had before: the stream's own sink, or nothing when it followed the default.
            record.remembered = true;
            const auto* own = record.own.sink ? view_.current().sinkNamed(*record.own.sink) : nullptr;
            const auto ownNode = own ? view_.current().nodeIDOf(*own) : std::nullopt;
            if (ownNode)
                targets_->set(stream.index, *stream.nodeID, "target.node", *ownNode);
            else
                targets_->remove(stream.index, *stream.nodeID, "target.node");
        }
        return;
    }
    if (!moveSettled(record))
        return;
    const auto lastSettled = std::max(record.arrivedAt, targets_->writtenAt(stream.index).value_or(record.arrivedAt));
    if (record.arrived && !targets_->pending(stream.index)
        && std::chrono::steady_clock::now() - lastSettled >= relinkGrace) {
        // Somebody else put it elsewhere while it was routed: it stays where it was put.
        userPlaced_.insert(stream.index);
        records_.erase(stream.index);
        return;
    }
    record.arrived = false;
    guard(record.restoreGroup, sink.name);
    move(stream.index, record, sink);
}

void StreamPlacer::placeReleased(const StreamRecord& stream, Record& record)
{
    const auto& state = view_.current();
    const auto* destination = resolve(state, record.own);
    if (!destination) {
        records_.erase(stream.index); // no output at all: nowhere to go back to
        return;
    }
    if (record.moving) {
        if (stream.sink == *record.moving)
            record.moving.reset();
        else if (!moveSettled(record))
            return;
    }
    if (record.claimableUntil) {
        if (std::chrono::steady_clock::now() < *record.claimableUntil)
            return;
        record.claimableUntil.reset();
    }
    if (record.route != 0) {
        // The route's sink is away: the stream plays on its own placement until it is back.
        if (stream.sink != destination->index && state.sinkAt(stream.sink) == nullptr)
            move(stream.index, record, *destination);
        return;
    }
    const bool pipeWire = state.server.isPipeWire();
    const auto* parking = parking_.find(state);
    switch (record.phase) {
    case Phase::routed:
        if (stream.sink != destination->index) {
            record.phase = Phase::returning;
            guard(record.restoreGroup,
                  destination == state.defaultSink() ? std::nullopt : std::optional(destination->name));
            move(stream.index, record, *destination);
        } else if (pipeWire) {
            record.phase = Phase::returning; // the stream's own target is cleared below
            placeReleased(stream, record);
        } else {
            // Where it belongs, but its own choice still names the route's sink (the route's
            // sink became the default, or went away): a stop on the parking sink clears it.
            record.phase = Phase::parked;
            parking_.want(true);
            placeReleased(stream, record);
        }
        return;
    case Phase::parked:
        if (!parking)
            return; // loading
        if (stream.sink != parking->index) {
            guard(record.restoreGroup, parking_.name());
            move(stream.index, record, *parking);
            return;
        }
        record.phase = Phase::returning;
        guard(record.restoreGroup,
              destination == state.defaultSink() ? std::nullopt : std::optional(destination->name));
        move(stream.index, record, *destination);
        return;
    case Phase::returning:
        if (stream.sink != destination->index) {
            move(stream.index, record, *destination);
            return;
        }
        if (pipeWire && stream.nodeID && !record.own.sink) {
            // Following the default again: nothing may name a sink for it.
            targets_->remove(stream.index, *stream.nodeID, "target.object");
            targets_->remove(stream.index, *stream.nodeID, "target.node");
        }
        records_.erase(stream.index);
        return;
    }
}

void StreamPlacer::move(std::uint32_t stream, Record& record, const SinkFacts& sink)
{
    record.moving = sink.index;
    // A move the server never answers, or answers but never carries out, is asked for again.
    record.movedAt = std::chrono::steady_clock::now();
    view_.connection().runAfter(2 * moveGrace + std::chrono::milliseconds(50), [this, weak = std::weak_ptr(alive_)] {
        if (weak.lock())
            place();
    });
    const auto epoch = view_.current().epoch;
    view_.moveStream(stream, sink.index,
                     [this, weak = std::weak_ptr(alive_), stream, sink = sink.index, epoch](int error) {
                         if (!weak.lock())
                             return; // the placer is gone
                         const auto found = records_.find(stream);
                         if (found == records_.end() || view_.current().epoch != epoch)
                             return;
                         auto& record = found->second;
                         if (error == 0) {
                             record.movedAt = std::chrono::steady_clock::now();
                             // It arrives with the server's report; one that never does is asked for again.
                             view_.connection().runAfter(moveGrace + std::chrono::milliseconds(50), [this, weak] {
                                 if (weak.lock())
                                     place();
                             });
                             return;
                         }
                         record.moving.reset();
                         diagnostics::report(diagnostics::Category::routing, "Couldn't move stream ", stream,
                                             " to sink ", sink, ": ", pa_strerror(error));
                         if (routeFailures::isRefusedMove(error) && record.route != 0) {
                             if (const auto route = routes_.find(record.route); route != routes_.end()) {
                                 route->second.refused.insert(stream);
                                 route->second.failure = routeFailures::mayNotMove;
                                 // The server reports no change for a refusal: the route's owner is told.
                                 if (options_.progressed)
                                     options_.progressed();
                             }
                             if (!record.arrived)
                                 records_.erase(found); // never moved: nothing to give back
                         } else if (routeFailures::isRefusedMove(error)) {
                             records_.erase(found); // it can't be moved at all
                         }
                         // Without a connection nothing can be asked now: the next connection places it.
                         if (error != PA_ERR_CONNECTIONTERMINATED && view_.connection().currentReadyContext())
                             place();
                         view_.connection().signal();
                     });
}

void StreamPlacer::guard(const std::string& group, const std::optional<std::string>& ours)
{
    const auto& state = view_.current();
    std::optional<std::string> current;
    if (const auto entry = state.restoreEntries.find(group); entry != state.restoreEntries.end())
        current = entry->second.device;
    guards_.guard(group, current, ours);
}

void StreamPlacer::correctGroup(const std::string& group)
{
    const auto& state = view_.current();
    const auto entry = state.restoreEntries.find(group);
    if (entry == state.restoreEntries.end())
        return;
    const auto value = guards_.correction(group, entry->second.device);
    if (!value)
        return;
    const auto copy = entry->second;
    view_.writeRestoreEntry(copy, *value, false, [group](int error) {
        if (error != 0)
            diagnostics::report(diagnostics::Category::routing, "Couldn't restore the remembered output of ", group,
                                ": ", pa_strerror(error));
    });
}

void StreamPlacer::forgetGuards()
{
    std::set<std::string> inUse;
    for (const auto& [index, record] : records_)
        inUse.insert(record.restoreGroup);
    const auto next = guards_.forgetUnused(inUse, std::chrono::steady_clock::now());
    if (!next || sweepScheduled_)
        return;
    sweepScheduled_ = true;
    view_.connection().runAfter(RestoreGuards::grace, [weak = std::weak_ptr(alive_), this] {
        if (!weak.lock())
            return;
        sweepScheduled_ = false;
        place();
    });
}

void StreamPlacer::recover()
{
    const auto& state = view_.current();
    for (const auto& saved : journal_.read(state.server.cookie)) {
        // Also for a stream that ended since: its group may still name the route's sink.
        if (!state.server.isPipeWire() && !saved.restoreGroup.empty()) {
            guards_.adopt(saved.restoreGroup, saved.original, saved.target);
            correctGroup(saved.restoreGroup);
        }
        const auto* stream = state.stream(saved.index);
        // Indices are reused: the same stream also has the same process (and serial, on PipeWire).
        if (!stream || stream->processID != saved.processID || stream->serial != saved.serial
            || records_.contains(saved.index))
            continue;
        // Only a stream the route put there: one somebody moved elsewhere stays where it was put.
        const auto* target = state.sinkNamed(saved.target);
        if (target && stream->sink != target->index)
            continue;
        Record record;
        record.own.sink = saved.ownSink;
        record.target = saved.target;
        record.restoreGroup = state.server.isPipeWire() ? std::string() : saved.restoreGroup;
        record.processID = saved.processID;
        record.serial = saved.serial;
        record.arrived = true;
        record.claimableUntil = std::chrono::steady_clock::now() + claimGrace;
        records_.emplace(saved.index, std::move(record));
    }
    if (!records_.empty())
        view_.connection().runAfter(claimGrace + std::chrono::milliseconds(10), [weak = std::weak_ptr(alive_), this] {
            if (weak.lock())
                place();
        });
    saveJournal();
}

bool StreamPlacer::saveJournal()
{
    if (!cookie_)
        return true; // not read yet on this server run: what the file holds is still to be taken over
    std::vector<JournalStream> streams;
    for (const auto& [index, record] : records_) {
        JournalStream saved;
        saved.index = index;
        saved.processID = record.processID;
        saved.serial = record.serial;
        saved.target = record.target;
        saved.ownSink = record.own.sink;
        saved.restoreGroup = record.restoreGroup;
        saved.original = guards_.original(record.restoreGroup);
        streams.push_back(std::move(saved));
    }
    return journal_.write(*cookie_, streams);
}

} // namespace quillmere
