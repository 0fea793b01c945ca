#include "LaunchSequence.h"

namespace quillmere {

void runLaunch(LaunchSteps& steps, const LaunchOptions& options)
{
    steps.installApplicationIcon();
    steps.installMenus();
    if (options.isPreview && options.appearance)
        steps.forceAppearance(*options.appearance);
    steps.assembleEngine();
    steps.migrateToIndependentAppOutputs();
    steps.startRouting();
    steps.createLoginItem();
    // Rules for running applications are known before the first enforcing refresh.
    if (!options.isPreview)
        steps.startApplicationMonitor();
    steps.startEngine();
    steps.buildPanel();

    if (isWindowMode(options.mode)) {
        steps.showWindow(windowTitle(options.mode));
        return;
    }
    steps.setUpTray();

    // A preview in the tray opens as on a first launch every time.
    if (!options.isPreview) {
        if (steps.hasLaunchedBefore())
            return;
        steps.markLaunched();
    }
    steps.schedulePopup(firstLaunchPopupDelay);
}

void runTermination(TerminationSteps& steps)
{
    steps.stopRouting();
    steps.stopEngine();
    steps.stopApplicationMonitor();
    steps.removeSessionObservers();
}

} // namespace quillmere
