/*
 * Turns the stored application outputs into route requests for the backend and publishes a status
 * for each of them. Everything meets in refresh(): it rereads the applications, asks the backend
 * for devices and streams, works out which assigned application owns which stream, hands over the
 * requests and reads their progress back. User actions call it directly, while the backend's
 * reports reach it through the main queue after a short delay. isEnabled_ is the user's switch,
 * stopped_ holds routing back after stop(), and routed_ remembers whether there may be routes to
 * give back.
 */
#include "core/ApplicationRoutingController.h"

#include "core/BuildInfo.h"
#include "core/DevicesJSON.h"
#include "core/Diagnostics.h"
#include "core/LocalizedCompare.h"

#include <algorithm>
#include <set>

#include <unistd.h>

namespace quillmere {

namespace {

// How often the applications on screen are read again.
constexpr auto applicationsInterval = seconds(0.75);
// Stream events come in bursts (a new stream is announced, then its properties change).
constexpr auto streamsChangedDelay = std::chrono::milliseconds(4);

// Gives a name to an application that reports none: "/opt/tools/player.bin" becomes "player".
// Without a slash, npos + 1 wraps to 0 and the whole string is kept. A leading dot doesn't start
// an extension, so ".player" stays whole.
std::string fileStem(const std::string& path)
{
    auto name = path.substr(path.find_last_of('/') + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}

} // namespace

// The main queue is dereferenced at once and kept by reference, so it must be set and must outlive
// the controller. The backend, the applications source and the defaults may each be null and are
// tested before use.
ApplicationRoutingController::ApplicationRoutingController(Environment environment, bool isPreview,
                                                           std::vector<ProfileApplication> previewApplications)
    : mainQueue_(*environment.mainQueue)
    , backend_(std::move(environment.backend))
    , applicationsSource_(std::move(environment.applications))
    , defaults_(std::move(environment.defaults))
    , isPreview_(isPreview)
    , ownProcessID_(environment.ownProcessID != 0 ? environment.ownProcessID : static_cast<std::int32_t>(getpid()))
    , alive_(std::make_shared<ApplicationRoutingController*>(this))
{
    if (!isPreview_ && defaults_) {
        auto key = environment.storageKey.empty() ? applicationOutputsKey(buildInfo::isDevelopmentBuild())
                                                  : environment.storageKey;
        store_.emplace(*defaults_, std::move(key));
        auto loaded = store_->load();
        assignments_ = std::move(loaded.outputs);
        isEnabled_ = loaded.isEnabled;
        error_ = std::move(loaded.error);
    } else if (isPreview_) {
        applications_ = std::move(previewApplications);
    }

    if (!isPreview_ && backend_) {
        // The handler captures the queue and a weak token instead of this, so running it touches
        // no member. The token is locked only inside the posted task, on the main queue.
        backend_->setStreamsChangedHandler([queue = &mainQueue_, weak = std::weak_ptr(alive_)] {
            queue->post([weak] {
                if (const auto self = weak.lock())
                    (*self)->streamsChanged();
            });
        });
    }
    refreshApplications();
}

// The handler goes first, so that no further report is queued during teardown, and the routes are
// given back while the backend is still held. A task that slips through finds the token expired.
ApplicationRoutingController::~ApplicationRoutingController()
{
    if (backend_ && !isPreview_)
        backend_->setStreamsChangedHandler({});
    if (applicationsTimer_)
        mainQueue_.cancel(*applicationsTimer_);
    if (pendingStreamsRefresh_)
        mainQueue_.cancel(*pendingStreamsRefresh_);
    releaseRoutes();
    alive_.reset();
}

void ApplicationRoutingController::start()
{
    if (isPreview_ || started_)
        return;
    started_ = true;
    // Must be cleared before refresh(), which stops after the application list while this is set.
    stopped_ = false;
    followApplicationsTimer();
    refresh();
}

// Holds until the next start(): setEnabled() and assign() still record the user's choice, but the
// refresh() they end with gets no further than the application list. Before the first start()
// stopped_ is false and holds nothing back.
void ApplicationRoutingController::stop()
{
    started_ = false;
    stopped_ = true;
    followApplicationsTimer();
    if (pendingStreamsRefresh_) {
        mainQueue_.cancel(*pendingStreamsRefresh_);
        pendingStreamsRefresh_.reset();
    }
    releaseRoutes();
}

// Sends the empty set only when routes may have been handed over, so that stop(), fail() and the
// destructor can follow each other without repeating the call.
void ApplicationRoutingController::releaseRoutes()
{
    if (!routed_ || !backend_)
        return;
    routed_ = false;
    backend_->setRoutes({});
}

void ApplicationRoutingController::scheduleApplicationsTimer()
{
    applicationsTimer_ = mainQueue_.postAfter(applicationsInterval, [weak = std::weak_ptr(alive_)] {
        const auto self = weak.lock();
        if (!self)
            return;
        auto& controller = **self;
        // Armed again before the list is read: reading it may notify an observer that calls
        // setApplicationsInSight(false), and that must cancel the new task, not the one already
        // running.
        controller.scheduleApplicationsTimer();
        controller.refreshApplications();
    });
}

void ApplicationRoutingController::followApplicationsTimer()
{
    // Applications come and go without the sound server noticing: they are read again
    // only while somebody looks at them.
    const bool wanted = started_ && applicationsInSight_;
    if (wanted && !applicationsTimer_) {
        scheduleApplicationsTimer();
    } else if (!wanted && applicationsTimer_) {
        mainQueue_.cancel(*applicationsTimer_);
        applicationsTimer_.reset();
    }
}

void ApplicationRoutingController::setEnabled(bool enabled)
{
    // Has to be read before isEnabled_ is overwritten, since only the old value tells a retry from
    // a first switching on.
    const bool retrying = enabled && isEnabled_;
    isEnabled_ = enabled;
    statuses_.clear();
    notifyObservers();
    if (!isPreview_ && store_)
        store_->saveEnabled(enabled);
    // A retry asks again for the moves the server refused; the streams that play where
    // they should stay where they are.
    if (retrying && backend_ && !isPreview_)
        backend_->retry();
    if (!enabled)
        releaseRoutes();
    refresh();
}

// Keeps at most one output per application: the old entry goes first, and without a device nothing
// takes its place. The new list is published and used for routing even if saving it throws.
void ApplicationRoutingController::assign(const ProfileApplication& app, const std::optional<AudioDevice>& device)
{
    std::erase_if(assignments_, [&](const ApplicationOutput& output) { return output.applicationID == app.id; });
    if (device)
        assignments_.emplace_back(app.id, app.name, device->uid, device->name);
    sortByName(assignments_);
    notifyObservers();
    if (!isPreview_ && store_) {
        try {
            store_->save(assignments_);
        } catch (const std::exception& failure) {
            diagnostics::report(diagnostics::Category::routing, "Couldn't save the application outputs: ", failure);
            error_ = failure.what();
            notifyObservers();
        }
    }
    refresh();
}

// Lists the running applications first, then the assigned ones that aren't among them, so that an
// output can still be seen and changed while its application is closed. streamsByApplication()
// takes its paths from this list.
void ApplicationRoutingController::refreshApplications()
{
    if (isPreview_)
        return;
    std::vector<ProfileApplication> entries;
    const auto ownPrefix = buildInfo::organisationPrefix() + ".";
    if (applicationsSource_) {
        for (const auto& running : applicationsSource_->runningApplications()) {
            if (!running.isRegular || running.isTerminated || running.id.empty() || running.id.starts_with(ownPrefix)
                || !running.url)
                continue;
            entries.push_back({running.id, running.name.value_or(fileStem(*running.url)), *running.url});
        }
    }
    for (const auto& assignment : assignments_) {
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.id == assignment.applicationID; }))
            continue;
        std::optional<std::string> location;
        if (applicationsSource_)
            location = applicationsSource_->applicationLocation(assignment.applicationID);
        // An application that can't be located still gets a path: an output named "Player" is
        // listed at "/missing/Player.app".
        entries.push_back(
            {assignment.applicationID, assignment.name, location.value_or("/missing/" + assignment.name + ".app")});
    }
    std::set<std::string> seen;
    // insert() reports false for an id already seen, so the first entry with an id stays and later
    // ones go, as when one application runs twice.
    std::erase_if(entries, [&](const ProfileApplication& entry) { return !seen.insert(entry.id).second; });
    std::stable_sort(entries.begin(), entries.end(), [](const ProfileApplication& a, const ProfileApplication& b) {
        return localizedStandardLess(a.name, b.name);
    });
    // Most refreshes find the same applications: nothing to tell then.
    if (entries == applications_)
        return;
    applications_ = std::move(entries);
    notifyObservers();
}

void ApplicationRoutingController::setApplicationsInSight(bool inSight)
{
    if (inSight == applicationsInSight_)
        return;
    applicationsInSight_ = inSight;
    if (applicationsSource_)
        applicationsSource_->setInSight(inSight);
    followApplicationsTimer();
    // The timer fires only after a full interval, so the list is read now instead of showing an
    // old one until then.
    if (inSight)
        refreshApplications();
}

void ApplicationRoutingController::streamsChanged()
{
    // The first report of a burst arms the task and the rest are dropped while it is pending:
    // reports at 0, 1 and 3 ms lead to one refresh at about 4 ms.
    if (pendingStreamsRefresh_ || !isEnabled_ || stopped_)
        return;
    pendingStreamsRefresh_ = mainQueue_.postAfter(streamsChangedDelay, [weak = std::weak_ptr(alive_)] {
        const auto self = weak.lock();
        if (!self)
            return;
        auto& controller = **self;
        // Cleared before refreshing, because a leftover id would make streamsChanged() ignore
        // every later report.
        controller.pendingStreamsRefresh_.reset();
        // New players are known from the server's news, not from watching every process.
        if (controller.applicationsSource_)
            controller.applicationsSource_->audioClientsChanged();
        controller.refresh();
    });
}

// Maps each assigned application to its sorted stream ids. Streams of the controller's own process
// are skipped, and an application that owns none has no entry, which refresh() reads as an empty
// list.
std::map<std::string, std::vector<std::uint32_t>> ApplicationRoutingController::streamsByApplication(
    const std::vector<PlaybackStream>& streams)
{
    std::map<std::string, std::optional<std::string>> paths;
    for (const auto& assignment : assignments_) {
        const auto entry = std::find_if(applications_.begin(), applications_.end(), [&](const ProfileApplication& app) {
            return app.id == assignment.applicationID;
        });
        paths[assignment.applicationID] = entry != applications_.end() ? std::optional(entry->url) : std::nullopt;
    }
    std::map<std::string, std::vector<std::uint32_t>> owned;
    for (const auto& stream : streams) {
        if (stream.processID == ownProcessID_)
            continue;
        std::vector<std::string> candidates;
        if (applicationsSource_)
            candidates = applicationsSource_->applicationIDs(stream);
        // With no known application the loop below would not run at all. One empty candidate lets
        // the stream still be compared by its process path.
        if (candidates.empty())
            candidates.emplace_back();
        auto processPath = stream.executablePath;
        if (!processPath && applicationsSource_ && stream.processID != 0)
            processPath = applicationsSource_->applicationLocationForProcess(stream.processID);
        // A stream has one owner: the nearest application that has an output, so that of two
        // entries starting the same program, the one the user assigned is the one routed.
        const auto owner = [&]() -> std::optional<std::string> {
            // The candidates are the outer loop, so their order counts before the map's. If
            // "player" comes before "launcher" and each matches only its own output, "player" gets
            // the stream although "launcher" sorts first in the map.
            for (const auto& candidate : candidates)
                for (const auto& [id, path] : paths)
                    if (ApplicationProcessOwnership::matches(id, path, candidate, processPath))
                        return id;
            return std::nullopt;
        }();
        if (owner)
            owned[*owner].push_back(stream.id);
    }
    // refresh() looks ids up with binary_search, which needs them in ascending order.
    for (auto& [id, ids] : owned)
        std::sort(ids.begin(), ids.end());
    return owned;
}

// Sorts each output into one of three cases: its device is absent, its application isn't playing,
// or it becomes a request. Only requests can end up as routing or failed.
void ApplicationRoutingController::refresh()
{
    // Comes first because matching streams to outputs uses the paths in applications_. It also
    // runs when routing is off, so the list stays usable.
    refreshApplications();
    if (!isEnabled_ || isPreview_ || stopped_ || !backend_)
        return;

    std::vector<AudioDevice> devices;
    std::vector<PlaybackStream> streams;
    try {
        devices = backend_->outputDevices();
        streams = backend_->playbackStreams();
    } catch (const std::exception& failure) {
        fail(failure.what());
        return;
    }

    std::map<std::string, ApplicationRouteStatus> statuses;
    std::vector<RoutingRequest> requests;
    const auto owners = streamsByApplication(streams);
    for (const auto& assignment : assignments_) {
        const auto& key = assignment.applicationID;
        // An output without a device uid matches no device and so counts as disconnected too.
        const auto target = std::find_if(devices.begin(), devices.end(), [&](const AudioDevice& device) {
            return assignment.deviceUID && device.uid == *assignment.deviceUID;
        });
        if (target == devices.end()) {
            statuses[key] = ApplicationRouteStatus::disconnected();
            continue;
        }
        const auto found = owners.find(key);
        const auto owned = found != owners.end() ? found->second : std::vector<std::uint32_t>();
        // One playing stream is enough, and the request then carries all the streams owned: with
        // 12 playing and 15 paused, both ids go along.
        const bool playing = std::any_of(streams.begin(), streams.end(), [&](const PlaybackStream& stream) {
            return stream.isPlaying && std::binary_search(owned.begin(), owned.end(), stream.id);
        });
        if (!playing) {
            statuses[key] = ApplicationRouteStatus::waiting();
            continue;
        }
        requests.push_back({assignment, owned, *target});
    }

    // Set before the call, so that it holds even if setRoutes() throws, and left true by later
    // empty requests until releaseRoutes() clears it.
    routed_ = routed_ || !requests.empty();
    // The complete set goes over each time, even when empty, so an application that fell silent is
    // no longer among the wanted routes. Progress is asked for only afterwards.
    backend_->setRoutes(requests);
    for (const auto& request : requests) {
        const auto& key = request.app.applicationID;
        const auto progress = backend_->progress(key);
        if (progress.failure)
            statuses[key] = ApplicationRouteStatus::failed(*progress.failure);
        else if (progress.placed)
            statuses[key] = ApplicationRouteStatus::routing(request.target.name);
        else
            statuses[key] = ApplicationRouteStatus::waiting(); // on its way
    }

    // An earlier error counts as a change, because its disappearance must be published even when
    // the statuses are the same.
    const bool changed = statuses != statuses_ || error_;
    statuses_ = std::move(statuses);
    error_.reset();
    if (changed)
        notifyObservers();
}

// Ends a refresh that couldn't read devices or streams. The old statuses would no longer be backed
// by anything, so they go together with the routes, and the error stays until a refresh gets
// through.
void ApplicationRoutingController::fail(const std::string& description)
{
    error_ = description;
    statuses_.clear();
    notifyObservers();
    releaseRoutes();
}

} // namespace quillmere
