#pragma once

#include "core/ApplicationRoutingBackend.h"

#include <QPointer>

namespace quillmere {

class RunningApplicationsWatcher;

// The desktop's applications as routing sees them, read from the shared
// running-applications watcher: a stream belongs to the application whose
// process (or nearest ancestor process) plays it, looked up the moment the
// stream is there, else to the installed application its own id names.
class DesktopRoutingApplications final : public RoutingApplicationsSource {
public:
    // The watcher must live on the main thread; once it is gone nothing is known.
    explicit DesktopRoutingApplications(RunningApplicationsWatcher* watcher);

    std::vector<RunningApplication> runningApplications() override;
    std::optional<std::string> applicationLocation(const std::string& id) override;
    std::vector<std::string> applicationIDs(const PlaybackStream& process) override;
    std::optional<std::string> applicationLocationForProcess(std::int32_t processID) override;
    // Watches the running applications while they are on screen.
    void setInSight(bool inSight) override;
    // Reads the process table again (only the processes that are new are read).
    void audioClientsChanged() override;

    ~DesktopRoutingApplications() override;

private:
    QPointer<RunningApplicationsWatcher> watcher_;
    bool inSight_ = false;
};

} // namespace quillmere
