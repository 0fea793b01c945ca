#pragma once

#include "desktop/RunningApplications.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace quillmere {

// Rescans the process table on a timer while anyone watches and tells when
// the running applications changed. Shared by the profile monitor and the
// routing layer; lives on the main thread.
class RunningApplicationsWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultInterval{1000};

    explicit RunningApplicationsWatcher(ApplicationRoots roots, std::chrono::milliseconds interval = defaultInterval,
                                        QObject* parent = nullptr);

    // Watching runs while at least one user has started and not yet stopped it.
    void start();
    void stop();
    bool isWatching() const { return users_ > 0; }

    // Rescans now; emits changed() when something changed.
    void rescan();
    const std::vector<RunningDesktopApplication>& applications() const { return scanner_.applications(); }
    // The id of the application a process belongs to, or empty.
    std::string applicationIDOfProcess(pid_t process) const;
    // The applications a process may be, nearest first (see RunningApplicationsScanner).
    std::vector<std::string> applicationsOfProcess(pid_t process) const
    {
        return scanner_.applicationsOfProcess(process);
    }
    // The desktop entries the last scan matched processes against.
    const DesktopEntryCatalog& catalog() const { return scanner_.catalog(); }

signals:
    void changed();

private:
    RunningApplicationsScanner scanner_;
    QTimer timer_;
    int users_ = 0;
};

} // namespace quillmere
