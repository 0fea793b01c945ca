#pragma once

#include "core/RunningApplicationsReceiver.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <string_view>
#include <vector>

namespace quillmere {

class RunningApplicationsWatcher;
class SessionSignals;

// Tells the switcher model which applications run while application rules are
// in force: after every launch, quit, wake from sleep and return to this
// session it hands over the whole set of running identifiers. In a
// development build it also makes the model yield the default output while
// the installed release build runs. Main thread only.
class ApplicationProfileMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr std::string_view releaseBuildRunningReason =
        "The installed Quillmere is running. Quit it to control audio from this dev build; independent "
        "application routing remains available.";

    // Stopped; nothing is watched until start(). sessionSignals may be null.
    ApplicationProfileMonitor(std::shared_ptr<RunningApplicationsReceiver> model, bool isDevelopment,
                              RunningApplicationsWatcher* watcher, SessionSignals* sessionSignals,
                              QObject* parent = nullptr);
    ~ApplicationProfileMonitor() override;

    // Begins watching and reports once. Does nothing while watching.
    void start();
    // Reads the running applications again and reports them.
    void refresh();
    // Ends watching. Harmless while stopped.
    void stop();
    bool isWatching() const { return watching_; }
    // Application rules make profiles follow launches and quits; without any,
    // the process table is not watched for them (a development build always
    // watches for the installed release build).
    void setRulesInForce(bool inForce);

private:
    std::shared_ptr<RunningApplicationsReceiver> model_;
    bool isDevelopment_;
    QPointer<RunningApplicationsWatcher> watcher_;
    QPointer<SessionSignals> sessionSignals_;
    std::vector<QMetaObject::Connection> connections_;
    bool watching_ = false;
    bool refreshing_ = false;
    bool rulesInForce_ = false;
    bool watcherStarted_ = false;

    bool needsWatcher() const { return watching_ && (rulesInForce_ || isDevelopment_); }
    void followNeed();
};

} // namespace quillmere
