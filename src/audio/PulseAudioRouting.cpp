#include "audio/PulseAudioRouting.h"

#include "audio/ApplicationAudioRoute.h"
#include "audio/PulseRoutingSession.h"
#include "core/BuildInfo.h"
#include "core/PlatformTexts.h"
#include "core/RoutingError.h"

#include <pulse/def.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include <unistd.h>

namespace quillmere {

namespace {

RoutingError readError(const char* operation, const PulseError& error)
{
    return RoutingError(std::string(operation) + std::string(platformTexts::statusAfterOperation)
                        + std::to_string(error.code()) + ".");
}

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
    session_ = std::make_shared<PulseRoutingSession>(std::move(sessionOptions));
}

PulseAudioRouting::~PulseAudioRouting() = default;

std::vector<AudioDevice> PulseAudioRouting::outputDevices()
{
    std::vector<RoutingSinkState> sinks;
    try {
        sinks = session_->sinks();
    } catch (const PulseError& error) {
        throw readError("Read audio list", error);
    }
    lastSinkRates_.clear();
    for (const auto& sink : sinks)
        lastSinkRates_.emplace_back(sink.index, sink.rate);
    const auto routePrefix = buildInfo::organisationPrefix() + ".route.";
    std::vector<AudioDevice> devices;
    for (const auto& sink : sinks) {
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
    std::vector<RoutingStreamState> streams;
    std::map<std::uint32_t, PulseRoutingSession::RoutedRecord> routed;
    try {
        streams = session_->streams();
        routed = session_->routedStreams();
    } catch (const PulseError& error) {
        throw readError("Read audio list", error);
    }
    // A routed stream found on another sink while the route's output is still there was
    // put there by somebody else: it stays where it was put, out of routing.
    for (const auto& stream : streams) {
        const auto record = routed.find(stream.index);
        if (record == routed.end() || stream.sink == record->second.target)
            continue;
        const bool targetPresent = std::any_of(lastSinkRates_.begin(), lastSinkRates_.end(),
                                               [&](const auto& sink) { return sink.first == record->second.target; });
        if (targetPresent) {
            session_->forgetRouted(stream.index);
            session_->noteUserPlaced(stream.index);
        }
    }
    const auto userPlaced = session_->userPlaced();
    const auto ownProcess = static_cast<std::int32_t>(getpid());
    std::vector<AudioProcess> processes;
    for (const auto& stream : streams) {
        if (stream.processID == ownProcess || userPlaced.contains(stream.index))
            continue;
        AudioProcess process;
        process.id = stream.index;
        process.processID = stream.processID;
        process.applicationID = stream.applicationID;
        process.binary = stream.binary;
        process.executablePath = executablePath(stream.processID);
        process.isPlaying = !stream.corked;
        const auto record = routed.find(stream.index);
        process.devices = {record != routed.end() ? record->second.origin : stream.sink};
        processes.push_back(std::move(process));
    }
    return processes;
}

double PulseAudioRouting::nominalSampleRate(std::uint32_t deviceID)
{
    for (const auto& [index, rate] : lastSinkRates_)
        if (index == deviceID)
            return rate;
    try {
        const auto sink = session_->sink(deviceID);
        if (!sink)
            throw PulseError(PA_ERR_NOENTITY);
        return sink->rate;
    } catch (const PulseError& error) {
        throw readError("Read audio state", error);
    }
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
