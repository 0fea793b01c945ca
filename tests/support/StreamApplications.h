#pragma once

#include "core/ApplicationRoutingBackend.h"

#include <map>

namespace quillmere::testsupport {

// The desktop side of routing, reduced to what the server tests need: no
// running applications, and a stream is known by its process (when the test
// named it) or by its application.id.
class StreamApplications final : public RoutingApplicationsSource {
public:
    std::map<std::int32_t, std::string> byProcess;

    std::vector<RunningApplication> runningApplications() override { return {}; }
    std::optional<std::string> applicationLocation(const std::string&) override { return std::nullopt; }
    std::vector<std::string> applicationIDs(const PlaybackStream& process) override
    {
        if (const auto found = byProcess.find(process.processID); found != byProcess.end())
            return {found->second};
        if (process.applicationID.empty())
            return {};
        return {process.applicationID};
    }
    std::optional<std::string> applicationLocationForProcess(std::int32_t) override { return std::nullopt; }
};

} // namespace quillmere::testsupport
