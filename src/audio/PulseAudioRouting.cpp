#include "audio/PulseAudioRouting.h"

#include "audio/ApplicationAudioRoute.h"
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

// The routing queue may wait this long for a view that is still making its first connection.
constexpr auto firstConnection = std::chrono::seconds(2);

std::optional<std::string> executablePath(std::int32_t processID)
{
    if (processID <= 0)
        return std::nullopt;
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(processID) + "/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path.string();
}

ServerView::Options viewOptions(const PulseAudioRouting::Options& options)
{
    ServerView::Options view;
    view.server = options.server;
    view.clientName = "Quillmere routing";
    return view;
}

RoutingError notConnected(const ServerState& state)
{
    return routeFailures::serverFailure(routeFailures::readAudioList,
                                        state.lastError != 0 ? state.lastError : PA_ERR_CONNECTIONREFUSED);
}

// Every placer of the process, for an exit that skips the usual quit: Qt ends the
// program with exit() when its display goes away, and the streams must go home then too.
std::mutex placersMutex;
std::vector<std::weak_ptr<StreamPlacer>>& livePlacers()
{
    // Never destroyed: the exit handler runs after static objects are gone.
    static auto* placers = new std::vector<std::weak_ptr<StreamPlacer>>;
    return *placers;
}

void releaseAtExit()
{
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
    std::call_once(registered, [] { std::atexit(&releaseAtExit); });
    std::lock_guard lock(placersMutex);
    auto& placers = livePlacers();
    std::erase_if(placers, [](const auto& weak) { return weak.expired(); });
    placers.push_back(placer);
}

} // namespace

PulseAudioRouting::PulseAudioRouting()
    : PulseAudioRouting(Options{})
{
}

PulseAudioRouting::PulseAudioRouting(Options options)
    : PulseAudioRouting(std::make_shared<ServerView>(viewOptions(options)), options)
{
}

PulseAudioRouting::PulseAudioRouting(std::shared_ptr<ServerView> view, Options options)
    : options_(std::move(options))
    , view_(std::move(view))
    , streamsChanged_(std::make_shared<std::function<void()>>())
{
    StreamPlacer::Options placerOptions;
    placerOptions.helperEnvironment = options_.helperEnvironment;
    placerOptions.journalFile = options_.stateFolder
        ? RoutingJournal::fileFor(*options_.stateFolder, view_->options().server)
        : RoutingJournal::fileFor(view_->options().server);
    placer_ = std::make_shared<StreamPlacer>(*view_, std::move(placerOptions));
    watchForExit(placer_);
    listener_ = view_->addListener([handler = streamsChanged_](const ServerState&, const ServerChange& change) {
        using Kind = ServerChange::Kind;
        if (change.kind == Kind::restoreEntry || change.kind == Kind::restoreEntryWritten || change.kind == Kind::card)
            return;
        if (*handler)
            (*handler)();
    });
}

PulseAudioRouting::~PulseAudioRouting()
{
    view_->removeListener(listener_);
    // Gives the streams back while the connection is still there.
    placer_.reset();
}

std::vector<AudioDevice> PulseAudioRouting::outputDevices()
{
    const auto state = view_->settledState(firstConnection);
    if (!state.ready)
        throw notConnected(state);
    const auto routePrefix = buildInfo::organisationPrefix() + ".route.";
    std::vector<AudioDevice> devices;
    for (const auto& [index, sink] : state.sinks) {
        if (sink.channels == 0 || sink.name.starts_with(routePrefix))
            continue;
        AudioDevice device;
        device.id = sink.index;
        device.uid = sink.name;
        device.name = sink.description.empty() ? sink.name : sink.description;
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<PlaybackStream> PulseAudioRouting::playbackStreams()
{
    const auto state = view_->settledState(firstConnection);
    if (!state.ready)
        throw notConnected(state);
    const auto own = placer_->ownPlacements();
    const auto userPlaced = placer_->userPlacedStreams();
    const auto ownProcess = static_cast<std::int32_t>(getpid());
    std::vector<PlaybackStream> processes;
    for (const auto& [index, stream] : state.streams) {
        if (userPlaced.contains(index))
            continue; // put elsewhere by somebody else while routed: it stays there
        PlaybackStream process;
        process.id = index;
        process.processID = state.processIDOf(stream);
        if (process.processID == ownProcess)
            continue;
        process.applicationID = stream.applicationID;
        if (process.applicationID.empty())
            if (const auto client = state.clients.find(stream.client); client != state.clients.end())
                process.applicationID = client->second.applicationID;
        process.binary = stream.binary;
        process.executablePath = executablePath(process.processID);
        process.isPlaying = !stream.corked;
        // Where it plays on its own: for a stream a route holds, its own placement.
        const SinkFacts* device = state.sinkAt(stream.sink);
        if (const auto found = own.find(index); found != own.end())
            device = StreamPlacer::resolve(state, found->second);
        if (device)
            process.devices = {device->index};
        processes.push_back(std::move(process));
    }
    return processes;
}

std::shared_ptr<ApplicationRoute> PulseAudioRouting::makeRoute(const RoutingRequest& request)
{
    return std::make_shared<ApplicationAudioRoute>(placer_, view_, request, options_.now());
}

void PulseAudioRouting::setStreamsChangedHandler(std::function<void()> onChange)
{
    PulseConnection::Lock lock(view_->connection());
    *streamsChanged_ = std::move(onChange);
}

} // namespace quillmere
