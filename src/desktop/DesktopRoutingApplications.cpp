/*
 * Answers routing's questions about applications from a running-applications watcher: which ones
 * run, where one's desktop entry lies, and which ones own a stream or process. A stream is looked
 * up by process first and by its own id second; the location of a process chains both lookups,
 * from process to id to entry. Each query checks the watcher pointer first and gives an empty
 * result once the watcher is gone.
 */
#include "desktop/DesktopRoutingApplications.h"

#include "desktop/RunningApplicationsWatcher.h"

namespace quillmere {

DesktopRoutingApplications::DesktopRoutingApplications(RunningApplicationsWatcher* watcher)
    : watcher_(watcher)
{
}

DesktopRoutingApplications::~DesktopRoutingApplications()
{
    // Balances a start still in force, so the shared watcher isn't kept running for an owner that
    // is gone.
    setInSight(false);
}

void DesktopRoutingApplications::setInSight(bool inSight)
{
    // A repeated value ends here, so starts and stops reach the watcher strictly in turn.
    if (inSight == inSight_)
        return;
    inSight_ = inSight;
    if (!watcher_)
        return;
    if (inSight)
        watcher_->start();
    else
        watcher_->stop();
}

void DesktopRoutingApplications::audioClientsChanged()
{
    if (watcher_)
        watcher_->rescan();
}

std::vector<RunningApplication> DesktopRoutingApplications::runningApplications()
{
    std::vector<RunningApplication> result;
    if (!watcher_)
        return result;
    for (const auto& running : watcher_->applications()) {
        RunningApplication application;
        application.id = running.application.id;
        application.name = running.application.name;
        application.url = running.application.url;
        application.isRegular = running.isRegular;
        result.push_back(std::move(application));
    }
    return result;
}

std::optional<std::string> DesktopRoutingApplications::applicationLocation(const std::string& id)
{
    if (!watcher_)
        return std::nullopt;
    if (const auto* entry = watcher_->catalog().byID(id))
        return entry->path;
    return std::nullopt;
}

std::vector<std::string> DesktopRoutingApplications::applicationIDs(const PlaybackStream& process)
{
    if (!watcher_)
        return {};
    if (process.processID > 0) {
        // One process can map to several applications; all of them are returned, and the stream's
        // own id is tried only when there are none.
        if (auto ids = watcher_->applicationsOfProcess(process.processID); !ids.empty())
            return ids;
    }
    // Sandboxed players report a process id from another namespace; their own id still names them.
    if (!process.applicationID.empty() && watcher_->catalog().byID(process.applicationID) != nullptr)
        return {process.applicationID};
    return {};
}

std::optional<std::string> DesktopRoutingApplications::applicationLocationForProcess(std::int32_t processID)
{
    if (!watcher_ || processID <= 0)
        return std::nullopt;
    const auto ids = watcher_->applicationsOfProcess(processID);
    if (ids.empty())
        return std::nullopt;
    return applicationLocation(ids.front());
}

} // namespace quillmere
