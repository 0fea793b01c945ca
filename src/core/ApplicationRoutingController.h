#pragma once

#include "core/ApplicationOutput.h"
#include "core/ApplicationOutputStore.h"
#include "core/ApplicationRoutingBackend.h"
#include "core/ApplicationRoutingWorker.h"
#include "core/Defaults.h"
#include "core/MainQueue.h"
#include "core/Observable.h"
#include "core/ProfileApplication.h"
#include "core/SerialQueue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The main-thread face of per-application routing: the user's application
// outputs, the applications on offer, the routing switch, and a refresh every
// 0.75 s while routing is on (or the applications are on screen) that turns
// what the sound server plays into routes.
//
// The main thread never waits for the sound server: a refresh reads the
// server on the routing queue and gets what it read back as a main-queue
// task, turns it into requests there (the applications are the main
// thread's), and hands those to the worker on the routing queue again.
namespace quillmere {

inline constexpr const char* outputDisconnectedStatus = "Output disconnected · original output";
inline constexpr const char* waitingForAudioStatus = "Waiting for application audio";

class ApplicationRoutingController final : public Observable {
public:
    struct Environment {
        MainQueue* mainQueue = nullptr;
        // Absent in preview.
        std::shared_ptr<ApplicationRoutingBackend> backend;
        std::shared_ptr<RoutingApplicationsSource> applications;
        std::shared_ptr<Defaults> defaults;
        // Where the list is kept; the routing switch is this key followed by ".enabled".
        std::string storageKey;
        // The routing queue and the threads that build routes; made here when absent.
        std::shared_ptr<Executor> routingQueue;
        std::shared_ptr<Executor> background;
        std::int32_t ownProcessID = 0; // 0: this process
    };

    // Loads the stored state unless in preview.
    ApplicationRoutingController(Environment environment, bool isPreview,
                                 std::vector<ProfileApplication> previewApplications = {});
    ~ApplicationRoutingController() override;

    // Published, main thread.
    const std::vector<ApplicationOutput>& assignments() const { return assignments_; }
    const std::vector<ProfileApplication>& applications() const { return applications_; }
    const std::map<std::string, std::string>& statuses() const { return statuses_; }
    bool isEnabled() const { return isEnabled_; }
    const std::optional<std::string>& error() const { return error_; }

    bool isPreview() const { return isPreview_; }
    bool isBusy() const { return busy_; }
    std::int64_t generation() const { return generation_; }

    void start();
    void stop();
    void setEnabled(bool enabled);
    void assign(const ProfileApplication& app, const std::optional<AudioDevice>& device);
    void refreshApplications();
    void refresh();
    // A view shows the applications on offer: they are kept current only then.
    void setApplicationsInSight(bool inSight);

private:
    // What a refresh read from the server on the routing queue.
    struct ServerReads {
        std::vector<AudioDevice> devices;
        std::vector<PlaybackStream> streams;
        std::optional<std::string> failure;
    };

    static ServerReads readServer(ApplicationRoutingBackend& backend); // routing queue
    void finishRefresh(ServerReads reads);
    std::shared_ptr<ApplicationRoutingWorker> worker();
    void enqueueWorkerStop();
    void scheduleTick();
    void followTickNeed();
    void streamsChanged();
    void fail(const std::string& description);
    // The stream ids each assigned application owns.
    std::map<std::string, std::vector<std::uint32_t>> streamsByApplication(
        const std::vector<PlaybackStream>& processes);

    MainQueue& mainQueue_;
    std::shared_ptr<ApplicationRoutingBackend> backend_;
    std::shared_ptr<RoutingApplicationsSource> applicationsSource_;
    std::shared_ptr<Defaults> defaults_;
    std::optional<ApplicationOutputStore> store_;

    std::vector<ApplicationOutput> assignments_;
    std::vector<ProfileApplication> applications_;
    std::map<std::string, std::string> statuses_;
    bool isEnabled_ = false;
    std::optional<std::string> error_;

    bool isPreview_ = false;
    std::shared_ptr<Executor> queue_;
    std::shared_ptr<Executor> background_;
    std::shared_ptr<ApplicationRoutingWorker> worker_;
    std::optional<MainQueue::TaskID> timer_;
    std::optional<MainQueue::TaskID> pendingStreamsRefresh_;
    bool refreshWhenIdle_ = false;
    bool applicationsInSight_ = false;
    // Something changed since the last refresh read the server, or the routes need
    // their checks: while neither, a tick leaves the server and the routing queue alone.
    bool changed_ = true;
    bool routesNeedChecks_ = false;
    bool busy_ = false;
    bool stopped_ = false; // after stop(), until start(): nothing more is routed
    bool started_ = false;
    std::int64_t generation_ = 0;
    std::int32_t ownProcessID_ = 0;
    // Callbacks hold this weakly and do nothing once the controller is gone.
    std::shared_ptr<ApplicationRoutingController*> alive_;
};

} // namespace quillmere
