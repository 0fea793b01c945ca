#pragma once

// The real switcher model and routing controller over scripted fakes, run by a
// manual clock: what the app tests and the pages gallery drive their views with.
#include "RoutingFakes.h"

#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::testing {

// Hardware is default-constructed; a derived engine sets it up, then calls start.
template <typename Hardware>
struct FakeRoutingEngine {
    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    std::shared_ptr<Hardware> hardware = std::make_shared<Hardware>();
    std::shared_ptr<SwitcherModel> model;
    std::shared_ptr<FakeRoutingBackend> backend = std::make_shared<FakeRoutingBackend>();
    std::shared_ptr<FakeApplicationsSource> apps = std::make_shared<FakeApplicationsSource>();
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    std::unique_ptr<ApplicationRoutingController> routing;

    FakeRoutingEngine() = default;
    FakeRoutingEngine(const FakeRoutingEngine&) = delete;
    FakeRoutingEngine& operator=(const FakeRoutingEngine&) = delete;

    ~FakeRoutingEngine()
    {
        routing->stop();
        settle();
        routing.reset();
        model->stop();
    }

    // Starts the model over hardware, and the routing controller over a backend
    // that offers devices, storing its choices under storageKey.
    void start(const std::vector<AudioDevice>& devices, SwitchPreferences preferences, const std::string& storageKey)
    {
        model =
            SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(std::move(preferences)), main);
        model->start();
        main->runReady();

        backend->devices = devices;
        ApplicationRoutingController::Environment environment;
        environment.mainQueue = main.get();
        environment.backend = backend;
        environment.applications = apps;
        environment.defaults = defaults;
        environment.storageKey = storageKey;
        environment.ownProcessID = 999;
        routing = std::make_unique<ApplicationRoutingController>(environment, false);
    }

    void running(const std::vector<ProfileApplication>& applications)
    {
        apps->running.clear();
        for (const auto& application : applications)
            apps->running.push_back({application.id, application.name, application.url});
        routing->refreshApplications();
    }

    // Runs the main queue until it is idle.
    void settle()
    {
        while (main->runReady() > 0) {
        }
    }

    // The server announces a change, and the manual clock runs on by 750 ms; times over.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            if (backend->streamsChanged)
                backend->streamsChanged();
            settle();
            main->advance(std::chrono::milliseconds(750));
            settle();
        }
    }
};

} // namespace quillmere::testing
