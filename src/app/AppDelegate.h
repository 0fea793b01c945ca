#pragma once

#include "LaunchSequence.h"
#include "Modes.h"
#include "TrayIcons.h"
#include "core/Observable.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace quillmere {

class ApplicationProfileMonitor;
class ApplicationRoutingBackend;
class ApplicationRoutingController;
class AudioHardwareControlling;
class ServerView;
class TrayHostWatcher;
class Defaults;
class DesktopAppearance;
class LoginItemController;
class ModelWatcher;
class OutputChangeNotifier;
class PanelPopup;
class PanelWindow;
class QtMainQueue;
class RunningApplicationsWatcher;
class SessionSignals;
class SwitcherModel;
class SwitcherSettings;

// The program's composition root: assembles the engine for the mode, shows
// the panel from the tray or in a window, and takes everything down again in
// a fixed order. Main thread.
class AppDelegate final : public QObject, private LaunchSteps, private TerminationSteps {
    Q_OBJECT

public:
    // Where the login item points: the program a user starts.
    AppDelegate(LaunchOptions options, std::string launcherPath, QObject* parent = nullptr);
    ~AppDelegate() override;

    void launch();
    // Runs once; later calls do nothing.
    void terminate();

    // "Show Quillmere", a second start, the first launch.
    void openPanel();
    void togglePopup();
    void showPopup();

    const LaunchOptions& options() const { return options_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QWidget* window() const;
    bool isPaused() const;
    // The engine, once launched.
    const std::shared_ptr<SwitcherModel>& model() const { return model_; }

signals:
    void trayIconUpdated();

private:
    // LaunchSteps
    void installApplicationIcon() override;
    void installMenus() override;
    void forceAppearance(ForcedAppearance appearance) override;
    void assembleEngine() override;
    void migrateToIndependentAppOutputs() override;
    void startRouting() override;
    void createLoginItem() override;
    void startApplicationMonitor() override;
    void startEngine() override;
    void buildPanel() override;
    void showWindow(const std::string& title) override;
    void setUpTray() override;
    bool hasLaunchedBefore() override;
    void markLaunched() override;
    void schedulePopup(std::chrono::milliseconds delay) override;

    // TerminationSteps
    void stopRouting() override;
    void stopEngine() override;
    void stopApplicationMonitor() override;
    void removeSessionObservers() override;

    void updateStatusItem();
    void followTrayAvailability();
    void showFallbackWindow();
    PanelWindow* ensureWindow(const QString& title, bool closeEndsProgram);
    void hostPanelIn(QWidget* host);
    void ensurePanel();
    bool trayIsDark() const;
    void refreshBeforeShowing();

    LaunchOptions options_;
    std::string launcherPath_;
    bool terminated_ = false;

    std::shared_ptr<QtMainQueue> mainQueue_;
    std::shared_ptr<Defaults> defaults_;
    // The one view of the sound server, lent to the device layer and routing; absent in preview.
    std::unique_ptr<ServerView> serverView_;
    std::shared_ptr<AudioHardwareControlling> hardware_;
    std::shared_ptr<SwitcherModel> model_;
    std::shared_ptr<ApplicationRoutingBackend> routingBackend_;
    std::unique_ptr<ApplicationRoutingController> routing_;
    std::unique_ptr<LoginItemController> loginItem_;
    std::unique_ptr<RunningApplicationsWatcher> watcher_;
    std::unique_ptr<SessionSignals> sessionSignals_;
    std::unique_ptr<ApplicationProfileMonitor> profileMonitor_;
    std::unique_ptr<DesktopAppearance> appearance_;

    QPointer<QWidget> panel_;
    std::unique_ptr<PanelPopup> popup_;
    std::unique_ptr<PanelWindow> window_;
    QSystemTrayIcon* tray_ = nullptr;
    TrayIcons trayIcons_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<TrayHostWatcher> trayHosts_;
    bool trayWasAvailable_ = false;

    // The tray follows the model at most once per turn of the event loop, after the change.
    std::unique_ptr<ModelWatcher> statusWatcher_;
    std::unique_ptr<SwitcherSettings> switcherSettings_;
    std::unique_ptr<OutputChangeNotifier> outputChangeNotifier_;
    Observation rulesObservation_;
    std::vector<QMetaObject::Connection> sessionObservers_;
};

} // namespace quillmere
