#include "AppDelegate.h"

#include "PanelFactory.h"
#include "PanelPopup.h"
#include "PanelWindow.h"
#include "QuillmereArtwork.h"
#include "StartMarks.h"
#include "StatusPresentation.h"
#include "TrayHostWatcher.h"
#include "editor/ModelWatcher.h"

#include "AppearanceSettings.h"
#include "audio/PulseAudioHardware.h"
#include "audio/PulseAudioRouting.h"
#include "audio/ServerView.h"
#include "core/ApplicationRoutingController.h"
#include "core/Diagnostics.h"
#include "core/PreviewHardware.h"
#include "core/PreviewStore.h"
#include "core/SwitcherModel.h"
#include "core/SwitcherSettings.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/ApplicationProfileMonitor.h"
#include "desktop/DesktopAppearance.h"
#include "desktop/DesktopRoutingApplications.h"
#include "desktop/DevelopmentPreferencesStore.h"
#include "desktop/LoginItemController.h"
#include "desktop/OutputChangeNotifier.h"
#include "desktop/QtMainQueue.h"
#include "desktop/RunningApplicationsWatcher.h"
#include "desktop/SessionSignals.h"
#include "desktop/SettingsDefaults.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr const char* hasLaunchedKey = "quillmere.hasLaunched";

void addQuitShortcut(QWidget* host)
{
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), host);
    quit->setContext(Qt::WindowShortcut);
    QObject::connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit);
}

} // namespace

AppDelegate::AppDelegate(LaunchOptions options, std::string launcherPath, QObject* parent)
    : QObject(parent)
    , options_(options)
    , launcherPath_(std::move(launcherPath))
    , mainQueue_(std::make_shared<QtMainQueue>())
{
}

AppDelegate::~AppDelegate()
{
    terminate();
    statusWatcher_.reset();
    outputChangeNotifier_.reset();
    switcherSettings_.reset();
    rulesObservation_.reset();
    // Windows first, then the engine in reverse order of assembly. The routing
    // backend gives every routed stream back before the view of the server closes.
    trayHosts_.reset();
    delete tray_;
    tray_ = nullptr;
    trayMenu_.reset();
    delete panel_.data();
    popup_.reset();
    window_.reset();
    profileMonitor_.reset();
    routing_.reset();
    routingBackend_.reset();
    loginItem_.reset();
    sessionSignals_.reset();
    watcher_.reset();
    model_.reset();
    hardware_.reset();
    appearance_.reset();
}

void AppDelegate::launch()
{
    runLaunch(*this, options_);
}

void AppDelegate::terminate()
{
    if (terminated_ || !model_)
        return;
    terminated_ = true;
    runTermination(*this);
}

// Launch steps, in the order runLaunch calls them.

void AppDelegate::installApplicationIcon()
{
    QApplication::setWindowIcon(QuillmereArtwork::applicationIcon());
}

void AppDelegate::installMenus()
{
    // No shortcuts shown here: the tray menu has no window whose keys they
    // could work in. Ctrl+Q works in the panel's own windows.
    trayMenu_ = std::make_unique<QMenu>();
    auto* show = trayMenu_->addAction(QStringLiteral("Show Quillmere"));
    connect(show, &QAction::triggered, this, &AppDelegate::openPanel);
    trayMenu_->addSeparator();
    auto* quit = trayMenu_->addAction(QStringLiteral("Quit Quillmere"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    // The desktop's appearance drives the kit, and follows its changes.
    appearance_ = std::make_unique<DesktopAppearance>();
    auto& settings = AppearanceSettings::shared();
    settings.setDesktopAppearanceReader([appearance = appearance_.get()]() -> std::optional<Appearance> {
        const auto dark = appearance->prefersDark();
        if (!dark)
            return std::nullopt;
        return *dark ? Appearance::Dark : Appearance::Light;
    });
    settings.setDesktopReduceMotionReader([appearance = appearance_.get()] { return appearance->reduceMotion(); });
    connect(appearance_.get(), &DesktopAppearance::changed, this, [this] {
        AppearanceSettings::shared().desktopSettingsChanged();
        updateStatusItem();
    });
    markStart("menus");
}

void AppDelegate::forceAppearance(ForcedAppearance appearance)
{
    AppearanceSettings::shared().setAppearanceOverride(appearance == ForcedAppearance::light ? Appearance::Light
                                                                                             : Appearance::Dark);
}

void AppDelegate::assembleEngine()
{
    std::unique_ptr<PreferencesStoring> store;
    if (options_.isPreview) {
        hardware_ = std::make_shared<PreviewHardware>();
        store = std::make_unique<PreviewStore>();
    } else {
        defaults_ = std::shared_ptr<Defaults>(SettingsDefaults::forDomain(standardDomain(options_.isDevelopment)));
        // One view of the sound server for switching and routing alike.
        serverView_ = std::make_unique<ServerView>(ServerView::Options{});
        hardware_ = std::make_shared<PulseAudioHardware>(mainQueue_, *serverView_);
        if (options_.isDevelopment)
            store = std::make_unique<DevelopmentPreferencesStore>(
                *defaults_, [] { return SettingsDefaults::forDomain(releaseDomain()); });
        else
            store = std::make_unique<UserDefaultsPreferencesStore>(*defaults_);
        watcher_ = std::make_unique<RunningApplicationsWatcher>(ApplicationRoots::fromEnvironment());
    }
    model_ = SwitcherModel::create(hardware_, std::move(store), mainQueue_);
    if (defaults_) {
        switcherSettings_ = std::make_unique<SwitcherSettings>(*model_, defaults_);
        // Automatic switches are told through the desktop's notifications.
        outputChangeNotifier_ = std::make_unique<OutputChangeNotifier>(*model_, QDBusConnection::sessionBus());
    }
    markStart("engine assembled");
}

void AppDelegate::migrateToIndependentAppOutputs()
{
    model_->migrateToIndependentAppOutputs();
}

void AppDelegate::startRouting()
{
    ApplicationRoutingController::Environment environment;
    environment.mainQueue = mainQueue_.get();
    environment.defaults = defaults_;
    if (!options_.isPreview) {
        routingBackend_ = std::make_shared<PulseAudioRouting>(*serverView_, PulseAudioRouting::Options{});
        environment.backend = routingBackend_;
        environment.applications = std::make_shared<DesktopRoutingApplications>(watcher_.get());
    }
    routing_ = std::make_unique<ApplicationRoutingController>(std::move(environment), options_.isPreview);
    routing_->start();
    markStart("routing");
}

void AppDelegate::createLoginItem()
{
    loginItem_ =
        std::make_unique<LoginItemController>(options_.isPreview, LoginItemLocation::fromEnvironment(launcherPath_));
}

void AppDelegate::startApplicationMonitor()
{
    sessionSignals_ = std::make_unique<SessionSignals>();
    profileMonitor_ = std::make_unique<ApplicationProfileMonitor>(model_, options_.isDevelopment, watcher_.get(),
                                                                  sessionSignals_.get());
    // Launches and quits matter only while some application has a profile.
    const auto followRules = [this] { profileMonitor_->setRulesInForce(!model_->preferences().appRules.empty()); };
    followRules();
    rulesObservation_ = model_->observe(followRules);
    profileMonitor_->start();
    markStart("application monitor");
}

void AppDelegate::startEngine()
{
    model_->start();
    markStart("engine started");
}

void AppDelegate::buildPanel()
{
    // In the tray the panel is first needed on a click: it is made on the first
    // idle turn after the icon is up, so that the icon does not wait for it.
    if (!isTrayMode(options_.mode))
        ensurePanel();
}

void AppDelegate::ensurePanel()
{
    if (panel_ || !model_)
        return;
    // The sound settings open in a window of their own, which the popup would cover.
    panel_ = createPanel(
        *model_, *loginItem_, routing_.get(), [] { QCoreApplication::quit(); },
        [this] {
            if (popup_)
                popup_->hide();
        });
    // A window without area is never mapped: even a panel with nothing to show opens.
    panel_->setMinimumHeight(std::max(panel_->minimumHeight(), 100));
    markStart("panel built");
}

void AppDelegate::showWindow(const std::string& title)
{
    auto* window = ensureWindow(QString::fromStdString(title), closingWindowEndsProgram(options_.mode));
    hostPanelIn(window);
    window->adjustSize();
    if (const auto* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->bringForward();
}

void AppDelegate::setUpTray()
{
    popup_ = std::make_unique<PanelPopup>();
    auto* layout = new QVBoxLayout(popup_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    addQuitShortcut(popup_.get());

    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(trayMenu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click also sends its first click as a trigger; toggling twice would flash the panel.
        if (reason == QSystemTrayIcon::Trigger)
            togglePopup();
    });
    updateStatusItem();

    // Status updates run after the change, on the next turn of the event loop.
    statusWatcher_ = std::make_unique<ModelWatcher>(
        *model_, [this] { updateStatusItem(); }, nullptr);

    // After a wake or a return to this session the devices may have changed.
    if (!sessionSignals_)
        sessionSignals_ = std::make_unique<SessionSignals>();
    const auto devicesMayHaveChanged = [model = std::weak_ptr(model_)] {
        if (const auto strong = model.lock())
            strong->devicesMayHaveChanged();
    };
    sessionObservers_.push_back(connect(sessionSignals_.get(), &SessionSignals::resumed, this, devicesMayHaveChanged));
    sessionObservers_.push_back(
        connect(sessionSignals_.get(), &SessionSignals::sessionActivated, this, devicesMayHaveChanged));

    tray_->show();
    // A tray host that comes or goes is told, never looked for.
    trayHosts_ = TrayHostWatcher::forApplication();
    connect(trayHosts_.get(), &TrayHostWatcher::changed, this, &AppDelegate::followTrayAvailability);
    trayWasAvailable_ = trayHosts_->hostPresent();
    if (!trayWasAvailable_)
        showFallbackWindow();
    // The first opening is as quick as the others: the popup's window and the
    // panel's layout are made once the event loop is idle after the start.
    QTimer::singleShot(0, this, [this] {
        ensurePanel();
        if (!panel_ || panel_->parentWidget() != nullptr || !popup_)
            return;
        hostPanelIn(popup_.get());
        popup_->adjustSize();
        popup_->winId();
    });
    markStart("tray");
}

bool AppDelegate::hasLaunchedBefore()
{
    return defaults_ && defaults_->boolean(hasLaunchedKey).value_or(false);
}

void AppDelegate::markLaunched()
{
    if (!defaults_)
        return;
    try {
        defaults_->setBoolean(hasLaunchedKey, true);
    } catch (const std::exception& error) {
        // Unwritable settings: the popup opens again next time, nothing worse.
        diagnostics::report(diagnostics::Category::desktop, "Couldn't note the first launch: ", error);
    }
}

void AppDelegate::schedulePopup(std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, this, [this] {
        if (tray_ != nullptr && trayHosts_ && trayHosts_->hostPresent())
            showPopup();
    });
}

// Termination steps.

void AppDelegate::stopRouting()
{
    if (routing_)
        routing_->stop();
}

void AppDelegate::stopEngine()
{
    if (model_)
        model_->stop();
}

void AppDelegate::stopApplicationMonitor()
{
    if (profileMonitor_)
        profileMonitor_->stop();
}

void AppDelegate::removeSessionObservers()
{
    for (const auto& connection : sessionObservers_)
        disconnect(connection);
    sessionObservers_.clear();
}

// Presentation.

QWidget* AppDelegate::window() const
{
    return window_.get();
}

bool AppDelegate::isPaused() const
{
    return model_ && !model_->automaticSwitching();
}

void AppDelegate::openPanel()
{
    if (isWindowMode(options_.mode)) {
        if (window_)
            window_->bringForward();
        return;
    }
    if (tray_ != nullptr && trayHosts_ && trayHosts_->hostPresent())
        showPopup();
    else
        showFallbackWindow();
}

void AppDelegate::togglePopup()
{
    if (!popup_)
        return;
    if (popup_->isVisible()) {
        popup_->hide();
        return;
    }
    // The click on the icon that closed the popup should not reopen it.
    if (popup_->closedJustNow())
        return;
    showPopup();
}

void AppDelegate::showPopup()
{
    if (tray_ == nullptr || !popup_)
        return;
    refreshBeforeShowing();
    hostPanelIn(popup_.get());
    const QRect geometry = tray_->geometry();
    popup_->showNear(geometry.isEmpty() ? std::nullopt : std::optional<QRect>(geometry));
}

void AppDelegate::refreshBeforeShowing()
{
    loginItem_->refresh();
    model_->refresh(false);
}

void AppDelegate::updateStatusItem()
{
    if (tray_ == nullptr)
        return;
    const bool paused = !model_->automaticSwitching();
    const auto device = model_->currentDevice();
    // Most updates change nothing the tray shows; the host is told only of real changes.
    const QIcon& icon = trayIcons_.icon(paused, QuillmereArtwork::trayInk(trayIsDark()));
    if (tray_->icon().cacheKey() != icon.cacheKey())
        tray_->setIcon(icon);
    const auto toolTip = QString::fromStdString(
        statusTooltip(device ? std::optional<std::string>(device->name) : std::nullopt, !paused));
    if (tray_->toolTip() != toolTip)
        tray_->setToolTip(toolTip);
    emit trayIconUpdated();
}

bool AppDelegate::trayIsDark() const
{
    // Tray hosts follow the desktop's light or dark style; without one, the palette tells.
    if (appearance_) {
        if (const auto dark = appearance_->prefersDark())
            return *dark;
    }
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void AppDelegate::followTrayAvailability()
{
    const bool available = trayHosts_->hostPresent();
    if (available == trayWasAvailable_)
        return;
    trayWasAvailable_ = available;
    if (!available) {
        // The host went away: the panel stays reachable in a window.
        if (popup_)
            popup_->hide();
        showFallbackWindow();
    }
}

void AppDelegate::showFallbackWindow()
{
    auto* window = ensureWindow(QStringLiteral("Quillmere"), false);
    refreshBeforeShowing();
    hostPanelIn(window);
    window->bringForward();
}

PanelWindow* AppDelegate::ensureWindow(const QString& title, bool closeEndsProgram)
{
    if (!window_) {
        window_ = std::make_unique<PanelWindow>(title, closeEndsProgram);
        addQuitShortcut(window_.get());
        connect(window_.get(), &PanelWindow::closeRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return window_.get();
}

void AppDelegate::hostPanelIn(QWidget* host)
{
    ensurePanel();
    if (!panel_ || panel_->parentWidget() == host)
        return;
    if (QWidget* previous = panel_->parentWidget(); previous != nullptr) {
        if (previous->layout() != nullptr)
            previous->layout()->removeWidget(panel_);
        previous->hide();
    }
    panel_->setParent(host);
    host->layout()->addWidget(panel_);
    panel_->show();
}

} // namespace quillmere
