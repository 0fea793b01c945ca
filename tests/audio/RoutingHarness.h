#pragma once

#include "PrivateSoundServer.h"
#include "StreamApplications.h"

#include "audio/PulseAudioRouting.h"
#include "audio/ServerView.h"
#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

// Per-application routing as the program runs it, over a real private server:
// the controller on a main queue run by the test, the server's routing
// backend behind a seam that counts how often each application's route is made.
namespace quillmere::testsupport {

class CountingRoutingBackend final : public ApplicationRoutingBackend {
public:
    explicit CountingRoutingBackend(std::shared_ptr<PulseAudioRouting> inner)
        : inner_(std::move(inner))
    {
    }

    std::vector<AudioDevice> outputDevices() override { return inner_->outputDevices(); }
    std::vector<PlaybackStream> playbackStreams() override { return inner_->playbackStreams(); }
    void setRoutes(const std::vector<RoutingRequest>& requests) override
    {
        std::set<std::string> wanted;
        for (const auto& request : requests) {
            wanted.insert(request.app.applicationID);
            if (!routed_.contains(request.app.applicationID))
                ++builds_[request.app.applicationID];
        }
        routed_ = std::move(wanted);
        inner_->setRoutes(requests);
    }
    RouteProgress progress(const std::string& applicationID) override { return inner_->progress(applicationID); }
    void retry() override { inner_->retry(); }
    void setStreamsChangedHandler(std::function<void()> onChange) override
    {
        inner_->setStreamsChangedHandler(std::move(onChange));
    }

    PulseAudioRouting& routing() { return *inner_; }
    // How often a route of the application was made anew (main thread).
    int buildsOf(const std::string& applicationID)
    {
        const auto found = builds_.find(applicationID);
        return found == builds_.end() ? 0 : found->second;
    }

private:
    std::shared_ptr<PulseAudioRouting> inner_;
    std::set<std::string> routed_;
    std::map<std::string, int> builds_;
};

inline std::string describe(const std::optional<ApplicationRouteStatus>& status)
{
    if (!status)
        return "no status";
    switch (status->kind) {
    case ApplicationRouteStatus::Kind::waiting:
        return "waiting";
    case ApplicationRouteStatus::Kind::routing:
        return "routing to " + status->detail;
    case ApplicationRouteStatus::Kind::disconnected:
        return "disconnected";
    case ApplicationRouteStatus::Kind::failed:
        return "failed: " + status->detail;
    }
    return {};
}

// The two applications the routing tests play as.
inline const ProfileApplication one{"org.example.One", "One", "/usr/share/applications/org.example.One.desktop"};
inline const ProfileApplication two{"org.example.Two", "Two", "/usr/share/applications/org.example.Two.desktop"};

class RoutingHarness {
public:
    RunLoopMainQueue main;
    // The program's one view of the server, made by its owner.
    std::shared_ptr<ServerView> view;
    std::shared_ptr<CountingRoutingBackend> backend;
    std::shared_ptr<StreamApplications> applications = std::make_shared<StreamApplications>();
    std::unique_ptr<ApplicationRoutingController> controller;

    void attach(PrivateSoundServer& server) { server_ = &server; }

    ServerView::Options viewOptions() const
    {
        ServerView::Options options;
        options.server = server_->serverAddress();
        options.clientName = "Quillmere routing";
        return options;
    }

    PulseAudioRouting::Options backendOptions() const
    {
        PulseAudioRouting::Options options;
        options.helperEnvironment = server_->clientEnvironment();
        return options;
    }

    // The program starting with routing on: a view, a backend, a controller.
    void startRouting(PulseAudioRouting::Options options)
    {
        if (!view)
            view = std::make_shared<ServerView>(viewOptions());
        view->waitFor([](const ServerState& state) { return state.ready; }, std::chrono::seconds(5));
        backend = std::make_shared<CountingRoutingBackend>(std::make_shared<PulseAudioRouting>(*view, options));
        ApplicationRoutingController::Environment environment;
        environment.mainQueue = &main;
        environment.backend = backend;
        environment.applications = applications;
        environment.defaults = std::make_shared<InMemoryDefaults>();
        environment.storageKey = "test.outputs";
        controller = std::make_unique<ApplicationRoutingController>(environment, false);
        controller->start();
    }
    // On a view the test shares with the device layer, as the program does.
    void startRouting(std::shared_ptr<ServerView> shared)
    {
        view = std::move(shared);
        startRouting(backendOptions());
    }
    void startRouting() { startRouting(backendOptions()); }

    // The program quitting: every route is released, then the backend and the view go.
    void quit()
    {
        if (controller)
            controller->stop();
        controller.reset();
        backend.reset();
        view.reset();
    }

    void assign(const ProfileApplication& app, const std::string& sinkName)
    {
        const auto devices = backend->outputDevices();
        const auto device =
            std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == sinkName; });
        ASSERT_NE(device, devices.end()) << sinkName;
        controller->assign(app, *device);
    }

    std::unique_ptr<TestStream> play(const ProfileApplication& app, const std::string& streamName,
                                     const std::string& role, std::optional<std::string> sink = std::nullopt)
    {
        TestStreamOptions options;
        options.applicationName = streamName;
        options.mediaRole = role;
        options.sink = std::move(sink);
        options.clientProperties = {{"application.id", app.id}};
        return server_->play(options);
    }

    std::string sinkOf(const std::string& streamName) { return server_->streamSinks()[streamName]; }

    bool playsOn(const std::string& streamName, const std::string& sink,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        return main.runUntil([&] { return sinkOf(streamName) == sink; }, timeout);
    }

    // True when the stream is on the sink at every look during the whole time.
    bool staysOn(const std::string& streamName, const std::string& sink, std::chrono::milliseconds duration)
    {
        bool always = true;
        main.runUntil(
            [&] {
                always = always && sinkOf(streamName) == sink;
                return !always;
            },
            duration);
        return always;
    }

    // Moves the stream as a user would with pactl, trying again as a user would: PipeWire can
    // lose a move when the connection that asked for it closes at once, as pactl's does.
    bool userMoves(const std::string& streamName, const std::string& sink)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            server_->moveStream(streamName, sink);
            if (playsOn(streamName, sink, std::chrono::milliseconds(1000)))
                return true;
        }
        return false;
    }

    // The same for the default output, which PipeWire also sets through the asking connection.
    bool makeDefault(const std::string& sink)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            server_->setDefaultSink(sink);
            if (main.runUntil([&] { return server_->defaultSinkName() == sink; }, std::chrono::seconds(2)))
                return true;
        }
        return false;
    }

    std::optional<ApplicationRouteStatus> routeStatusOf(const ProfileApplication& app)
    {
        const auto found = controller->statuses().find(app.id);
        return found == controller->statuses().end() ? std::nullopt : std::optional(found->second);
    }
    // For failure messages.
    std::string statusOf(const ProfileApplication& app) { return describe(routeStatusOf(app)); }

    bool shows(const ProfileApplication& app, const ApplicationRouteStatus& status,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        return main.runUntil([&] { return routeStatusOf(app) == status; }, timeout);
    }

private:
    PrivateSoundServer* server_ = nullptr;
};

} // namespace quillmere::testsupport
