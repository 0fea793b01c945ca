#pragma once

#include "core/Devices.h"
#include "core/ProfileApplication.h"
#include "core/RoutingRequest.h"

#include <cstdint>
#include <functional>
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

    bool operator==(const PlaybackStream&) const = default;
};

// What the server did with one application's route so far.
struct RouteProgress {
    bool placed = false; // a stream of the application plays on the route's output
    std::optional<std::string> failure; // the server refused a move
};

// The sound server, for routing. Main thread; nothing here waits for the server:
// the reads are of a live view, and the routes are wishes the backend keeps true
// as the server reports its changes.
class ApplicationRoutingBackend {
public:
    virtual ~ApplicationRoutingBackend() = default;

    // The outputs a route may play on, listed as the device layer lists them.
    // Throws RoutingError when the server can't be read.
    virtual std::vector<AudioDevice> outputDevices() = 0;
    // Every playback stream except this program's own and those the user moved away
    // from a route. Throws RoutingError when the server can't be read.
    virtual std::vector<PlaybackStream> playbackStreams() = 0;

    // The routes wanted now, one per application; any other route is released and its
    // streams go back to their own placement.
    virtual void setRoutes(const std::vector<RoutingRequest>& requests) = 0;
    virtual RouteProgress progress(const std::string& applicationID) = 0;
    // Tries the moves the server refused once more.
    virtual void retry() = 0;

    // `onChange` runs on any thread whenever playback streams appear, go or change, outputs
    // change, or a route made progress. An empty function stops the reports.
    virtual void setStreamsChangedHandler(std::function<void()> onChange) = 0;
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
