// Renders the panel in the states that matter, in the light and the dark
// appearance side by side, one PNG per state, for review against the Parts.
//
//   quillmere_panel_gallery [output-folder]     (default ./gallery/panel)

#include "FakeAudioHardware.h"

#include "core/ApplicationRoutingController.h"
#include "core/DeviceSwitcher.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/PreviewHardware.h"
#include "core/PreviewStore.h"
#include "core/SwitcherModel.h"
#include "desktop/LoginItemController.h"
#include "desktop/QtMainQueue.h"
#include "panel/ApplicationOutputsView.h"
#include "panel/HiddenDevicesView.h"
#include "panel/PanelFooter.h"
#include "panel/PanelView.h"
#include "panel/PriorityListView.h"
#include "panel/PriorityRow.h"

#include "AmpPushButton.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AppearanceSettings.h"
#include "KitFonts.h"

#include "GalleryOutput.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>

#include <functional>
#include <memory>

using namespace quillmere;
using quillmere::testing::FakeAudioHardware;

namespace {

// One panel over its own engine objects.
struct Stage {
    // The queue is declared first, so it is destroyed last: the model shares it, and the routing
    // controller gets a bare pointer to it.
    std::shared_ptr<QtMainQueue> queue = std::make_shared<QtMainQueue>();
    std::shared_ptr<AudioHardwareControlling> hardware;
    std::shared_ptr<SwitcherModel> model;
    std::unique_ptr<LoginItemController> loginItem;
    std::unique_ptr<ApplicationRoutingController> routing;
    std::unique_ptr<PanelView> panel;

    // Building a stage starts the model but creates no panel. States use the gap before show() to
    // pause switching, rename, hide or block, so that the panel is first built from the state to
    // be pictured.
    Stage(std::shared_ptr<AudioHardwareControlling> hw, SwitchPreferences preferences, bool layoutA,
          std::unique_ptr<LoginItemController> login = {}, std::vector<ProfileApplication> applications = {})
        : hardware(std::move(hw))
    {
        // Each stage gets its own in-memory store, so what one state changes in the preferences
        // doesn't reach the next state or the other appearance.
        model =
            SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(std::move(preferences)), queue);
        // Failures a state wants from starting up have to be set on the hardware before the stage
        // is constructed, since the model starts right here.
        model->start();
        loginItem = login ? std::move(login) : std::make_unique<LoginItemController>(true, LoginItemLocation{});
        // A routing controller exists for Layout A and stays null for Layout B. show() passes the
        // pointer on as it is, and that null is the one thing the stage does differently for the
        // two layouts.
        if (layoutA) {
            ApplicationRoutingController::Environment environment;
            environment.mainQueue = queue.get();
            routing = std::make_unique<ApplicationRoutingController>(environment, true, std::move(applications));
        }
    }

    ~Stage()
    {
        // The panel goes first because it was given the model, the login item and the routing
        // controller without owning them. Routing follows while the queue it points to still
        // exists, and the model is stopped while its hardware is alive.
        panel.reset();
        routing.reset();
        if (model)
            model->stop();
    }

    // The argument is what the sound settings opener will report: false plays the case where no
    // program could be started. The returned reference belongs to the stage and ends with it, or
    // with another call to show(), which replaces the panel.
    PanelView& show(bool soundSettingsStart = true)
    {
        panel = std::make_unique<PanelView>(*model, *loginItem, routing.get());
        panel->setSoundSettingsOpener([soundSettingsStart] { return soundSettingsStart; });
        panel->show();
        QApplication::processEvents();
        settle();
        return *panel;
    }

    void settle()
    {
        // Handling one event can post others, such as a layout request that leads to a resize and
        // a repaint, so a single round may not bring the panel to rest. Needs show() to have run,
        // as the panel is null until then.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // Brings the panel up to date with the model directly, so the picture doesn't depend on
        // when a queued update would have arrived.
        panel->syncNow();
        // Showing the window handed the focus to its first control; the
        // pictures show the controls at rest.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        // One more round lets the changes from the sync and the lost focus take effect before the
        // panel is grabbed.
        QApplication::processEvents();
    }
};

AudioDevice device(std::uint32_t id, const char* uid, const char* name, DeviceTransport transport)
{
    return AudioDevice{id, uid, name, transport, std::nullopt};
}

SwitchPreferences previewPreferences()
{
    return PreviewStore().load();
}

// `current` is the id of the device that starts as the default output, or nullopt for none: with
// eightDevices() and 12, Studio Monitors is current. The concrete type is returned so that states
// can still set failures and add inputs.
std::shared_ptr<FakeAudioHardware> fakeHardware(std::vector<AudioDevice> devices, std::optional<std::uint32_t> current)
{
    auto hardware = std::make_shared<FakeAudioHardware>();
    hardware->devices = std::move(devices);
    hardware->defaultID = current;
    return hardware;
}

// Built once and shared by the states that need a long list. The order matters: listOf turns it
// into the priority order, and a-eight connects the first five.
const std::vector<AudioDevice>& eightDevices()
{
    static const std::vector<AudioDevice> devices{
        device(11, "usb-headset", "USB Headset", DeviceTransport::usb),
        device(12, "studio-monitors", "Studio Monitors", DeviceTransport::usb),
        device(13, "hdmi-display", "DELL U2720Q", DeviceTransport::display),
        device(14, "bt-speaker", "Kitchen Speaker", DeviceTransport::bluetooth),
        device(15, "built-in", "Built-in Audio Analog Stereo", DeviceTransport::builtIn),
        device(16, "airplay", "Living Room", DeviceTransport::airPlay),
        device(17, "null-sink", "Recording Sink", DeviceTransport::virtual_),
        device(18, "dock", "Thunderbolt Dock Audio", DeviceTransport::other),
    };
    return devices;
}

// The order of the vector becomes the order of the list. Devices named here needn't be connected;
// one that the hardware lacks is how the states get an offline row.
SwitchPreferences listOf(const std::vector<AudioDevice>& devices)
{
    SwitchPreferences preferences;
    for (const AudioDevice& d : devices)
        preferences.devices.emplace_back(d, true);
    preferences.automaticSwitching = true;
    return preferences;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF global)
{
    // The event goes straight to the widget, without the window system and its hit testing. The
    // position is therefore given in global coordinates and mapped to the widget here. After a
    // release no button is held any more; for a press or a move the left one is.
    QMouseEvent event(type, widget->mapFromGlobal(global), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses a row's label and moves the pointer over another row, without letting go.
void dragOver(PriorityListView& list, const std::string& dragged, const std::string& over)
{
    // Both rows have to exist and be laid out, so the panel must have been shown before this is
    // called.
    PriorityRow* from = list.row(dragged);
    PriorityRow* to = list.row(over);
    QWidget* label = from->label();
    // Both points are fixed in global coordinates before the press, so rows that shift during the
    // drag don't move the target. The end point lies 6 px below the middle of the other row: at y
    // = 26 in a row 40 px high.
    const QPointF pressGlobal = label->mapToGlobal(QPointF(60, label->height() / 2.0));
    const QPointF overGlobal = to->mapToGlobal(QPointF(70, to->height() / 2.0 + 6));
    sendMouse(label, QEvent::MouseButtonPress, pressGlobal);
    // Moves in four steps, so the list sees a path and not one jump. Every move goes to the label
    // that was pressed, as it would with a held mouse button. No release is sent, which leaves the
    // drag open for the picture.
    for (const qreal step : {0.25, 0.5, 0.75, 1.0})
        sendMouse(label, QEvent::MouseMove, pressGlobal + (overGlobal - pressGlobal) * step);
}

// The panel's picture with its open menus and lists drawn where they opened.
QPixmap withMenus(PanelView& panel)
{
    // grab() draws the panel's own window. Menus and lists that opened as windows of their own are
    // missing from it, though they are still among its child objects.
    QPixmap picture = panel.grab();
    for (QWidget* menu : panel.findChildren<QWidget*>()) {
        // Keeps the children that are windows and open at the moment; ordinary child widgets are
        // already in the picture.
        if (!menu->isWindow() || !menu->isVisible())
            continue;
        // A window's pos() is in screen coordinates, so it is mapped into the panel's before it is
        // used as a drawing position.
        const QPoint at = panel.mapFromGlobal(menu->pos());
        // Sizes here are logical. The canvas grows right and down as far as the menu needs: a 360
        // × 500 panel with a 200 × 150 menu at (250, 420) gives 450 × 570, which is 900 × 1140
        // pixels at a ratio of 2.
        const QSize size =
            picture.deviceIndependentSize().toSize().expandedTo(QSize(at.x() + menu->width(), at.y() + menu->height()));
        QPixmap framed(size * picture.devicePixelRatio());
        framed.setDevicePixelRatio(picture.devicePixelRatio());
        framed.fill(Qt::transparent);
        QPainter painter(&framed);
        painter.drawPixmap(QPoint(0, 0), picture);
        painter.drawPixmap(at, menu->grab());
        // The painter has to let go of the pixmap before it is handed on. The result becomes the
        // base for the next open window, so several of them add up in one picture.
        painter.end();
        picture = framed;
    }
    return picture;
}

// A state: builds its stage and panel and brings them into the state; `extra`,
// when set, pictures it instead of a plain grab (to show open menus).
struct State {
    // `extra` may be left out; main reads an empty function as a request for a plain grab of the
    // panel.
    State(QString name, QString caption, std::function<std::unique_ptr<Stage>()> make,
          std::function<QPixmap(Stage&)> extra = {})
        : name(std::move(name))
        , caption(std::move(caption))
        , make(std::move(make))
        , extra(std::move(extra))
    {
    }

    // Serves as the PNG's file name and as the text the command line's filter is matched against.
    // Two states with the same name would write to the same file.
    QString name;
    QString caption;
    // Called once for each appearance, so it has to build a fresh stage every time. It also has to
    // call show(), because main settles the stage straight afterwards and that needs a panel.
    std::function<std::unique_ptr<Stage>()> make;
    // Runs after main's last settle(), which clears the focus. Anything that lives on focus, such
    // as a focus ring or an open name editor, has to be set up here and not in `make`.
    std::function<QPixmap(Stage&)> extra;
};

std::vector<State> states()
{
    std::vector<State> list;
    list.push_back(State{QStringLiteral("a-preview"), QStringLiteral("Layout A, the three preview devices"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true);
                             stage->show();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-paused"), QStringLiteral("Layout A, automatic switching paused"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true);
                             // Paused before the panel exists, so the panel is built paused and
                             // there is no change to wait for.
                             stage->model->setAutomaticSwitching(false);
                             stage->show();
                             return stage;
                         }});
    list.push_back(
        State{QStringLiteral("a-error"), QStringLiteral("Layout A, error notice with a monitoring error"), [] {
                  auto hardware = fakeHardware({PreviewHardware::headphones(), PreviewHardware::builtIn()}, 1);
                  // Set before the stage is made, since its constructor starts the model and with
                  // it the monitoring that should fail.
                  hardware->startMonitoringFailure =
                      AudioHardwareError("Couldn't watch the sound server for device changes", 5);
                  auto stage = std::make_unique<Stage>(hardware, previewPreferences(), true);
                  stage->show();
                  return stage;
              }});
    list.push_back(State{QStringLiteral("a-block"), QStringLiteral("Layout A, output-control block note"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true);
                             stage->model->setOutputControlBlockReason(
                                 std::string("The installed Quillmere controls the default output."));
                             stage->show();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-empty"), QStringLiteral("Layout A, no devices, empty list"), [] {
                             auto stage =
                                 std::make_unique<Stage>(fakeHardware({}, std::nullopt), SwitchPreferences{}, true);
                             stage->show();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-eight"), QStringLiteral("Layout A, eight devices (the list scrolls)"), [] {
                             // Five devices are connected while all eight are listed, so the last
                             // three rows belong to devices that are away.
                             std::vector<AudioDevice> connected(eightDevices().begin(), eightDevices().begin() + 5);
                             auto stage =
                                 std::make_unique<Stage>(fakeHardware(connected, 12), listOf(eightDevices()), true);
                             stage->show();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-drag"), QStringLiteral("Layout A, dragging A over C"), [] {
                             const std::vector<AudioDevice> devices{
                                 device(21, "a", "Device A", DeviceTransport::usb),
                                 device(22, "b", "Device B", DeviceTransport::bluetooth),
                                 device(23, "c", "Device C", DeviceTransport::builtIn),
                                 device(24, "d", "Device D", DeviceTransport::display)};
                             auto stage = std::make_unique<Stage>(fakeHardware(devices, 21), listOf(devices), true);
                             // The rows and their positions exist once show() has laid out the
                             // panel, so the drag can't be played any earlier.
                             dragOver(*stage->show().priorityList(), "a", "c");
                             QApplication::processEvents();
                             return stage;
                         }});
    list.push_back(State{
        QStringLiteral("a-offline-menu"), QStringLiteral("Layout A, an offline excluded row with its menu open"),
        [] {
            const AudioDevice away = device(32, "away", "Scarlett 2i2 USB", DeviceTransport::usb);
            // Three devices are listed and two connected. "away" is at index 1, so the next line
            // excludes the very device the hardware doesn't have, which makes one row both offline
            // and excluded.
            SwitchPreferences preferences = listOf({PreviewHardware::headphones(), away, PreviewHardware::builtIn()});
            preferences.devices[1].isEnabled = false;
            auto stage = std::make_unique<Stage>(
                fakeHardware({PreviewHardware::headphones(), PreviewHardware::builtIn()}, 1), preferences, true);
            stage->show().priorityList()->row("away")->showMenu();
            QApplication::processEvents();
            return stage;
        },
        [](Stage& stage) { return withMenus(*stage.panel); }});
    // Renaming and hiding: a desk setup where the user renamed the speakers and hid an unused HDMI port.
    const auto tailored = [](bool hideVirtual) {
        const std::vector<AudioDevice> devices{
            device(41, "usb-headset", "USB Headset", DeviceTransport::usb),
            device(42, "built-in", "Built-in Audio Analog Stereo", DeviceTransport::builtIn),
            device(43, "hdmi", "HDA Intel PCH HDMI 0", DeviceTransport::display),
            device(44, "null-sink", "Recording Sink", DeviceTransport::virtual_),
        };
        // Starts from devices[1], so the USB headset at index 0 is listed but not connected. The
        // built-in output, id 42, is the current one.
        auto stage =
            std::make_unique<Stage>(fakeHardware({devices[1], devices[2], devices[3]}, 42), listOf(devices), true);
        // Renaming and hiding go through the model by uid, before any panel exists, so the list is
        // first built with the new name and without the hidden rows.
        stage->model->renameDevice("built-in", "Desk speakers");
        stage->model->setHidden("hdmi", true);
        if (hideVirtual)
            stage->model->setHidden("null-sink", true);
        return stage;
    };
    list.push_back(State{QStringLiteral("a-rename-editor"),
                         QStringLiteral("Layout A, renaming a row in place; the speakers renamed; one device hidden"),
                         [tailored] {
                             auto stage = tailored(false);
                             stage->show();
                             return stage;
                         },
                         [](Stage& stage) {
                             // Renaming starts here and not in `make`, because main's settle()
                             // would take the focus from the name editor before the picture.
                             PriorityRow* row = stage.panel->priorityList()->row("usb-headset");
                             row->startRenaming();
                             // Types without pressing Return, so the picture shows the editor with
                             // its text not yet confirmed.
                             QTest::keyClicks(row->nameEditor(), QStringLiteral("Studio headset"));
                             QApplication::processEvents();
                             return stage.panel->grab();
                         }});
    list.push_back(State{QStringLiteral("a-rename-menu"),
                         QStringLiteral("Layout A, a renamed row's menu: Rename…, Use the device's name, Hide"),
                         [tailored] {
                             auto stage = tailored(false);
                             stage->show().priorityList()->row("built-in")->showMenu();
                             QApplication::processEvents();
                             return stage;
                         },
                         [](Stage& stage) { return withMenus(*stage.panel); }});
    list.push_back(State{QStringLiteral("a-hidden-devices"),
                         QStringLiteral("Layout A, the hidden devices opened, each with Show"), [tailored] {
                             auto stage = tailored(true);
                             // Both virtual sink and HDMI output are hidden in this state, which
                             // gives the opened section two entries.
                             stage->show().priorityList()->hiddenDevices()->setExpanded(true);
                             QApplication::processEvents();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-hidden-long"),
                         QStringLiteral("Layout A, a scrolling list with three hidden devices opened"), [] {
                             // All eight devices are connected here; hiding three leaves five in
                             // the list above the opened section.
                             auto stage = std::make_unique<Stage>(fakeHardware(eightDevices(), 11),
                                                                  listOf(eightDevices()), true);
                             for (const char* uid : {"airplay", "null-sink", "dock"})
                                 stage->model->setHidden(uid, true);
                             stage->show().priorityList()->hiddenDevices()->setExpanded(true);
                             QApplication::processEvents();
                             return stage;
                         }});
    const auto withApplications = [] {
        const std::vector<ProfileApplication> applications{
            {"firefox", "Firefox", ""},
            {"org.gnome.Rhythmbox", "Rhythmbox", ""},
            {"org.gnome.Terminal", "Terminal", ""},
        };
        // The null login item makes the stage create its default one; it is passed just to reach
        // the applications argument behind it.
        auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(), previewPreferences(), true, nullptr,
                                             applications);
        // Gives the second application, Rhythmbox, an output of its own, so the page shows an
        // assigned application next to two without an assignment.
        stage->routing->assign(applications[1], PreviewHardware::headphones());
        return stage;
    };
    list.push_back(
        State{QStringLiteral("a-apps"), QStringLiteral("Layout A, the application page"), [withApplications] {
                  auto stage = withApplications();
                  stage->show().showPage(true);
                  // show() settled the panel on its first page, so the change of page needs
                  // another round before the picture.
                  stage->settle();
                  return stage;
              }});
    list.push_back(State{QStringLiteral("a-apps-search"),
                         QStringLiteral("Layout A, the application page with a search typed"), [withApplications] {
                             auto stage = withApplications();
                             PanelView& panel = stage->show();
                             panel.showPage(true);
                             // Of the three application names "Rhythmbox" is the one that contains
                             // this text.
                             panel.setApplicationSearch(QStringLiteral("rhy"));
                             stage->settle();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-apps-list-open"),
                         QStringLiteral("Layout A, a long application name, its output list open"),
                         [] {
                             const std::vector<ProfileApplication> applications{
                                 {"org.example.Long", "A Very Long Application Name That Keeps Going", ""},
                                 {"firefox", "Firefox", ""},
                             };
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true, nullptr, applications);
                             PanelView& panel = stage->show();
                             panel.showPage(true);
                             stage->settle();
                             // The page is settled first, so that the row the list opens from is
                             // already in its place. withMenus later adds the list to the picture,
                             // as a grab of the panel alone would leave out a separate window.
                             panel.applicationOutputs()->openOutputList(QStringLiteral("org.example.Long"));
                             QApplication::processEvents();
                             QApplication::processEvents();
                             return stage;
                         },
                         [](Stage& stage) { return withMenus(*stage.panel); }});
    list.push_back(State{
        QStringLiteral("a-focus-rings"),
        QStringLiteral("Layout A, keyboard focus on a row and, on brass, on Sound settings"),
        [] {
            auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(), previewPreferences(), true);
            stage->show();
            return stage;
        },
        [](Stage& stage) {
            // Focus shows only in the active window, and on one control at a time.
            PanelView& panel = *stage.panel;
            // Waits for the window to become active. The result is dropped on purpose: a timeout
            // leads to a picture without rings, not to a stop.
            panel.activateWindow();
            (void)QTest::qWaitForWindowActive(&panel);
            // Focusing one control takes the focus from the other, so each gets a grab of its own.
            // The tab reason tells the control that the focus came from the keyboard.
            const auto focused = [&](QWidget* control) {
                control->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                return panel.grab();
            };
            const QPixmap row = focused(panel.priorityList()->row(panel.priorityList()->shownOrder().front())->label());
            const QPixmap footer = focused(panel.footer()->soundSettingsButton());
            // width() counts device pixels, while the painter below works in logical ones. At a
            // ratio of 2 the 16 here equals the 8 there: two grabs 720 pixels wide need 1456, and
            // the second starts at 360 + 8 = 368 logical, pixel 736. Both show the same panel, so
            // one height serves for both.
            QPixmap both(QSize(row.width() + footer.width() + 16, row.height()));
            both.setDevicePixelRatio(row.devicePixelRatio());
            both.fill(Qt::transparent);
            QPainter painter(&both);
            painter.drawPixmap(0, 0, row);
            painter.drawPixmap(int(row.deviceIndependentSize().width()) + 8, 0, footer);
            return both;
        }});
    list.push_back(State{QStringLiteral("a-sound-settings-failed"),
                         QStringLiteral("Layout A, no sound settings program could be started"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true);
                             // The opener reports failure, so the click on the next line brings up
                             // what the panel shows when nothing could be started.
                             PanelView& panel = stage->show(false);
                             panel.footer()->soundSettingsButton()->click();
                             stage->settle();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-settings-login-error"),
                         QStringLiteral("Layout A, settings page with a login-item error"), [] {
                             // An autostart folder that can't be created: turning the switch on fails.
                             LoginItemLocation location{"/proc/quillmere-gallery/autostart/org.quillmere.app.desktop",
                                                        "/usr/bin/quillmere"};
                             // The switch is turned on before the stage takes the controller over,
                             // so the error is already there when the settings page first reads
                             // it.
                             auto login = std::make_unique<LoginItemController>(false, location);
                             login->setEnabled(true);
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true, std::move(login));
                             stage->show().setShowsSettings(true);
                             stage->settle();
                             return stage;
                         }});
    list.push_back(State{
        QStringLiteral("a-header"), QStringLiteral("Layout A, the header and the three segments at the panel's width"),
        [] {
            auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(), previewPreferences(), true);
            stage->show().showPage(PanelPage::defaultInput);
            stage->settle();
            return stage;
        },
        [](Stage& stage) {
            PanelView& panel = *stage.panel;
            QWidget* navigation = panel.navigation();
            // The picture ends 8 px below the navigation. With the navigation at y = 60 and 32
            // high, the crop is the panel's top 100 px.
            const int bottom = navigation->mapTo(&panel, QPoint(0, navigation->height())).y() + 8;
            return panel.grab(QRect(0, 0, panel.width(), bottom));
        }});
    list.push_back(
        State{QStringLiteral("a-inputs"), QStringLiteral("Layout A, the input page over the preview inputs"), [] {
                  auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(), previewPreferences(), true);
                  stage->show().showPage(PanelPage::defaultInput);
                  stage->settle();
                  return stage;
              }});
    // Inputs that came and went: the webcam ranked first, now away, and the built-in microphone excluded.
    const auto inputsThatMoved = [] {
        auto hardware = fakeHardware({PreviewHardware::headphones(), PreviewHardware::builtIn()}, 1);
        // The inputs are plugged in before the stage is made, so the model finds them when it
        // starts.
        for (const AudioDevice& input :
             {PreviewHardware::headsetMicrophone(), PreviewHardware::webcam(), PreviewHardware::builtInMicrophone()})
            hardware->connectInput(input);
        hardware->defaultInput = PreviewHardware::headsetMicrophone().id;
        auto stage = std::make_unique<Stage>(hardware, previewPreferences(), true);
        DeviceSwitcher& inputs = stage->model->inputs();
        // The webcam is ranked first while it is still connected and unplugged afterwards. The
        // order of these steps is what makes an away device sit at the top of the list.
        inputs.moveToFirst(PreviewHardware::webcam().uid);
        inputs.setEnabled(PreviewHardware::builtInMicrophone().uid, false);
        hardware->unplugInput(PreviewHardware::webcam().uid, std::nullopt);
        // Tells the input switcher to look at the hardware again after the unplugging, so the
        // change is known before the panel is built.
        inputs.devicesMayHaveChanged();
        return stage;
    };
    list.push_back(
        State{QStringLiteral("a-inputs-offline-menu"),
              QStringLiteral("Layout A, inputs: an away webcam first, an excluded microphone, its menu open"),
              [inputsThatMoved] {
                  auto stage = inputsThatMoved();
                  PanelView& panel = stage->show();
                  panel.showPage(PanelPage::defaultInput);
                  stage->settle();
                  panel.inputList()->row(PreviewHardware::builtInMicrophone().uid)->showMenu();
                  QApplication::processEvents();
                  return stage;
              },
              [](Stage& stage) { return withMenus(*stage.panel); }});
    list.push_back(State{QStringLiteral("a-inputs-block"),
                         QStringLiteral("Layout A, the input page while the installed build holds the devices"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true);
                             stage->model->setOutputControlBlockReason(
                                 std::string("The installed Quillmere controls the default output."));
                             stage->show().showPage(PanelPage::defaultInput);
                             stage->settle();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("a-inputs-paused"),
                         QStringLiteral("Layout A, the input page with its automatic switching off"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true);
                             // The inputs have an automatic switching of their own, apart from the
                             // model's setting that a-paused turns off.
                             stage->model->inputs().setAutomaticSwitching(false);
                             stage->show().showPage(PanelPage::defaultInput);
                             stage->settle();
                             return stage;
                         }});
    list.push_back(
        State{QStringLiteral("a-inputs-empty"), QStringLiteral("Layout A, the input page without inputs"), [] {
                  // The fake hardware is given an output but no connectInput call follows, which
                  // leaves the input page with nothing connected.
                  auto stage = std::make_unique<Stage>(fakeHardware({PreviewHardware::headphones()}, 1),
                                                       previewPreferences(), true);
                  stage->show().showPage(PanelPage::defaultInput);
                  stage->settle();
                  return stage;
              }});
    list.push_back(
        State{QStringLiteral("a-inputs-error"), QStringLiteral("Layout A, the input page with its error"), [] {
                  auto hardware = fakeHardware({PreviewHardware::headphones()}, 1);
                  // Set before the stage is made, so the first reading of the inputs already
                  // fails. The outputs are left working.
                  hardware->inputDevicesFailure = AudioHardwareError("Couldn't read the sound server's inputs", 5);
                  auto stage = std::make_unique<Stage>(hardware, previewPreferences(), true);
                  stage->show().showPage(PanelPage::defaultInput);
                  stage->settle();
                  return stage;
              }});
    list.push_back(State{QStringLiteral("a-settings"), QStringLiteral("Layout A, settings page"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), true);
                             stage->show().setShowsSettings(true);
                             stage->settle();
                             return stage;
                         }});
    list.push_back(
        State{QStringLiteral("a-settings-end"), QStringLiteral("Layout A, settings page scrolled to its end"), [] {
                  auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(), previewPreferences(), true);
                  PanelView& panel = stage->show();
                  panel.setShowsSettings(true);
                  stage->settle();
                  // Found by its object name and used at once, so the panel's scroll area has to
                  // keep the name "settingsScroll".
                  auto* scroll = panel.findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
                  // The maximum is right once the page has been laid out, which is why the stage
                  // is settled before this.
                  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                  QApplication::processEvents();
                  return stage;
              }});
    list.push_back(
        {QStringLiteral("b-plate-paused"), QStringLiteral("Layout B, plate with badge and paused strip"), [] {
             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(), previewPreferences(), false);
             stage->model->setAutomaticSwitching(false);
             stage->show();
             return stage;
         }});
    list.push_back(State{QStringLiteral("b-preview"), QStringLiteral("Layout B, automatic"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), false);
                             stage->show();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("b-block-error"), QStringLiteral("Layout B, block text and error notice"), [] {
                             auto hardware = fakeHardware({PreviewHardware::builtIn()}, 3);
                             // The failure has to be in place before the stage starts the model;
                             // the pause and the block reason below are set on the running model,
                             // still ahead of the panel.
                             hardware->startMonitoringFailure =
                                 AudioHardwareError("Couldn't watch the sound server for device changes", 5);
                             auto stage = std::make_unique<Stage>(hardware, previewPreferences(), false);
                             stage->model->setAutomaticSwitching(false);
                             stage->model->setOutputControlBlockReason(
                                 std::string("The installed Quillmere controls the default output."));
                             stage->show();
                             return stage;
                         }});
    list.push_back(State{QStringLiteral("b-settings"), QStringLiteral("Layout B, settings page"), [] {
                             auto stage = std::make_unique<Stage>(std::make_shared<PreviewHardware>(),
                                                                  previewPreferences(), false);
                             stage->show().setShowsSettings(true);
                             stage->settle();
                             return stage;
                         }});
    return list;
}

// Places the pictures in a row, each under its label, with the caption above them all. Sizes are
// logical throughout: two pictures of 360 × 500 give a width of 20 + 380 + 380 = 780 and a height
// of 500 + 30 + 40 = 570.
QImage compose(const QString& caption, const std::vector<std::pair<QString, QPixmap>>& pictures)
{
    constexpr int gap = 20;
    constexpr int captionHeight = 30;
    int width = gap;
    int height = 0;
    for (const auto& [label, picture] : pictures) {
        const QSize size = picture.deviceIndependentSize().toSize();
        width += size.width() + gap;
        height = qMax(height, size.height());
    }
    height += captionHeight + 2 * gap;
    const qreal ratio = qApp->devicePixelRatio();
    // The image has the application's pixel ratio, so pictures grabbed at that ratio are drawn
    // pixel for pixel. At a ratio of 2, 780 × 570 becomes 1560 × 1140 pixels. With the ratio set
    // on the image, the painter keeps to logical coordinates.
    QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x8C8A84));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x111111));
    painter.setFont(KitFonts::system(13, QFont::DemiBold));
    painter.drawText(QRect(gap, 6, width - 2 * gap, captionHeight), Qt::AlignLeft | Qt::AlignVCenter, caption);
    int x = gap;
    painter.setFont(KitFonts::system(10));
    for (const auto& [label, picture] : pictures) {
        // The labels fill the band from y = 30 to 50 and the pictures start right below it. The
        // tallest picture then ends one gap above the lower edge.
        painter.drawText(QRect(x, captionHeight, 300, gap), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.drawPixmap(QPoint(x, captionHeight + gap), picture);
        x += picture.deviceIndependentSize().toSize().width() + gap;
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, since Qt picks its platform plugin and scaling while
    // that object is constructed.
    gallery::renderOffscreen(2);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // An optional second argument picks the states to render. It is read by position, so the
    // output folder has to be given as well to use it.
    const QString only = arguments.size() > 2 ? arguments.at(2) : QString();
    const auto madeFolder = gallery::outputFolder(arguments, QStringLiteral("gallery/panel"));
    if (!madeFolder)
        return 1;
    const QDir folder = *madeFolder;
    // Without motion, rows and pages are at their final places when they are grabbed, and the
    // pictures don't depend on timing.
    AppearanceSettings::shared().setReduceMotionOverride(true);
    int written = 0;
    for (const State& state : states()) {
        // Matches any part of the name: "inputs" renders the six a-inputs states, and "a-settings"
        // also takes a-settings-end and a-settings-login-error.
        if (!only.isEmpty() && !state.name.contains(only))
            continue;
        std::vector<std::pair<QString, QPixmap>> pictures;
        for (const auto& [appearance, name] : {std::pair{Appearance::Light, QStringLiteral("light")},
                                               std::pair{Appearance::Dark, QStringLiteral("dark")}}) {
            // Set before the stage is made, so every widget is constructed in the appearance it is
            // pictured in. The stage is gone at the end of each round; the pixmap is all that
            // stays.
            AppearanceSettings::shared().setAppearanceOverride(appearance);
            std::unique_ptr<Stage> stage = state.make();
            // Settles once more after whatever `make` did last, and clears the focus, before
            // `extra` or the plain grab takes the picture.
            stage->settle();
            // A state with open menus pictures them over the panel.
            pictures.emplace_back(name, state.extra ? state.extra(*stage) : stage->panel->grab());
        }
        // The first picture that can't be saved ends the run with 1. Those written before it stay
        // in the folder.
        if (!compose(state.caption, pictures).save(folder.filePath(state.name + QStringLiteral(".png")))) {
            QTextStream(stderr) << "Couldn't write a picture into " << folder.path() << ".\n";
            return 1;
        }
        ++written;
    }
    // A filter that matches no state gets here too: it reports 0 pictures and still returns
    // success.
    QTextStream(stdout) << "Wrote " << written << " pictures to " << folder.absolutePath() << ".\n";
    return 0;
}
