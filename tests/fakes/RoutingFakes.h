#pragma once

#include "core/ApplicationRoutingBackend.h"
#include "core/RoutingError.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A scripted sound server for the routing tests: it places every routed
// application at once unless told otherwise.
namespace quillmere::testing {

class FakeRoutingBackend final : public ApplicationRoutingBackend {
public:
    std::vector<AudioDevice> devices;
    std::vector<PlaybackStream> processes;
    std::optional<std::string> readFailure;
    std::function<void()> streamsChanged;
    std::function<void()> onRead; // runs at every read

    // The routes last asked for, by application.
    std::map<std::string, RoutingRequest> routes;
    int setRoutesCount = 0;
    int retryCount = 0;
    // Applications whose streams are still on their way.
    std::set<std::string> moving;
    // Applications whose moves the server refuses, with why; a retry clears them
    // unless `refusesAgain`.
    std::map<std::string, std::string> refusals;
    bool refusesAgain = false;

    std::vector<AudioDevice> outputDevices() override
    {
        if (onRead)
            onRead();
        if (readFailure)
            throw RoutingError(*readFailure);
        return devices;
    }
    std::vector<PlaybackStream> playbackStreams() override { return processes; }
    void setRoutes(const std::vector<RoutingRequest>& requests) override
    {
        ++setRoutesCount;
        routes.clear();
        for (const auto& request : requests)
            routes.emplace(request.app.applicationID, request);
    }
    RouteProgress progress(const std::string& applicationID) override
    {
        RouteProgress progress;
        if (!routes.contains(applicationID))
            return progress;
        if (const auto refused = refusals.find(applicationID); refused != refusals.end())
            progress.failure = refused->second;
        else
            progress.placed = !moving.contains(applicationID);
        return progress;
    }
    void retry() override
    {
        ++retryCount;
        if (!refusesAgain)
            refusals.clear();
    }
    void setStreamsChangedHandler(std::function<void()> onChange) override { streamsChanged = std::move(onChange); }
};

class FakeApplicationsSource final : public RoutingApplicationsSource {
public:
    std::vector<RunningApplication> running;
    std::map<std::string, std::string> installed;
    std::map<std::int32_t, std::string> locationsByProcess;

    std::vector<RunningApplication> runningApplications() override { return running; }
    std::optional<std::string> applicationLocation(const std::string& id) override
    {
        const auto found = installed.find(id);
        return found == installed.end() ? std::nullopt : std::optional(found->second);
    }
    // Several candidates for one process, nearest first; else the stream's own id.
    std::map<std::int32_t, std::vector<std::string>> idsByProcess;
    std::vector<std::string> applicationIDs(const PlaybackStream& process) override
    {
        if (const auto found = idsByProcess.find(process.processID); found != idsByProcess.end())
            return found->second;
        if (process.applicationID.empty())
            return {};
        return {process.applicationID};
    }
    std::optional<std::string> applicationLocationForProcess(std::int32_t processID) override
    {
        const auto found = locationsByProcess.find(processID);
        return found == locationsByProcess.end() ? std::nullopt : std::optional(found->second);
    }
};

} // namespace quillmere::testing
