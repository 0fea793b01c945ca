#pragma once

#include "Modes.h"

#include <chrono>
#include <string>

// The fixed order of a start and of an end, apart from the parts that carry it out.
namespace quillmere {

class LaunchSteps {
public:
    virtual ~LaunchSteps() = default;

    virtual void installApplicationIcon() = 0;
    virtual void installMenus() = 0;
    virtual void forceAppearance(ForcedAppearance appearance) = 0;
    virtual void assembleEngine() = 0;
    virtual void migrateToIndependentAppOutputs() = 0;
    virtual void startRouting() = 0;
    virtual void createLoginItem() = 0;
    // Its first report reaches the model before this returns.
    virtual void startApplicationMonitor() = 0;
    virtual void startEngine() = 0;
    virtual void buildPanel() = 0;
    virtual void showWindow(const std::string& title) = 0;
    virtual void setUpTray() = 0;
    virtual bool hasLaunchedBefore() = 0;
    virtual void markLaunched() = 0;
    virtual void schedulePopup(std::chrono::milliseconds delay) = 0;
};

class TerminationSteps {
public:
    virtual ~TerminationSteps() = default;

    // Routed streams go back to their own outputs first.
    virtual void stopRouting() = 0;
    virtual void stopEngine() = 0;
    virtual void stopApplicationMonitor() = 0;
    virtual void removeSessionObservers() = 0;
};

// The first-launch popup opens this long after the start.
inline constexpr std::chrono::milliseconds firstLaunchPopupDelay{400};

void runLaunch(LaunchSteps& steps, const LaunchOptions& options);
void runTermination(TerminationSteps& steps);

} // namespace quillmere
