/*
 * Gives streams marked as releasing their own placement back and then drops their records. One
 * pass of finish() takes a fresh snapshot, copies the releasing records, requests a move for each
 * stream that needs one, and only then waits for the moves to arrive. The records belong to the
 * session and are touched under the connection's lock, while the epoch still matches. A stream
 * that isn't settled keeps its record, so calling finish() again resumes the work.
 */
#include "audio/StreamReleaser.h"

#include "audio/PulseRoutingSession.h"
#include "audio/RouteFailures.h"
#include "core/BuildInfo.h"
#include "core/Diagnostics.h"
#include "core/RandomUUID.h"

#include <pulse/def.h>

#include <vector>

namespace quillmere {

void StreamReleaser::settle(std::uint64_t epoch, std::uint32_t stream)
{
    session_.forget(epoch, stream);
}

// The sink is loaded for the first stream that needs it and shared by later ones until unpark(). A
// PulseError thrown here reaches the per-stream handler in finish().
void StreamReleaser::park(std::uint64_t epoch, std::uint32_t stream, const std::string& restoreGroup)
{
    auto& connection = *session_.connection_;
    if (!parking_) {
        // A null sink under the route prefix: never listed, never the default, silent.
        Parking parking;
        parking.name = buildInfo::organisationPrefix() + ".route.parking-" + randomUUIDString();
        PulseConnection::Lock lock(connection);
        parking.module = serverQueries::loadModule(connection, "module-null-sink",
                                                   "sink_name=" + parking.name + " sink_properties=device.description=Quillmere");
        parking_ = parking; // unloaded below, even when the sink never shows
        const auto sink = serverQueries::sink(connection, parking.name);
        if (!sink)
            throw PulseError(PA_ERR_NOENTITY);
        parking_->sink = sink->index;
    }
    {
        PulseConnection::Lock lock(connection);
        // Announced before the move, because the move itself makes the server store a device for
        // the group.
        if (!restoreGroup.empty())
            session_.guard_.expect(restoreGroup, parking_->name);
    }
    session_.move(epoch, stream, parking_->sink);
}

// Reports a failure instead of throwing. If the module is already gone, the parking entry is
// dropped; after another error it stays.
void StreamReleaser::unpark()
{
    if (!parking_)
        return;
    auto& connection = *session_.connection_;
    PulseConnection::Lock lock(connection);
    try {
        serverQueries::unloadModule(connection, parking_->module);
        parking_.reset();
    } catch (const PulseError& error) {
        diagnostics::report(diagnostics::Category::routing, "Couldn't unload the parking output: ", error);
        if (error.code() == PA_ERR_NOENTITY)
            parking_.reset();
        // Otherwise unloaded at the next attempt.
    }
}

void StreamReleaser::finish()
{
    using Record = PulseRoutingSession::Record;
    // A parking sink left by a failed unload keeps the pass going even with no stream to return.
    if (session_.unfinishedReleases() == 0 && !parking_)
        return;
    PulseRoutingSession::Snapshot snapshot;
    try {
        snapshot = session_.snapshot(true);
    } catch (const PulseError& error) {
        diagnostics::report(diagnostics::Category::routing, "Couldn't read the streams to return: ", error);
        return; // tried again when the server answers
    }
    const auto epoch = snapshot.epoch;
    std::vector<std::pair<std::uint32_t, Record>> unfinished;
    {
        PulseConnection::Lock lock(*session_.connection_);
        // The snapshot was read before this lock was taken; in another epoch its stream indexes
        // can't be matched to the records.
        if (epoch != session_.scope_.epoch)
            return;
        // Copied because settling erases records while the loop below runs, and the lock isn't
        // held across the moves.
        for (const auto& [stream, record] : session_.scope_.records)
            if (record.state == PulseRoutingSession::RecordState::releasing)
                unfinished.emplace_back(stream, record);
    }
    const bool pipeWire = snapshot.server.isPipeWire();
    const auto* defaultSink = snapshot.sinkNamed(snapshot.server.defaultSink);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> moved; // stream, destination
    bool serverTrouble = false;
    for (const auto& [index, record] : unfinished) {
        const auto* stream = snapshot.stream(index);
        if (!stream || !record.lastMoveTo) {
            settle(epoch, index); // ended, or never moved
            continue;
        }
        const auto* target = snapshot.sinkAt(record.target);
        const bool targetPresent = target && target->name == record.targetName;
        // Example: routed to sink 5, last moved to 5, now on 3 while 5 still exists: it stays on
        // 3. Were 5 gone, the stream might have been displaced by that loss, so it is returned
        // normally.
        if (record.wasHeld && record.lastMoveTo == record.target && stream->sink != record.target && targetPresent) {
            // Put elsewhere by somebody else while it was routed: it stays where it was put.
            PulseConnection::Lock lock(*session_.connection_);
            if (epoch == session_.scope_.epoch) {
                session_.scope_.userPlaced.insert(index);
                session_.eraseRecord(index);
            }
            continue;
        }
        const auto destination = snapshot.resolve(record.placement);
        if (!destination) {
            settle(epoch, index); // no output at all: nowhere to go back to
            continue;
        }
        // Both tests count. With destination 3, a stream on 3 last moved to 5 isn't finished: it
        // got there without our move and still needs one.
        if (stream->sink == *destination && record.lastMoveTo == *destination) {
            settle(epoch, index); // an earlier attempt's move arrived
            continue;
        }
        try {
            if (stream->sink == *destination && !pipeWire)
                park(epoch, index, record.restoreGroup);
            if (!record.restoreGroup.empty()) {
                // What the move makes the server remember for the group: following the default
                // names no device.
                const auto* sink = snapshot.sinkAt(*destination);
                const bool toDefault = defaultSink && defaultSink->index == *destination;
                PulseConnection::Lock lock(*session_.connection_);
                session_.guard_.expect(record.restoreGroup,
                                       toDefault || !sink ? std::nullopt : std::optional(sink->name));
            }
            session_.move(epoch, index, *destination);
            // Reached only when the move didn't throw, so the wait below covers requested moves
            // alone.
            moved.emplace_back(index, *destination);
        } catch (const PulseError& error) {
            diagnostics::report(diagnostics::Category::routing, "Couldn't return stream ", index, ": ", error);
            if (error.code() == PA_ERR_NOENTITY || routeFailures::isRefusedMove(error.code())) {
                settle(epoch, index); // ended meanwhile, or it can't be moved at all
                continue;
            }
            // Not specific to this stream, so the pass stops and the remaining records stay for
            // the next one.
            serverTrouble = true;
            break;
        }
    }
    if (!serverTrouble) {
        for (const auto& [index, destination] : moved) {
            try {
                // PipeWire can lose a move: one that didn't arrive is tried again.
                if (session_.waitUntilPlaying(epoch, index, destination))
                    settle(epoch, index);
            } catch (const PulseError& error) {
                diagnostics::report(diagnostics::Category::routing, "Couldn't see stream ", index,
                                    " returned: ", error);
                break;
            }
        }
    }
    // After the waits, so that parked streams have had time to leave the sink.
    unpark();
    if (!pipeWire)
        session_.correctRememberedTargets();
}

} // namespace quillmere
