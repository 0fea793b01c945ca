/*
 * Turns routing requests per application into wishes that a StreamPlacer carries out, and answers
 * questions about outputs and streams from the view's current state. setRoutes compares the new
 * requests with the routes kept from the last call and adds, updates or removes only what differs,
 * while progress looks the same routes up again. News from the view and from the placer reaches
 * one shared handler, which setStreamsChangedHandler can replace at any time. Each placer is also
 * listed process-wide, so that an exit that destroys no backend still gives the streams back.
 */
#include "audio/PulseAudioRouting.h"

#include "audio/RouteFailures.h"
#include "core/BuildInfo.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace quillmere {

namespace {

std::optional<std::string> executablePath(std::int32_t processID)
{
    // Zero or a negative number names no single process, so it never becomes a /proc path.
    if (processID <= 0)
        return std::nullopt;
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(processID) + "/exe", error);
    // The link can't be read once the process has ended or when it belongs to another user; the
    // path is then absent and nothing is thrown.
    if (error || path.empty())
        return std::nullopt;
    return path.string();
}

RoutingError notConnected(const ServerState& state)
{
    // A lastError of 0 is libpulse's code for success, so a view that is not ready without a
    // recorded error is reported as a refused connection.
    return routeFailures::serverFailure(routeFailures::readAudioList,
                                        state.lastError != 0 ? state.lastError : PA_ERR_CONNECTIONREFUSED);
}

// Every placer of the process, for an exit that skips the usual quit: Qt ends the
// program with exit() when its display goes away, and the streams must go home then too.
std::mutex placersMutex;
// Both callers hold placersMutex while they use the list. Its entries are weak, so being listed
// doesn't keep a placer alive after its owner lets go.
std::vector<std::weak_ptr<StreamPlacer>>& livePlacers()
{
    // Never destroyed: the exit handler runs after static objects are gone.
    static auto* placers = new std::vector<std::weak_ptr<StreamPlacer>>;
    return *placers;
}

void releaseAtExit()
{
    // Strong references are gathered under the mutex and used after it is released: no placer can
    // be destroyed during its release, and the mutex isn't held through waits of up to 1500 ms
    // given to each one.
    std::vector<std::shared_ptr<StreamPlacer>> placers;
    {
        std::lock_guard lock(placersMutex);
        for (const auto& weak : livePlacers())
            if (auto placer = weak.lock())
                placers.push_back(std::move(placer));
    }
    for (const auto& placer : placers)
        placer->releaseEverything(std::chrono::milliseconds(1500));
}

void watchForExit(const std::shared_ptr<StreamPlacer>& placer)
{
    static std::once_flag registered;
    // The exit handler is registered once per process, however many backends are made; it finds
    // later placers through the list.
    std::call_once(registered, [] { std::atexit(&releaseAtExit); });
    std::lock_guard lock(placersMutex);
    auto& placers = livePlacers();
    // Expired entries are dropped here, so making backends repeatedly doesn't grow the list.
    std::erase_if(placers, [](const auto& weak) { return weak.expired(); });
    placers.push_back(placer);
}

} // namespace

PulseAudioRouting::PulseAudioRouting(ServerView& view, Options options)
    : view_(view)
    , streamsChanged_(std::make_shared<std::function<void()>>())
{
    StreamPlacer::Options placerOptions;
    placerOptions.helperEnvironment = std::move(options.helperEnvironment);
    placerOptions.journalFile = options.stateFolder
        ? RoutingJournal::fileFor(*options.stateFolder, view_.options().server)
        : RoutingJournal::fileFor(view_.options().server);
    // What PipeWire's session manager was told is progress the server does not report.
    placerOptions.progressed = [handler = streamsChanged_] {
        // The callback owns a share of the handler's slot, not a pointer to the backend, so it
        // stays valid if it outlives this object. The slot is empty until a handler is set.
        if (*handler)
            (*handler)();
    };
    placer_ = std::make_shared<StreamPlacer>(view_, std::move(placerOptions));
    watchForExit(placer_);
    listener_ = view_.addListener([handler = streamsChanged_](const ServerState&, const ServerChange& change) {
        using Kind = ServerChange::Kind;
        // These changes affect neither the outputs nor the playback streams reported here, so they
        // don't wake the handler.
        if (change.kind == Kind::restoreEntry || change.kind == Kind::restoreEntryWritten || change.kind == Kind::card
            || change.kind == Kind::source)
            return;
        if (*handler)
            (*handler)();
    });
}

PulseAudioRouting::~PulseAudioRouting()
{
    // The listener goes first, so the stream changes caused by giving streams back don't reach the
    // handler through it.
    view_.removeListener(listener_);
    // Gives the streams back while the connection is still there.
    placer_.reset();
}

std::vector<AudioDevice> PulseAudioRouting::outputDevices()
{
    std::optional<RoutingError> failure;
    std::vector<AudioDevice> devices;
    view_.inspect([&](const ServerState& state) {
        // The failure is carried out of the callback and thrown only after inspect has returned.
        if (!state.ready)
            failure = notConnected(state);
        else
            devices = state.listedOutputs(); // the program's own hidden sinks are never offered
    });
    if (failure)
        throw *failure;
    return devices;
}

std::vector<PlaybackStream> PulseAudioRouting::playbackStreams()
{
    const auto userPlaced = placer_->userPlacedStreams();
    const auto ownProcess = static_cast<std::int32_t>(getpid());
    std::optional<RoutingError> failure;
    std::vector<PlaybackStream> processes;
    view_.inspect([&](const ServerState& state) {
        if (!state.ready) {
            failure = notConnected(state);
            return;
        }
        for (const auto& [index, stream] : state.streams) {
            if (userPlaced.contains(index))
                continue; // put elsewhere by somebody else while routed: it stays there
            PlaybackStream process;
            process.id = index;
            process.processID = state.processIDOf(stream);
            if (process.processID == ownProcess)
                continue;
            // The stream's own application ID wins; its client's is used only when that is empty,
            // and both may be.
            process.applicationID = stream.applicationID;
            if (process.applicationID.empty())
                if (const auto client = state.clients.find(stream.client); client != state.clients.end())
                    process.applicationID = client->second.applicationID;
            process.binary = stream.binary;
            process.isPlaying = !stream.corked;
            processes.push_back(std::move(process));
        }
    });
    if (failure)
        throw *failure;
    // The /proc lookups wait until inspect is done, which keeps file system access out of its
    // callback.
    for (auto& process : processes)
        process.executablePath = executablePath(process.processID);
    return processes;
}

StreamPlacer::RouteWish PulseAudioRouting::wish(const RoutingRequest& request) const
{
    StreamPlacer::RouteWish wish;
    wish.sink = request.target.uid;
    wish.streams.insert(request.streams.begin(), request.streams.end());
    // A new stream of the same processes is placed the moment the server announces it.
    view_.inspect([&](const ServerState& state) {
        // A requested stream that has already gone adds no process, and several streams of one
        // process add it once: streams 7 and 9 of process 4242 give just 4242.
        for (const auto index : request.streams)
            if (const auto* stream = state.stream(index))
                if (const auto processID = state.processIDOf(*stream); processID > 0)
                    wish.processIDs.insert(processID);
    });
    return wish;
}

void PulseAudioRouting::setRoutes(const std::vector<RoutingRequest>& requests)
{
    std::map<std::string, const RoutingRequest*> wanted;
    // emplace keeps the first request when an application appears twice. The pointers refer into
    // requests and are used only during this call.
    for (const auto& request : requests)
        wanted.emplace(request.app.applicationID, &request);
    for (auto it = routes_.begin(); it != routes_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // Old routes are removed before new ones are added, so a stream passing from one
        // application to another isn't claimed by both. With routes A and B and requests for B and
        // C, A is removed, B is kept or updated, and C is added.
        placer_->removeRoute(it->second.id);
        it = routes_.erase(it);
    }
    for (const auto& [key, request] : wanted) {
        auto next = wish(*request);
        const auto found = routes_.find(key);
        if (found == routes_.end()) {
            const auto id = placer_->addRoute(next);
            routes_.emplace(key, Route{id, std::move(next)});
        } else if (!(found->second.wish == next)) {
            // Taken over in place: the streams it holds stay where they are.
            placer_->updateRoute(found->second.id, next);
            // The stored wish must match what the placer was last told, since the next call
            // compares against it and skips an unchanged one.
            found->second.wish = std::move(next);
        }
    }
}

RouteProgress PulseAudioRouting::progress(const std::string& applicationID)
{
    const auto found = routes_.find(applicationID);
    if (found == routes_.end())
        return {};
    const auto placed = placer_->progress(found->second.id);
    // One placed stream is enough to count as placed, and a failure is passed on beside it. An
    // application without a route gets the default progress.
    return {placed.placed > 0, placed.failure};
}

void PulseAudioRouting::retry()
{
    placer_->retryRefused();
}

void PulseAudioRouting::setStreamsChangedHandler(std::function<void()> onChange)
{
    // The loop thread does nothing while this lock is held, so the handler isn't swapped during a
    // call made there. The function is replaced inside the shared slot because both callbacks
    // captured that slot.
    PulseConnection::Lock lock(view_.connection());
    *streamsChanged_ = std::move(onChange);
}

} // namespace quillmere
