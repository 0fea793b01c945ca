/*
 * Passes the identifiers of running applications from the watcher to the model. Watcher and
 * session signals all lead to refresh, which rescans and reports the whole set. The watcher runs
 * only while needsWatcher() holds; watcherStarted_ records whether it was started from here, and
 * followNeed brings the two into line when rules come into force or lapse.
 */
#include "desktop/ApplicationProfileMonitor.h"

#include "core/BuildInfo.h"
#include "desktop/RunningApplicationsWatcher.h"
#include "desktop/SessionSignals.h"

#include <set>

namespace quillmere {

ApplicationProfileMonitor::ApplicationProfileMonitor(std::shared_ptr<RunningApplicationsReceiver> model,
                                                     bool isDevelopment, RunningApplicationsWatcher* watcher,
                                                     SessionSignals* sessionSignals, QObject* parent)
    : QObject(parent)
    , model_(std::move(model))
    , isDevelopment_(isDevelopment)
    , watcher_(watcher)
    , sessionSignals_(sessionSignals)
{
}

ApplicationProfileMonitor::~ApplicationProfileMonitor()
{
    // The watcher isn't owned here, so it has to be told to stop or it would go on running.
    stop();
}

void ApplicationProfileMonitor::start()
{
    if (isWatching())
        return;
    // Launches and quits: the watcher's list changed.
    if (watcher_) {
        connections_.push_back(connect(watcher_, &RunningApplicationsWatcher::changed, this, [this] {
            // rescan() inside refresh may emit changed at once; without this flag refresh would
            // call itself again.
            if (!refreshing_)
                refresh();
        }));
    }
    if (sessionSignals_) {
        connections_.push_back(
            connect(sessionSignals_, &SessionSignals::resumed, this, &ApplicationProfileMonitor::refresh));
        connections_.push_back(
            connect(sessionSignals_, &SessionSignals::sessionActivated, this, &ApplicationProfileMonitor::refresh));
    }
    // Set before needsWatcher() is asked, which is false while watching_ is false.
    watching_ = true;
    // Started before the first report, which is the refresh below.
    if (needsWatcher() && watcher_) {
        watcher_->start();
        watcherStarted_ = true;
    }
    refresh();
}

void ApplicationProfileMonitor::setRulesInForce(bool inForce)
{
    if (inForce == rulesInForce_)
        return;
    rulesInForce_ = inForce;
    // Before start() this changes nothing further, as needsWatcher() and watcherStarted_ are both
    // false; start() then uses the stored flag.
    followNeed();
}

void ApplicationProfileMonitor::followNeed()
{
    if (!watcher_ || needsWatcher() == watcherStarted_)
        return;
    watcherStarted_ = needsWatcher();
    if (watcherStarted_) {
        watcher_->start();
        refresh();
    } else {
        // No report follows, so the model is left with the set it last received.
        watcher_->stop();
    }
}

void ApplicationProfileMonitor::refresh()
{
    if (!watcherStarted_)
        return; // nothing asks for the running applications
    std::set<std::string> ids;
    bool releaseBuildRuns = false;
    if (watcher_) {
        refreshing_ = true;
        watcher_->rescan();
        refreshing_ = false;
        const auto releaseID = buildInfo::organisationPrefix() + ".app";
        for (const auto& running : watcher_->applications()) {
            ids.insert(running.application.id);
            releaseBuildRuns = releaseBuildRuns || running.application.id == releaseID;
        }
    }
    // Only a development build touches the block reason. Passing nullopt withdraws an earlier one
    // once the release build has quit.
    if (isDevelopment_) {
        model_->setOutputControlBlockReason(releaseBuildRuns ? std::optional<std::string>(releaseBuildRunningReason)
                                                             : std::nullopt);
    }
    model_->updateRunningApplications(ids);
}

void ApplicationProfileMonitor::stop()
{
    if (!isWatching())
        return;
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    watching_ = false;
    // Goes by the record, because needsWatcher() is already false once watching_ is cleared.
    if (watcher_ && watcherStarted_)
        watcher_->stop();
    watcherStarted_ = false;
}

} // namespace quillmere
