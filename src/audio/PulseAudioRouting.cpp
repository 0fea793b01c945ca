#include "audio/PulseAudioRouting.h"

#include "audio/ApplicationAudioRoute.h"
#include "audio/RouteFailures.h"
#include "core/BuildInfo.h"

#include <pulse/def.h>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace quillmere {

namespace {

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

} // namespace

PulseAudioRouting::PulseAudioRouting() : PulseAudioRouting(Options{}) {}

PulseAudioRouting::PulseAudioRouting(Options options) : options_(std::move(options))
{
    PulseRoutingSession::Options sessionOptions;
    sessionOptions.server = options_.server;
    sessionOptions.timeout = options_.timeout;
    sessionOptions.helperEnvironment = options_.helperEnvironment;
    sessionOptions.retryInterval = options_.retryInterval;
    sessionOptions.journalFile = options_.stateFolder ? RoutingJournal::fileFor(*options_.stateFolder, options_.server)
                                                      : RoutingJournal::fileFor(options_.server);
    session_ = std::make_shared<PulseRoutingSession>(std::move(sessionOptions));
}

PulseAudioRouting::~PulseAudioRouting() = default;

std::vector<AudioDevice> PulseAudioRouting::outputDevices()
{
    try {
        devicesSeen_ = session_->snapshot(false);
    } catch (const PulseError& error) {
        throw routeFailures::serverFailure(routeFailures::readAudioList, error.code());
    }
    const auto routePrefix = buildInfo::organisationPrefix() + ".route.";
    std::vector<AudioDevice> devices;
    for (const auto& sink : devicesSeen_->sinks) {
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

std::vector<AudioProcess> PulseAudioRouting::audioProcesses()
{
    std::vector<PulseRoutingSession::ReportedStream> streams;
    try {
        streamsSeen_ = session_->snapshot(true);
        // The devices this refresh read came from the same connection, or their indices mean nothing here.
        if (devicesSeen_ && devicesSeen_->epoch != streamsSeen_->epoch)
            throw PulseError(PA_ERR_CONNECTIONTERMINATED);
        streams = session_->reportStreams(*streamsSeen_);
    } catch (const PulseError& error) {
        throw routeFailures::serverFailure(routeFailures::readAudioList, error.code());
    }
    const auto ownProcess = static_cast<std::int32_t>(getpid());
    std::vector<AudioProcess> processes;
    for (const auto& [stream, device] : streams) {
        if (stream.processID == ownProcess)
            continue;
        AudioProcess process;
        process.id = stream.index;
        process.processID = stream.processID;
        process.applicationID = stream.applicationID;
        process.binary = stream.binary;
        process.executablePath = executablePath(stream.processID);
        process.isPlaying = !stream.corked;
        if (device)
            process.devices = {*device};
        processes.push_back(std::move(process));
    }
    return processes;
}

double PulseAudioRouting::nominalSampleRate(std::uint32_t deviceID)
{
    for (const auto* seen : {&streamsSeen_, &devicesSeen_})
        if (*seen)
            if (const auto* sink = (*seen)->sinkAt(deviceID))
                return session_->reportedRate(**seen, *sink);
    try {
        auto fresh = session_->snapshot(false);
        if (const auto* sink = fresh.sinkAt(deviceID))
            return session_->reportedRate(fresh, *sink);
    } catch (const PulseError& error) {
        throw routeFailures::serverFailure(routeFailures::readAudioState, error.code());
    }
    throw routeFailures::serverFailure(routeFailures::readAudioState, PA_ERR_NOENTITY);
}

std::shared_ptr<ApplicationRoute> PulseAudioRouting::makeRoute(const RoutingRequest& request)
{
    return std::make_shared<ApplicationAudioRoute>(session_, request, options_.now());
}

void PulseAudioRouting::setStreamsChangedHandler(std::function<void()> onChange)
{
    session_->setStreamsChangedHandler(std::move(onChange));
}

} // namespace quillmere
