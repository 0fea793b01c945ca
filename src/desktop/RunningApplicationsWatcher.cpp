/*
 * Polls the process table while at least one user has called start without a matching stop. Each
 * tick rescans and emits the signal only when the list of applications differs.
 */
#include "desktop/RunningApplicationsWatcher.h"

#include <algorithm>

namespace quillmere {

RunningApplicationsWatcher::RunningApplicationsWatcher(ApplicationRoots roots, std::chrono::milliseconds interval,
                                                       QObject* parent)
    : QObject(parent)
    , scanner_(std::move(roots))
{
    timer_.setInterval(interval);
    // A late tick is fine; coarse timers let the system batch wake-ups.
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &RunningApplicationsWatcher::rescan);
}

void RunningApplicationsWatcher::start()
{
    if (users_++ == 0) {
        // Scans before the first tick, so the first user needn't wait an interval for a list.
        rescan();
        timer_.start();
    }
}

void RunningApplicationsWatcher::stop()
{
    // A surplus stop is ignored, so the count can't go negative and swallow a later start.
    if (users_ == 0)
        return;
    if (--users_ == 0)
        timer_.stop();
}

void RunningApplicationsWatcher::rescan()
{
    if (scanner_.rescan())
        emit changed();
}

std::string RunningApplicationsWatcher::applicationIDOfProcess(pid_t process) const
{
    for (const auto& running : scanner_.applications()) {
        // Relies on the scanner keeping process ids ascending.
        if (std::binary_search(running.processIDs.begin(), running.processIDs.end(), process))
            return running.application.id;
    }
    return {};
}

} // namespace quillmere
