#pragma once

#include "core/ApplicationOutput.h"
#include "core/ApplicationOutputStore.h"
#include "core/ApplicationRouteStatus.h"
#include "core/ApplicationRoutingBackend.h"
#include "core/Defaults.h"
#include "core/MainQueue.h"
#include "core/Observable.h"
#include "core/ProfileApplication.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The main-thread face of per-application routing: the user's application
// outputs, the applications on offer, and the routing switch. A refresh turns
// what the sound server plays into the routes the backend should keep, and
// reads back how far each got. It runs on the backend's change reports and on
// the user's actions only: with nothing changing, routing never wakes up.
// While the applications are on screen their list is kept current by a timer.
namespace quillmere {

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
        std::int32_t ownProcessID = 0; // 0: this process
    };

    // Loads the stored state unless in preview.
    ApplicationRoutingController(Environment environment, bool isPreview,
                                 std::vector<ProfileApplication> previewApplications = {});
    ~ApplicationRoutingController() override;

    // Published, main thread.
    const std::vector<ApplicationOutput>& assignments() const { return assignments_; }
    const std::vector<ProfileApplication>& applications() const { return applications_; }
    // Empty while routing is off.
    const std::map<std::string, ApplicationRouteStatus>& statuses() const { return statuses_; }
    bool isEnabled() const { return isEnabled_; }
    const std::optional<std::string>& error() const { return error_; }

    bool isPreview() const { return isPreview_; }

    void start();
    // Gives every routed stream back.
    void stop();
    // Switched on while on: a retry of the moves the server refused.
    void setEnabled(bool enabled);
    void assign(const ProfileApplication& app, const std::optional<AudioDevice>& device);
    void refreshApplications();
    void refresh();
    // A view shows the applications on offer: they are kept current only then.
    void setApplicationsInSight(bool inSight);

private:
    void followApplicationsTimer();
    void scheduleApplicationsTimer();
    void streamsChanged();
    void fail(const std::string& description);
    void releaseRoutes();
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
    std::map<std::string, ApplicationRouteStatus> statuses_;
    bool isEnabled_ = false;
    std::optional<std::string> error_;

    bool isPreview_ = false;
    std::optional<MainQueue::TaskID> applicationsTimer_;
    std::optional<MainQueue::TaskID> pendingStreamsRefresh_;
    bool applicationsInSight_ = false;
    bool started_ = false;
    bool stopped_ = false; // after stop(), until start(): nothing more is routed
    bool routed_ = false; // the backend may hold routes
    std::int32_t ownProcessID_ = 0;
    // Callbacks hold this weakly and do nothing once the controller is gone.
    std::shared_ptr<ApplicationRoutingController*> alive_;
};

} // namespace quillmere
