/*
 * Moves streams to a route's sink and keeps a record of where each belongs, so that it can be
 * taken back. A caller reads a snapshot, takes streams, moves them, waits until they play there
 * and marks them held; release turns the records over to the StreamReleaser, which a retry thread
 * runs again while some are unfinished. The records live in scope_, which belongs to one
 * connection: its epoch changes with each connect or loss, and calls carrying an older epoch throw
 * or do nothing. releaseMutex_ is taken before the connection's lock.
 */
#include "audio/PulseRoutingSession.h"

#include "audio/StreamReleaser.h"

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>

#include <algorithm>

namespace quillmere {

namespace {

constexpr auto watchedEvents = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK);
// However often the server reports, an unfinished release is tried at most this often.
constexpr auto shortestRetryGap = std::chrono::milliseconds(50);

// libpulse returns null when a request could not be made, and its own unref does not accept null.
// Letting go of an operation does not cancel the request.
void unref(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

// The pointer refers into this snapshot's list and is valid only while that list stays unchanged.
// An index that is not in it, PA_INVALID_INDEX included, gives null.
const RoutingSinkState* PulseRoutingSession::Snapshot::sinkAt(std::uint32_t index) const
{
    const auto found = std::find_if(sinks.begin(), sinks.end(), [&](const RoutingSinkState& sink) { return sink.index == index; });
    return found == sinks.end() ? nullptr : &*found;
}

const RoutingSinkState* PulseRoutingSession::Snapshot::sinkNamed(const std::string& name) const
{
    // An empty name matches nothing, so a server state without a default sink does not resolve to
    // some unnamed sink.
    if (name.empty())
        return nullptr;
    const auto found = std::find_if(sinks.begin(), sinks.end(), [&](const RoutingSinkState& sink) { return sink.name == name; });
    return found == sinks.end() ? nullptr : &*found;
}

const RoutingStreamState* PulseRoutingSession::Snapshot::stream(std::uint32_t index) const
{
    const auto found = std::find_if(streams.begin(), streams.end(),
                                    [&](const RoutingStreamState& stream) { return stream.index == index; });
    return found == streams.end() ? nullptr : &*found;
}

// Finds where a stream with this placement belongs now: its own sink if that is present, otherwise
// the default. A stream whose own sink was unplugged therefore goes to the default, and nullopt is
// left for when neither is in the snapshot.
std::optional<std::uint32_t> PulseRoutingSession::Snapshot::resolve(const StreamPlacement& placement) const
{
    if (placement.sink)
        if (const auto* own = sinkNamed(*placement.sink))
            return own->index;
    if (const auto* fallback = sinkNamed(server.defaultSink))
        return fallback->index;
    return std::nullopt;
}

// The reverse of resolve. A stream on the default sink gets an empty placement, so it later goes
// to whatever is the default then. With A as the default, a stream on A gives an empty placement
// and one on B gives B's name. The name is kept because an index may mean another sink later.
StreamPlacement PulseRoutingSession::Snapshot::placementOn(std::uint32_t sink) const
{
    const auto* current = sinkAt(sink);
    if (!current || current->name == server.defaultSink)
        return {};
    return {current->name};
}

PulseRoutingSession::PulseRoutingSession(Options options)
    : options_(std::move(options))
    , journal_(options_.journalFile)
{
    PulseConnection::Options connectionOptions;
    connectionOptions.server = options_.server;
    connectionOptions.clientName = "Quillmere Routing";
    connectionOptions.timeout = options_.timeout;
    connection_ = std::make_unique<PulseConnection>(std::move(connectionOptions));
    metadataHelper_.program = "pw-metadata";
    metadataHelper_.environment = options_.helperEnvironment;
    releaser_ = std::make_unique<StreamReleaser>(*this);
    {
        // The loop thread is already running, so the handlers are set under its lock, and before
        // the first attempt, whose outcome could otherwise be missed.
        PulseConnection::Lock lock(*connection_);
        connection_->setOnReady([this](pa_context* context) {
            // The new scope comes before the subscription, so the events that follow meet this
            // connection's records and not the last one's.
            newScope();
            watch(context);
            guard_.correctSoon(context); // what an earlier connection left to correct
            wakeRetry();
        });
        connection_->setOnLost([this] {
            newScope();
            if (streamsChanged_)
                streamsChanged_();
        });
        connection_->setKeepConnected(true);
        // The first read finds the connection made, or reports why not; nobody waits here.
        connection_->connectSoon();
    }
    // Started last, when everything that retryLoop uses exists.
    retryThread_ = std::thread([this] { retryLoop(); });
}

PulseRoutingSession::~PulseRoutingSession()
{
    {
        std::lock_guard lock(retryMutex_);
        // Set under the mutex, so the retry thread cannot miss it between testing stopping_ and
        // going to sleep.
        stopping_ = true;
    }
    retryWake_.notify_all();
    // Joined while the connection still exists, since the thread may be in the middle of a
    // release.
    retryThread_.join();
    {
        PulseConnection::Lock lock(*connection_);
        // The loop thread goes on until the connection is reset, so the caller's function is taken
        // away first, under the lock.
        streamsChanged_ = nullptr;
    }
    // Stops the loop first: no callback runs after this.
    connection_.reset();
}

// Starts afresh when a connection comes or goes. The guard's holds are let go while the records
// still name them, then the records are dropped, since indices of one connection mean nothing on
// the next. The raised epoch makes earlier snapshots stale. The journal is left as it is: the new
// scope has no cookie, and the entries are still needed by recover.
void PulseRoutingSession::newScope()
{
    for (const auto& [stream, record] : scope_.records)
        if (!record.restoreGroup.empty())
            guard_.release(record.restoreGroup);
    scope_ = Scope{};
    scope_.epoch = ++lastEpoch_;
    guard_.connectionChanged();
    updateUnfinished();
}

// The count is kept apart from the records so that the retry thread can look at it without the
// connection's lock. Call this after each change that moves a record into or out of the releasing
// state.
void PulseRoutingSession::updateUnfinished()
{
    const auto count = std::count_if(scope_.records.begin(), scope_.records.end(),
                                     [](const auto& entry) { return entry.second.state == RecordState::releasing; });
    unfinished_ = static_cast<std::size_t>(count);
}

// Keeps the rate given with the first hold and counts the later ones. Holds at 48000 and then
// 44100 on one sink leave 48000 with a count of 2, and reportedRate gives 48000 until the count is
// back at zero.
void PulseRoutingSession::holdRate(std::uint32_t sink, std::uint32_t rate)
{
    auto& held = scope_.heldRates[sink];
    if (held.second == 0)
        held.first = rate;
    ++held.second;
}

// The entry goes when its count reaches zero, after which reportedRate gives the sink's own rate
// again. A sink without an entry is left alone.
void PulseRoutingSession::releaseRate(std::uint32_t sink)
{
    const auto found = scope_.heldRates.find(sink);
    if (found != scope_.heldRates.end() && --found->second.second <= 0)
        scope_.heldRates.erase(found);
}

// Gives up everything kept for a stream, from the guard's hold to its journal entry, without
// moving it. An unknown index does nothing, so the removal event can call this for streams that
// were not routed. Because it erases from scope_.records, do not call it while iterating over
// them.
void PulseRoutingSession::eraseRecord(std::uint32_t stream)
{
    const auto found = scope_.records.find(stream);
    if (found == scope_.records.end())
        return;
    if (!found->second.restoreGroup.empty())
        guard_.release(found->second.restoreGroup);
    releaseRate(found->second.target);
    scope_.records.erase(found);
    updateUnfinished();
    saveJournal();
}

void PulseRoutingSession::watch(pa_context* context)
{
    pa_context_set_subscribe_callback(
        context,
        [](pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* userdata) {
            auto* self = static_cast<PulseRoutingSession*>(userdata);
            // Facility and type share one value, so each is masked out before it is compared. The
            // user-placed mark goes together with the record, or a later stream given the same
            // index would be kept out of routing.
            if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT
                && (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
                // A stream that ended needs nothing more.
                self->scope_.userPlaced.erase(index);
                self->eraseRecord(index);
            }
            if (self->streamsChanged_)
                self->streamsChanged_();
            self->wakeRetry(); // the server answers
        },
        this);
    unref(pa_context_subscribe(context, watchedEvents, nullptr, nullptr));
    // The remembered targets change a moment after a move; put them back as soon as they do.
    pa_ext_stream_restore_set_subscribe_cb(
        context, [](pa_context* context, void* userdata) { static_cast<PulseRoutingSession*>(userdata)->guard_.correctSoon(context); },
        this);
    unref(pa_ext_stream_restore_subscribe(context, 1, nullptr, nullptr));
}

void PulseRoutingSession::setStreamsChangedHandler(std::function<void()> handler)
{
    PulseConnection::Lock lock(*connection_);
    streamsChanged_ = std::move(handler);
}

// Each part is a query of its own, and the connection can change between two of them. The epoch
// noted at the start is compared at the end, and a mixed result is thrown away with an error the
// caller can answer by reading again.
PulseRoutingSession::Snapshot PulseRoutingSession::snapshot(bool withStreams)
{
    PulseConnection::Lock lock(*connection_);
    connection_->readyContext();
    Snapshot snapshot;
    snapshot.epoch = scope_.epoch;
    snapshot.server = serverQueries::server(*connection_);
    snapshot.sinks = serverQueries::sinks(*connection_);
    if (withStreams)
        snapshot.streams = serverQueries::streams(*connection_);
    if (snapshot.epoch != scope_.epoch)
        throw PulseError(PA_ERR_CONNECTIONTERMINATED); // parts from two connections
    // No cookie means that the journal has not been taken over on this connection. That needs the
    // streams even if the caller did not ask for them, and the extra query calls for another epoch
    // check.
    if (!scope_.cookie) {
        const auto streams = withStreams ? snapshot.streams : serverQueries::streams(*connection_);
        if (snapshot.epoch != scope_.epoch)
            throw PulseError(PA_ERR_CONNECTIONTERMINATED);
        recover(snapshot, streams);
    }
    return snapshot;
}

// Takes over the streams that an earlier connection or run had moved and not yet brought back. One
// that is still there becomes a releasing record, so it is sent home and not routed again; for one
// that has ended, only its restore group is dealt with.
void PulseRoutingSession::recover(const Snapshot& snapshot, const std::vector<RoutingStreamState>& streams)
{
    // Set before anything else, because saveJournal writes nothing while the cookie is missing.
    scope_.cookie = snapshot.server.cookie;
    const bool pipeWire = snapshot.server.isPipeWire();
    bool guarded = false;
    for (const auto& saved : journal_.read(snapshot.server.cookie)) {
        // A saved entry with index 12 and process 900 does not match a present stream 12 of
        // process 1400, and gets no record.
        const auto stream = std::find_if(streams.begin(), streams.end(),
                                         [&](const RoutingStreamState& each) { return each.index == saved.index; });
        // Indices are reused: the same stream also has the same process (and serial, on PipeWire).
        const bool same =
            stream != streams.end() && stream->processID == saved.processID && stream->serial == saved.serial;
        const bool hasGroup = !pipeWire && !saved.restoreGroup.empty();
        if (hasGroup) {
            // Also for a stream that ended: its group may still name the route's output.
            guard_.adopt(saved.restoreGroup, saved.original, saved.target);
            guarded = true;
        }
        if (!same || scope_.records.contains(saved.index)) {
            // No record will carry this hold, so nothing would let it go later.
            if (hasGroup)
                guard_.release(saved.restoreGroup);
            continue;
        }
        Record record;
        record.placement.sink = saved.ownSink;
        // Without the route's output the server rescued the stream, which still needs re-homing.
        const auto* target = snapshot.sinkNamed(saved.target);
        // PA_INVALID_INDEX matches no sink in a snapshot, so a missing output cannot be taken for
        // a present one.
        record.target = target ? target->index : PA_INVALID_INDEX;
        record.targetName = saved.target;
        record.restoreGroup = hasGroup ? saved.restoreGroup : std::string();
        record.nodeID = stream->nodeID;
        record.state = RecordState::releasing;
        record.wasHeld = true; // found elsewhere while its output is there: the user put it there
        record.lastMoveTo = record.target;
        record.processID = saved.processID;
        record.serial = saved.serial;
        scope_.records.emplace(saved.index, std::move(record));
    }
    updateUnfinished();
    // The file now lists just the records taken over; entries for streams that have ended drop
    // out.
    saveJournal();
    if (guarded)
        guard_.correct(*connection_);
    if (unfinished_ > 0)
        wakeRetry();
}

// Writes all records each time, so an erased one leaves the file without a separate step. Call it
// after the records have changed, with the connection's lock held.
void PulseRoutingSession::saveJournal()
{
    if (!scope_.cookie)
        return; // not read yet on this connection: what the file holds is still to be taken over
    std::vector<JournalStream> streams;
    for (const auto& [index, record] : scope_.records) {
        JournalStream saved;
        saved.index = index;
        saved.processID = record.processID;
        saved.serial = record.serial;
        saved.target = record.targetName;
        saved.ownSink = record.placement.sink;
        saved.restoreGroup = record.restoreGroup;
        // The guard knows what the group held before routing. Saved beside the record, it lets
        // recover hand the same value back to the guard in a later run.
        if (!record.restoreGroup.empty())
            if (const auto original = guard_.originalOf(record.restoreGroup))
                saved.original = *original;
        streams.push_back(std::move(saved));
    }
    journal_.write(*scope_.cookie, streams);
}

// Reports each stream on the sink where it belongs, not on the route's. With A as the default, a
// stream moved from A to the route's sink R is still reported on A, because its empty placement
// resolves to the default. A stream without a record is reported where it plays, or with no device
// if that sink is not in the snapshot.
std::vector<PulseRoutingSession::ReportedStream> PulseRoutingSession::reportStreams(const Snapshot& snapshot)
{
    PulseConnection::Lock lock(*connection_);
    if (snapshot.epoch != scope_.epoch)
        throw PulseError(PA_ERR_CONNECTIONTERMINATED);
    // A held stream found on another sink while the route's output is still there was
    // put there by somebody else: it stays where it was put, out of routing.
    std::vector<std::uint32_t> movedAway;
    for (const auto& [index, record] : scope_.records) {
        // A moving or releasing stream may be on another sink for a while, so only a held one
        // tells of somebody else's move.
        if (record.state != RecordState::held)
            continue;
        const auto* stream = snapshot.stream(index);
        const auto* target = snapshot.sinkAt(record.target);
        // The name is compared as well as the index, since the index alone could belong to a sink
        // that took the output's place.
        if (stream && stream->sink != record.target && target && target->name == record.targetName)
            movedAway.push_back(index);
    }
    // Done in a second loop, because eraseRecord would invalidate the iterator of the first.
    for (const auto index : movedAway) {
        scope_.userPlaced.insert(index);
        eraseRecord(index);
    }

    std::vector<ReportedStream> reported;
    for (const auto& stream : snapshot.streams) {
        if (scope_.userPlaced.contains(stream.index))
            continue;
        ReportedStream report{stream, std::nullopt};
        if (const auto record = scope_.records.find(stream.index); record != scope_.records.end())
            report.device = snapshot.resolve(record->second.placement);
        else if (snapshot.sinkAt(stream.sink))
            report.device = stream.sink;
        reported.push_back(std::move(report));
    }
    return reported;
}

// While a sink has held streams, its rate is given as it was passed with the first hold. A
// snapshot from another connection gets its own recorded rate, since its index may not mean the
// same sink now.
std::uint32_t PulseRoutingSession::reportedRate(const Snapshot& snapshot, const RoutingSinkState& sink)
{
    PulseConnection::Lock lock(*connection_);
    if (snapshot.epoch == scope_.epoch)
        if (const auto held = scope_.heldRates.find(sink.index); held != scope_.heldRates.end())
            return held->second.first;
    return sink.rate;
}

bool PulseRoutingSession::sinkPresent(std::uint64_t epoch, std::uint32_t sink, const std::string& name)
{
    PulseConnection::Lock lock(*connection_);
    if (epoch != scope_.epoch)
        return false;
    // The connection can change during the query, so the epoch is tested again after it. The name
    // guards against an index that now belongs to a different sink.
    const auto found = serverQueries::sink(*connection_, sink);
    return epoch == scope_.epoch && found && found->name == name;
}

// Records the streams for the route and returns those the caller still has to move. One already
// playing on the target without a record is left out, as is one that another route has. A stream
// whose release is unfinished keeps its first placement: taken from A to R1, released, and now
// taken to R2, it still belongs on A and not on R1.
std::vector<PulseRoutingSession::Taking> PulseRoutingSession::take(const Snapshot& snapshot, std::uint64_t route,
                                                                   std::vector<Taking> streams,
                                                                   const RoutingSinkState& target, std::uint32_t heldRate)
{
    const bool pipeWire = snapshot.server.isPipeWire();
    // An unfinished release is not worked on while its streams are taken over.
    std::lock_guard releasing(releaseMutex_);
    // The order is releaseMutex_ and then the connection's lock, as in release; taking them the
    // other way round could deadlock.
    PulseConnection::Lock lock(*connection_);
    if (snapshot.epoch != scope_.epoch)
        throw PulseError(PA_ERR_CONNECTIONTERMINATED);

    // Only streams without a record need a new hold on their group. For one in release, the hold
    // stays with the record it already has.
    std::vector<std::string> newGroups;
    for (const auto& taking : streams) {
        const auto found = scope_.records.find(taking.stream);
        if (found == scope_.records.end() && !taking.onTarget && !taking.restoreGroup.empty())
            newGroups.push_back(taking.restoreGroup);
    }
    if (!pipeWire) {
        guard_.hold(*connection_, newGroups);
        // The connection may have changed during hold. No record names these groups yet, so they
        // have to be let go here before throwing.
        if (snapshot.epoch != scope_.epoch) {
            for (const auto& group : newGroups)
                guard_.release(group);
            throw PulseError(PA_ERR_CONNECTIONTERMINATED);
        }
    }

    std::vector<Taking> toMove;
    for (auto taking : streams) {
        const auto found = scope_.records.find(taking.stream);
        if (found != scope_.records.end()) {
            auto& record = found->second;
            if (record.state != RecordState::releasing)
                continue; // another route's
            // Its release is not finished: it is taken over with its own placement.
            taking.placement = record.placement;
            // The share in the old target's rate is given up before one in the new target is
            // taken, which also works when both are the same sink.
            releaseRate(record.target);
            holdRate(target.index, heldRate);
            record.route = route;
            record.target = target.index;
            record.targetName = target.name;
            record.state = taking.onTarget ? RecordState::held : RecordState::moving;
            record.wasHeld = taking.onTarget;
        } else {
            if (taking.onTarget)
                continue; // plays there on its own
            Record record;
            record.route = route;
            record.placement = taking.placement;
            record.target = target.index;
            record.targetName = target.name;
            // On PipeWire the group stays empty, which makes every later step with the guard skip
            // this record.
            record.restoreGroup = pipeWire ? std::string() : taking.restoreGroup;
            record.nodeID = taking.nodeID;
            // Process ID and serial go into the journal, where recover uses them to tell this
            // stream from a later one with the same index.
            if (const auto* stream = snapshot.stream(taking.stream)) {
                record.processID = stream->processID;
                record.serial = stream->serial;
            }
            scope_.records.emplace(taking.stream, std::move(record));
            holdRate(target.index, heldRate);
        }
        if (taking.onTarget)
            continue;
        // Told before the move, because the server can change the group's remembered target soon
        // after the stream arrives.
        if (!pipeWire && !taking.restoreGroup.empty())
            guard_.expect(taking.restoreGroup, target.name);
        toMove.push_back(std::move(taking));
    }
    // Saved while the streams are still at home: if the process is killed during the moves, the
    // next run finds each of them in the journal.
    updateUnfinished();
    saveJournal(); // before the first move
    return toMove;
}

// Asks for the move but does not check where the stream ends up; waitUntilPlaying does that. An
// old epoch throws, because the same indices could name another stream or sink on the new
// connection.
void PulseRoutingSession::move(std::uint64_t epoch, std::uint32_t stream, std::uint32_t sink)
{
    PulseConnection::Lock lock(*connection_);
    connection_->readyContext();
    if (epoch != scope_.epoch)
        throw PulseError(PA_ERR_CONNECTIONTERMINATED);
    // Noted before it is asked for: a move the server takes late still counts as ours.
    if (const auto record = scope_.records.find(stream); record != scope_.records.end())
        record->second.lastMoveTo = sink;
    serverQueries::move(*connection_, stream, sink);
}

// Asks the server about every 2 ms until the stream is on the sink. A stream that has ended also
// gives true, as there is nothing left to wait for. The deadline is tested after the query, so
// even a timeout of zero asks once.
bool PulseRoutingSession::waitUntilPlaying(std::uint64_t epoch, std::uint32_t stream, std::uint32_t sink)
{
    const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    for (;;) {
        {
            PulseConnection::Lock lock(*connection_);
            const auto current = serverQueries::stream(*connection_, stream);
            if (epoch != scope_.epoch)
                throw PulseError(PA_ERR_CONNECTIONTERMINATED);
            if (!current || current->sink == sink)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Slept without the lock, so the loop thread can handle events between two queries.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PulseRoutingSession::markHeld(std::uint64_t epoch, std::uint32_t stream)
{
    PulseConnection::Lock lock(*connection_);
    if (epoch != scope_.epoch)
        return;
    // Route 0 means that the stream was released while it was being moved. Marking it held would
    // take it away from the releaser and leave it on the route's sink.
    if (const auto record = scope_.records.find(stream); record != scope_.records.end() && record->second.route != 0) {
        record->second.state = RecordState::held;
        record->second.wasHeld = true;
    }
}

// Drops the record without bringing the stream back. With an old epoch there is nothing to drop,
// since the records went with their connection.
void PulseRoutingSession::forget(std::uint64_t epoch, std::uint32_t stream)
{
    PulseConnection::Lock lock(*connection_);
    if (epoch == scope_.epoch)
        eraseRecord(stream);
}

void PulseRoutingSession::correctRememberedTargets()
{
    PulseConnection::Lock lock(*connection_);
    guard_.correct(*connection_);
}

bool PulseRoutingSession::rememberForGroup(std::optional<std::uint32_t> node, const StreamPlacement& placement,
                                           const Snapshot& snapshot)
{
    // PipeWire keeps a moved stream's target as metadata of its node: "target.object" decides
    // where it plays, and WirePlumber remembers for the stream's group whatever "target.node"
    // or "target.object" was last set to. With "target.object" holding the route's output,
    // "target.node" names what the group had before the move: the stream's own sink, or
    // nothing when it followed the default.
    if (!node)
        return false;
    const auto subject = std::to_string(*node);
    // With node 57 for the stream and 40 for its own sink, target.node of 57 is set to 40. If the
    // sink is gone or has no node ID, the key is deleted, just as for a stream that followed the
    // default.
    if (placement.sink)
        if (const auto* own = snapshot.sinkNamed(*placement.sink); own && own->nodeID)
            return metadataHelper_.run({"-n", "default", subject, "target.node", std::to_string(*own->nodeID), "Spa:Id"});
    return metadataHelper_.run({"-n", "default", "-d", subject, "target.node"});
}

// Turns the route's records into releasing ones and makes a first attempt on the calling thread.
// releaseMutex_ is held across both steps, so neither take nor the retry thread works on these
// records in between, while the connection's lock is let go before the attempt.
void PulseRoutingSession::release(std::uint64_t epoch, std::uint64_t route)
{
    {
        std::lock_guard releasing(releaseMutex_);
        {
            PulseConnection::Lock lock(*connection_);
            if (epoch != scope_.epoch)
                return; // its streams went with their connection
            for (auto& [stream, record] : scope_.records) {
                if (record.route != route)
                    continue;
                record.route = 0;
                record.state = RecordState::releasing;
            }
            // The journal needs no update here, because it stores neither the route nor the state
            // of a record.
            updateUnfinished();
        }
        releaser_->finish();
    }
    // What the first attempt left is for the retry thread, which may be sleeping without a time
    // limit and has to be woken.
    if (unfinished_ > 0)
        wakeRetry();
}

// The flag keeps a wake that comes while the thread is busy and not waiting. Only retryMutex_ is
// taken, so callbacks on the loop thread can call this with the connection's lock held.
void PulseRoutingSession::wakeRetry()
{
    {
        std::lock_guard lock(retryMutex_);
        retryKicked_ = true;
    }
    retryWake_.notify_all();
}

// Sleeps without limit while nothing is unfinished, otherwise for retryInterval at most, and makes
// an attempt after each wake that finds releasing records.
void PulseRoutingSession::retryLoop()
{
    std::unique_lock lock(retryMutex_);
    while (!stopping_) {
        if (unfinished_ == 0)
            retryWake_.wait(lock, [&] { return stopping_ || retryKicked_; });
        else
            retryWake_.wait_for(lock, options_.retryInterval, [&] { return stopping_ || retryKicked_; });
        // Cleared before the attempt, so a wake that arrives during it leads to another round.
        retryKicked_ = false;
        if (stopping_ || unfinished_ == 0)
            continue;
        // Let go during the attempt: a callback that holds the connection's lock may be waiting in
        // wakeRetry for this mutex, while the attempt needs that lock, and neither could go on.
        lock.unlock();
        {
            std::lock_guard releasing(releaseMutex_);
            releaser_->finish();
        }
        lock.lock();
        // Only stopping_ cuts this pause short. Moves made by a release cause server events that
        // wake the thread again, so without the pause its attempts could follow one another at
        // once; wakes within these 50 ms are gathered into one.
        retryWake_.wait_for(lock, shortestRetryGap, [&] { return stopping_; });
    }
}

} // namespace quillmere
