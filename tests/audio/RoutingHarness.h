#pragma once

#include "PrivateSoundServer.h"
#include "StreamApplications.h"

#include "audio/PulseAudioRouting.h"
#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Per-application routing as the program runs it, over a real private server:
// the controller on a main queue run by the test, the server's routing
// backend behind a seam that counts how often each application's route is built.
namespace quillmere::testsupport {

class CountingRoutingBackend final : public ApplicationRoutingBackend {
public:
    explicit CountingRoutingBackend(std::shared_ptr<ApplicationRoutingBackend> inner)
        : inner_(std::move(inner))
    {
    }

    std::vector<AudioDevice> outputDevices() override { return inner_->outputDevices(); }
    std::vector<PlaybackStream> playbackStreams() override { return inner_->playbackStreams(); }
    std::shared_ptr<ApplicationRoute> makeRoute(const RoutingRequest& request) override
    {
        {
            std::lock_guard lock(mutex_);
            ++builds_[request.app.applicationID];
        }
        return inner_->makeRoute(request);
    }
    void setStreamsChangedHandler(std::function<void()> onChange) override
    {
        inner_->setStreamsChangedHandler(std::move(onChange));
    }

    int buildsOf(const std::string& applicationID)
    {
        std::lock_guard lock(mutex_);
        const auto found = builds_.find(applicationID);
        return found == builds_.end() ? 0 : found->second;
    }

private:
    std::shared_ptr<ApplicationRoutingBackend> inner_;
    std::mutex mutex_;
    std::map<std::string, int> builds_;
};

// The two applications the routing tests play as.
inline const ProfileApplication one{"org.example.One", "One", "/usr/share/applications/org.example.One.desktop"};
inline const ProfileApplication two{"org.example.Two", "Two", "/usr/share/applications/org.example.Two.desktop"};

class RoutingHarness {
public:
    RunLoopMainQueue main;
    std::shared_ptr<CountingRoutingBackend> backend;
    std::shared_ptr<StreamApplications> applications = std::make_shared<StreamApplications>();
    std::unique_ptr<ApplicationRoutingController> controller;

    void attach(PrivateSoundServer& server) { server_ = &server; }

    PulseAudioRouting::Options backendOptions() const
    {
        PulseAudioRouting::Options options;
        options.server = server_->serverAddress();
        options.helperEnvironment = server_->clientEnvironment();
        return options;
    }

    // The program starting with routing on: a backend, a controller, the refresh timer.
    void startRouting(PulseAudioRouting::Options options)
    {
        startRouting(std::make_shared<PulseAudioRouting>(options));
    }
    // On a view the test shares with the device layer, as the program does.
    void startRouting(std::shared_ptr<ServerView> view)
    {
        startRouting(std::make_shared<PulseAudioRouting>(std::move(view), backendOptions()));
    }
    void startRouting(std::shared_ptr<PulseAudioRouting> routing)
    {
        backend = std::make_shared<CountingRoutingBackend>(std::move(routing));
        ApplicationRoutingController::Environment environment;
        environment.mainQueue = &main;
        environment.backend = backend;
        environment.applications = applications;
        environment.defaults = std::make_shared<InMemoryDefaults>();
        environment.storageKey = "test.outputs";
        controller = std::make_unique<ApplicationRoutingController>(environment, false);
        controller->start();
    }
    void startRouting() { startRouting(backendOptions()); }

    // The program quitting: every route is released and the backend goes.
    void quit()
    {
        if (controller)
            controller->stop();
        controller.reset();
        backend.reset();
    }

    void assign(const ProfileApplication& app, const std::string& sinkName)
    {
        PulseAudioRouting::Options options;
        options.server = server_->serverAddress();
        const auto devices = PulseAudioRouting(options).outputDevices();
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

    std::string statusOf(const ProfileApplication& app)
    {
        const auto found = controller->statuses().find(app.id);
        return found == controller->statuses().end() ? "" : found->second;
    }

    bool shows(const ProfileApplication& app, const std::string& status,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        return main.runUntil([&] { return statusOf(app) == status; }, timeout);
    }

private:
    PrivateSoundServer* server_ = nullptr;
};

} // namespace quillmere::testsupport
