#pragma once

#include "core/ApplicationRoutingBackend.h"
#include "core/RoutingError.h"
#include "core/SerialQueue.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Hand-run executors and scripted routes for the routing tests.
namespace quillmere::testing {

class ManualExecutor final : public Executor {
public:
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
    // Runs tasks, including those they post, until none is left. Returns how many ran.
    int runAll()
    {
        int count = 0;
        while (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            task();
            ++count;
        }
        return count;
    }
    std::size_t pending() const { return tasks_.size(); }

private:
    std::deque<std::function<void()>> tasks_;
};

// What a test can see of a route after the worker let go of it.
struct FakeRouteState {
    RoutingRequest request;
    MainQueue::Clock::time_point startedAt;
    bool forwarding = false;
    bool forwardsWhenAsked = true;
    std::optional<RouteStatistics> statistics = RouteStatistics{};
    std::optional<std::string> forwardFailure;
    bool takesChangesOver = false; // a changed request is taken over in place
    bool reportsChanges = false; // all its checks could find is announced by the backend
    int updateCount = 0;
    int stopCount = 0;
};

class FakeRoute final : public ApplicationRoute {
public:
    explicit FakeRoute(std::shared_ptr<FakeRouteState> state)
        : state_(std::move(state))
    {
    }
    ~FakeRoute() override { stop(); }

    MainQueue::Clock::time_point startedAt() const override { return state_->startedAt; }
    bool reportsChanges() const override { return state_->reportsChanges; }
    bool isForwarding() const override { return state_->forwarding; }
    std::optional<RouteStatistics> statistics() override { return state_->statistics; }
    void forwardIfReady() override
    {
        if (state_->forwarding)
            return;
        if (state_->forwardFailure)
            throw RoutingError(*state_->forwardFailure);
        if (state_->forwardsWhenAsked)
            state_->forwarding = true;
    }
    bool update(const RoutingRequest& request) override
    {
        if (!state_->takesChangesOver || stopped_)
            return false;
        state_->request = request;
        ++state_->updateCount;
        return true;
    }
    void stop() override
    {
        if (!stopped_)
            ++state_->stopCount;
        stopped_ = true;
    }

private:
    std::shared_ptr<FakeRouteState> state_;
    bool stopped_ = false;
};

// Builds fake routes, or fails with the scripted message.
struct FakeRouteBuilder {
    std::function<MainQueue::Clock::time_point()> now;
    std::vector<std::shared_ptr<FakeRouteState>> built;
    std::optional<std::string> failure;
    std::function<void(FakeRouteState&)> configure;

    std::shared_ptr<ApplicationRoute> make(const RoutingRequest& request)
    {
        if (failure)
            throw RoutingError(*failure);
        auto state = std::make_shared<FakeRouteState>();
        state->request = request;
        state->startedAt = now();
        if (configure)
            configure(*state);
        built.push_back(state);
        return std::make_shared<FakeRoute>(state);
    }
};

class FakeRoutingBackend final : public ApplicationRoutingBackend {
public:
    std::vector<AudioDevice> devices;
    std::vector<PlaybackStream> processes;
    std::optional<std::string> readFailure;
    FakeRouteBuilder builder;
    std::function<void()> streamsChanged;
    std::function<void()> onRead; // runs at every read
    bool announcesEveryChange = false; // a test that changes something then calls streamsChanged

    std::vector<AudioDevice> outputDevices() override
    {
        if (onRead)
            onRead();
        if (readFailure)
            throw RoutingError(*readFailure);
        return devices;
    }
    std::vector<PlaybackStream> playbackStreams() override { return processes; }
    std::shared_ptr<ApplicationRoute> makeRoute(const RoutingRequest& request) override
    {
        return builder.make(request);
    }
    void setStreamsChangedHandler(std::function<void()> onChange) override { streamsChanged = std::move(onChange); }
    bool reportsEveryChange() const override { return announcesEveryChange; }
};

class FakeApplicationsSource final : public RoutingApplicationsSource {
public:
    std::vector<RunningApplication> running;
    std::map<std::string, std::string> installed;
    std::map<std::int32_t, std::string> locationsByProcess;

    std::vector<RunningApplication> runningApplications() override { return running; }
    std::optional<std::string> applicationLocation(const std::string& id) override
    {
        const auto found = installed.find(id);
        return found == installed.end() ? std::nullopt : std::optional(found->second);
    }
    // Several candidates for one process, nearest first; else the stream's own id.
    std::map<std::int32_t, std::vector<std::string>> idsByProcess;
    std::vector<std::string> applicationIDs(const PlaybackStream& process) override
    {
        if (const auto found = idsByProcess.find(process.processID); found != idsByProcess.end())
            return found->second;
        if (process.applicationID.empty())
            return {};
        return {process.applicationID};
    }
    std::optional<std::string> applicationLocationForProcess(std::int32_t processID) override
    {
        const auto found = locationsByProcess.find(processID);
        return found == locationsByProcess.end() ? std::nullopt : std::optional(found->second);
    }
};

} // namespace quillmere::testing
