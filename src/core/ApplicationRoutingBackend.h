#pragma once

#include "core/Devices.h"
#include "core/MainQueue.h"
#include "core/ProfileApplication.h"
#include "core/RoutingRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The seams between per-application routing and the platform: the sound
// server's streams and routes, and the desktop's applications.
namespace quillmere {

// One playback stream of the sound server, as routing sees it.
struct PlaybackStream {
    std::uint32_t id = 0; // the server's stream index
    std::int32_t processID = 0; // 0 when unknown
    std::string applicationID; // the stream's own application identity, may be empty
    std::string binary; // the process's binary name, may be empty
    std::optional<std::string> executablePath;
    bool isPlaying = false; // not corked
    // The outputs it plays to on its own, as it would without any route: a route's own
    // moves never change them.
    std::vector<std::uint32_t> devices;

    bool operator==(const PlaybackStream&) const = default;
};

// Progress of a route as its platform reports it.
struct RouteStatistics {
    std::uint64_t progress = 0; // grows while the route does its work
    std::uint64_t rejected = 0; // work the route could not do
};

// A live route. Built on a background thread, then used on the routing queue only.
class ApplicationRoute {
public:
    virtual ~ApplicationRoute() = default;

    virtual MainQueue::Clock::time_point startedAt() const = 0;
    virtual bool isForwarding() const = 0;
    // Absent when nothing reports progress.
    virtual std::optional<RouteStatistics> statistics() = 0;
    // Throws RoutingError.
    virtual void forwardIfReady() = 0;
    // Takes a changed request over in place (other streams, another output) without
    // giving the application its own output back in between; false when it can't.
    virtual bool update(const RoutingRequest&) { return false; }
    // Gives the application its own output back. Safe to call more than once.
    virtual void stop() = 0;
    // True when all a health check could find shows up as a change of the
    // backend's streams or outputs: while nothing changes, no check is needed.
    virtual bool reportsChanges() const { return false; }
};

// The sound server, for routing.
class ApplicationRoutingBackend {
public:
    virtual ~ApplicationRoutingBackend() = default;

    // The routing queue: the controller reads the server there, never on the main thread.
    // Each throws (AudioHardwareError or RoutingError) when the server can't be read.
    virtual std::vector<AudioDevice> outputDevices() = 0;
    // Every playback stream except this program's own.
    virtual std::vector<PlaybackStream> playbackStreams() = 0;

    // Background thread. Builds and starts a route, or throws RoutingError.
    virtual std::shared_ptr<ApplicationRoute> makeRoute(const RoutingRequest& request) = 0;

    // `onChange` runs on any thread whenever playback streams appear, go or
    // change, or outputs change. An empty function stops the reports.
    virtual void setStreamsChangedHandler(std::function<void()> onChange) = 0;
    // True when that handler hears of every change, so that a read with none since the
    // last one would find nothing new.
    virtual bool reportsEveryChange() const { return false; }
};

// An application running on the desktop.
struct RunningApplication {
    std::string id; // desktop-entry identifier, may be empty
    std::optional<std::string> name;
    std::optional<std::string> url; // location of its desktop entry
    bool isRegular = true;
    bool isTerminated = false;
};

// The desktop's applications, for routing. Main thread.
class RoutingApplicationsSource {
public:
    virtual ~RoutingApplicationsSource() = default;

    virtual std::vector<RunningApplication> runningApplications() = 0;
    // Location of an installed application by identifier.
    virtual std::optional<std::string> applicationLocation(const std::string& id) = 0;
    // The identifiers of the applications a stream may belong to, nearest first: those of
    // its own process, else of the nearest ancestor process that is an application. More
    // than one when several entries start the same program. Empty when unknown.
    virtual std::vector<std::string> applicationIDs(const PlaybackStream& process) = 0;
    // Location of the running application with this process identifier.
    virtual std::optional<std::string> applicationLocationForProcess(std::int32_t processID) = 0;
    // The running applications are on screen: keep them current while `inSight`.
    virtual void setInSight(bool inSight) { (void)inSight; }
    // The sound server announced a change of its streams: a new player may have started.
    virtual void audioClientsChanged() { }
};

} // namespace quillmere
