// A panel over the real switcher model, a login item and (for layout A) a
// routing controller, with the helpers its tests share.
#pragma once

#include "FakeAudioHardware.h"

#include "core/ApplicationRoutingController.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/PreviewHardware.h"
#include "core/PreviewStore.h"
#include "core/SwitcherModel.h"
#include "desktop/LoginItemController.h"
#include "desktop/QtMainQueue.h"
#include "panel/PanelView.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillmere::tests::panelfixture {

using quillmere::testing::FakeAudioHardware;

// Sets up a whole panel in the test process so that tests can drive it with key and mouse events.
// The device and list helpers feed the Fixture constructor, which builds model, login item,
// optional routing and panel in that order; the destructor drops panel and routing before it stops
// the model. A test changes the model or the hardware, calls turn() so that queued news reaches
// the widgets, and then reads the panel or its accessible interfaces.
inline AudioDevice device(std::uint32_t id, const std::string& uid, const std::string& name,
                          DeviceTransport transport = DeviceTransport::usb)
{
    return AudioDevice{id, uid, name, transport, std::nullopt};
}

// A panel over its own model, login item and (for layout A) routing controller.
struct Fixture {
    // Routing gets this queue as a raw pointer. Declared first, it is destroyed last, so it
    // outlives the other members.
    std::shared_ptr<QtMainQueue> queue = std::make_shared<QtMainQueue>();
    std::shared_ptr<AudioHardwareControlling> hardware;
    std::shared_ptr<SwitcherModel> model;
    std::unique_ptr<LoginItemController> loginItem;
    std::unique_ptr<ApplicationRoutingController> routing;
    std::unique_ptr<PanelView> panel;
    int soundSettingsOpened = 0;
    // What the opener returns, read at each call, so a test can let one start fail and the next
    // succeed.
    bool soundSettingsStart = true;

    // Layout A over the preview hardware and store, unless told otherwise.
    explicit Fixture(bool layoutA = true, std::shared_ptr<AudioHardwareControlling> hw = nullptr,
                     std::optional<SwitchPreferences> preferences = std::nullopt,
                     std::unique_ptr<LoginItemController> login = nullptr,
                     std::vector<ProfileApplication> applications = {})
        : hardware(hw ? std::move(hw) : std::make_shared<PreviewHardware>())
    {
        model = SwitcherModel::create(
            hardware, std::make_unique<InMemoryPreferencesStore>(preferences.value_or(PreviewStore().load())), queue);
        model->start();
        loginItem = login ? std::move(login) : std::make_unique<LoginItemController>(true, LoginItemLocation{});
        // Without routing the panel below receives a null pointer, and that is how layout B comes
        // about.
        if (layoutA) {
            ApplicationRoutingController::Environment environment;
            environment.mainQueue = queue.get();
            routing = std::make_unique<ApplicationRoutingController>(environment, true, std::move(applications));
        }
        panel = std::make_unique<PanelView>(*model, *loginItem, routing.get());
        // The lambda keeps this, so a fixture must stay where it was built; returning one by value
        // relies on C++17 building it in place.
        panel->setSoundSettingsOpener([this] {
            ++soundSettingsOpened;
            return soundSettingsStart;
        });
    }

    ~Fixture()
    {
        // The panel was given references to the model and the routing, so it has to go before
        // them.
        panel.reset();
        routing.reset();
        model->stop();
    }

    void show()
    {
        panel->show();
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
    }

    // Lets the adapters deliver what the engine published.
    static void turn()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    template <typename T>
    T* find(const char* name) const
    {
        return panel->findChild<T*>(QString::fromLatin1(name));
    }

    void ctrl(Qt::Key key) const { QTest::keyClick(panel.get(), key, Qt::ControlModifier); }
};

inline std::shared_ptr<FakeAudioHardware> fakeHardware(std::vector<AudioDevice> devices,
                                                       std::optional<std::uint32_t> current)
{
    auto hardware = std::make_shared<FakeAudioHardware>();
    // The concrete type is returned so that tests can still change the current ID or set failures
    // later.
    hardware->devices = std::move(devices);
    hardware->defaultID = current;
    return hardware;
}

// The order of the entries is the priority order; the flag says whether automatic switching may
// use the device.
inline SwitchPreferences listOf(const std::vector<std::pair<AudioDevice, bool>>& entries, bool automatic = true)
{
    SwitchPreferences preferences;
    for (const auto& [d, enabled] : entries)
        preferences.devices.emplace_back(d, enabled);
    preferences.automaticSwitching = automatic;
    return preferences;
}

inline QAccessibleInterface* accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

} // namespace quillmere::tests::panelfixture
