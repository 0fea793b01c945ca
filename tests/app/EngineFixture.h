#pragma once

// The real switcher model and routing controller over the core fakes, run by
// a manual clock, and a throwaway tree of desktop entries and icons.
#include "FakeAudioHardware.h"
#include "RoutingFakes.h"

#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace quillmere::tests {

inline const AudioDevice speakersDevice{1, "speakers.uid", "Speakers", DeviceTransport::builtIn, std::nullopt};
inline const AudioDevice deskDevice{7, "desk.uid", "Desk DAC", DeviceTransport::usb, std::nullopt};
inline const AudioDevice nullDevice{9, "null.uid", "A Null Output", DeviceTransport::virtual_, std::nullopt};

struct Engine {
    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    std::shared_ptr<testing::FakeAudioHardware> hardware = std::make_shared<testing::FakeAudioHardware>();
    std::shared_ptr<SwitcherModel> model;
    std::shared_ptr<testing::ManualExecutor> queue = std::make_shared<testing::ManualExecutor>();
    std::shared_ptr<testing::ManualExecutor> background = std::make_shared<testing::ManualExecutor>();
    std::shared_ptr<testing::FakeRoutingBackend> backend = std::make_shared<testing::FakeRoutingBackend>();
    std::shared_ptr<testing::FakeApplicationsSource> apps = std::make_shared<testing::FakeApplicationsSource>();
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    std::unique_ptr<ApplicationRoutingController> routing;

    explicit Engine(std::vector<AudioDevice> devices = {speakersDevice, deskDevice}, SwitchPreferences preferences = {})
    {
        hardware->devices = devices;
        hardware->defaultID = devices.empty() ? std::nullopt : std::optional(devices.front().id);
        model =
            SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(std::move(preferences)), main);
        model->start();
        main->runReady();

        backend->devices = devices;
        for (const auto& device : devices)
            backend->rates[device.id] = 48000;
        backend->builder.now = [this] { return main->now(); };
        ApplicationRoutingController::Environment environment;
        environment.mainQueue = main.get();
        environment.backend = backend;
        environment.applications = apps;
        environment.defaults = defaults;
        environment.storageKey = "test.outputs";
        environment.routingQueue = queue;
        environment.background = background;
        environment.ownProcessID = 999;
        routing = std::make_unique<ApplicationRoutingController>(environment, false);
    }

    ~Engine()
    {
        routing->stop();
        settle();
        routing.reset();
        model->stop();
    }

    void running(const std::vector<ProfileApplication>& applications)
    {
        apps->running.clear();
        for (const auto& application : applications)
            apps->running.push_back({application.id, application.name, application.url});
        routing->refreshApplications();
    }

    // Runs the routing queue, the builders and the main queue until all are idle.
    void settle()
    {
        while (queue->runAll() + background->runAll() + static_cast<int>(main->runReady()) > 0) {
        }
    }

    void tick()
    {
        settle();
        main->advance(std::chrono::milliseconds(750));
        settle();
    }
};

// Lets queued widget updates run.
inline void processEvents()
{
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
}

// Desktop entries and icons in a temporary folder.
class EntryTree {
public:
    std::string path(const std::string& relative = {}) const
    {
        return directory_.path().toStdString() + (relative.empty() ? "" : "/" + relative);
    }

    void write(const std::string& relative, const std::string& contents) const
    {
        const auto full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
    }

    // An application entry; returns its path.
    std::string entry(const std::string& relative, const std::string& name, const std::string& icon = {}) const
    {
        write(relative,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n"
                  + (icon.empty() ? "" : "Icon=" + icon + "\n"));
        return path(relative);
    }

    // A square PNG icon; returns its path.
    std::string icon(const std::string& relative, QRgb colour) const
    {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(colour);
        image.save(QString::fromStdString(path(relative)));
        return path(relative);
    }

private:
    QTemporaryDir directory_;
};

} // namespace quillmere::tests
