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

constexpr auto tickInterval = seconds(0.75);
// Stream events come in bursts (a new stream is announced, then its properties change).
constexpr auto streamsChangedDelay = std::chrono::milliseconds(4);

std::string fileStem(const std::string& path)
{
    auto name = path.substr(path.find_last_of('/') + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}

} // namespace

ApplicationRoutingController::ApplicationRoutingController(Environment environment, bool isPreview,
                                                           std::vector<ProfileApplication> previewApplications)
    : mainQueue_(*environment.mainQueue)
    , backend_(std::move(environment.backend))
    , applicationsSource_(std::move(environment.applications))
    , defaults_(std::move(environment.defaults))
    , isPreview_(isPreview)
    , queue_(std::move(environment.routingQueue))
    , background_(std::move(environment.background))
    , ownProcessID_(environment.ownProcessID != 0 ? environment.ownProcessID : static_cast<std::int32_t>(getpid()))
    , alive_(std::make_shared<ApplicationRoutingController*>(this))
{
    if (!queue_)
        queue_ = std::make_shared<SerialQueue>(buildInfo::organisationPrefix() + ".application-routing");
    if (!background_)
        background_ = std::make_shared<BackgroundThreads>();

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
        backend_->setStreamsChangedHandler([queue = &mainQueue_, weak = std::weak_ptr(alive_)] {
            queue->post([weak] {
                if (const auto self = weak.lock())
                    (*self)->streamsChanged();
            });
        });
    }
    refreshApplications();
}

ApplicationRoutingController::~ApplicationRoutingController()
{
    if (backend_ && !isPreview_)
        backend_->setStreamsChangedHandler({});
    if (timer_)
        mainQueue_.cancel(*timer_);
    if (pendingStreamsRefresh_)
        mainQueue_.cancel(*pendingStreamsRefresh_);
    if (worker_)
        enqueueWorkerStop();
    alive_.reset();
    worker_.reset();
    // Runs what is queued, the final stop included, before the builders are joined;
    // a route finished after that finds no queue and releases itself.
    queue_.reset();
    background_.reset();
}

void ApplicationRoutingController::start()
{
    if (isPreview_ || started_)
        return;
    started_ = true;
    stopped_ = false;
    followTickNeed();
    refresh();
}

void ApplicationRoutingController::scheduleTick()
{
    timer_ = mainQueue_.postAfter(tickInterval, [weak = std::weak_ptr(alive_)] {
        const auto self = weak.lock();
        if (!self)
            return;
        auto& controller = **self;
        controller.scheduleTick();
        controller.refreshApplications();
        if (controller.changed_ || controller.routesNeedChecks_ || !controller.backend_
            || !controller.backend_->reportsEveryChange())
            controller.refresh();
    });
}

void ApplicationRoutingController::followTickNeed()
{
    // The tick serves routing and the applications on screen; idle otherwise.
    const bool wanted = started_ && (isEnabled_ || applicationsInSight_);
    if (wanted && !timer_) {
        scheduleTick();
    } else if (!wanted && timer_) {
        mainQueue_.cancel(*timer_);
        timer_.reset();
    }
}

void ApplicationRoutingController::stop()
{
    changed_ = true;
    started_ = false;
    followTickNeed();
    stopped_ = true;
    ++generation_;
    enqueueWorkerStop();
}

void ApplicationRoutingController::setEnabled(bool enabled)
{
    // Switched on while on: a retry, which builds the failed routes anew and leaves
    // the working ones (and their streams) where they are.
    const bool retrying = enabled && isEnabled_;
    isEnabled_ = enabled;
    changed_ = true;
    notifyObservers();
    ++generation_;
    statuses_.clear();
    notifyObservers();
    if (!isPreview_ && store_)
        store_->saveEnabled(enabled);
    followTickNeed();
    if (retrying && worker_)
        queue_->post([worker = worker_] { worker->retryFailed(); });
    else
        enqueueWorkerStop();
    refresh();
}

void ApplicationRoutingController::assign(const ProfileApplication& app, const std::optional<AudioDevice>& device)
{
    std::erase_if(assignments_, [&](const ApplicationOutput& output) { return output.applicationID == app.id; });
    if (device)
        assignments_.emplace_back(app.id, app.name, device->uid, device->name);
    sortByName(assignments_);
    changed_ = true;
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
    ++generation_;
    refresh();
}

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
        entries.push_back(
            {assignment.applicationID, assignment.name, location.value_or("/missing/" + assignment.name + ".app")});
    }
    std::set<std::string> seen;
    std::erase_if(entries, [&](const ProfileApplication& entry) { return !seen.insert(entry.id).second; });
    std::stable_sort(entries.begin(), entries.end(), [](const ProfileApplication& a, const ProfileApplication& b) {
        return localizedStandardLess(a.name, b.name);
    });
    // Most refreshes find the same applications: nothing to tell then.
    if (entries == applications_)
        return;
    applications_ = std::move(entries);
    changed_ = true;
    notifyObservers();
}

void ApplicationRoutingController::setApplicationsInSight(bool inSight)
{
    if (inSight == applicationsInSight_)
        return;
    applicationsInSight_ = inSight;
    if (applicationsSource_)
        applicationsSource_->setInSight(inSight);
    followTickNeed();
    if (inSight)
        refreshApplications();
}

void ApplicationRoutingController::streamsChanged()
{
    changed_ = true;
    if (pendingStreamsRefresh_ || !isEnabled_ || !started_)
        return;
    pendingStreamsRefresh_ = mainQueue_.postAfter(streamsChangedDelay, [weak = std::weak_ptr(alive_)] {
        const auto self = weak.lock();
        if (!self)
            return;
        auto& controller = **self;
        controller.pendingStreamsRefresh_.reset();
        // New players are known from the server's news, not from watching every process.
        if (controller.applicationsSource_)
            controller.applicationsSource_->audioClientsChanged();
        if (controller.busy_)
            controller.refreshWhenIdle_ = true; // the result in flight may predate the change
        else
            controller.refresh();
    });
}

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
        if (candidates.empty())
            candidates.emplace_back();
        auto processPath = stream.executablePath;
        if (!processPath && applicationsSource_ && stream.processID != 0)
            processPath = applicationsSource_->applicationLocationForProcess(stream.processID);
        // A stream has one owner: the nearest application that has an output, so that of two
        // entries starting the same program, the one the user assigned is the one routed.
        const auto owner = [&]() -> std::optional<std::string> {
            for (const auto& candidate : candidates)
                for (const auto& [id, path] : paths)
                    if (ApplicationProcessOwnership::matches(id, path, candidate, processPath))
                        return id;
            return std::nullopt;
        }();
        if (owner)
            owned[*owner].push_back(stream.id);
    }
    for (auto& [id, ids] : owned)
        std::sort(ids.begin(), ids.end());
    return owned;
}

void ApplicationRoutingController::refresh()
{
    refreshApplications();
    if (!isEnabled_ || isPreview_ || busy_ || stopped_ || !backend_)
        return;

    busy_ = true;
    refreshWhenIdle_ = false;
    changed_ = false; // what changes from here on is read by the next refresh
    queue_->post([backend = backend_, queue = &mainQueue_, weak = std::weak_ptr(alive_)] {
        auto reads = readServer(*backend);
        queue->post([weak, reads = std::move(reads)]() mutable {
            if (const auto self = weak.lock())
                (*self)->finishRefresh(std::move(reads));
        });
    });
}

ApplicationRoutingController::ServerReads ApplicationRoutingController::readServer(ApplicationRoutingBackend& backend)
{
    ServerReads reads;
    try {
        reads.devices = backend.outputDevices();
        reads.streams = backend.playbackStreams();
    } catch (const std::exception& failure) {
        reads.failure = failure.what();
    }
    return reads;
}

void ApplicationRoutingController::finishRefresh(ServerReads reads)
{
    if (!isEnabled_ || isPreview_ || stopped_) {
        busy_ = false; // switched off meanwhile
        return;
    }
    if (reads.failure) {
        busy_ = false;
        changed_ = true; // the server is read again on the next tick
        fail(*reads.failure);
        return;
    }

    std::map<std::string, std::string> localStatuses;
    std::vector<RoutingRequest> requests;
    const auto& devices = reads.devices;
    const auto owners = streamsByApplication(reads.streams);
    for (const auto& assignment : assignments_) {
        const auto& key = assignment.applicationID;
        const auto target = std::find_if(devices.begin(), devices.end(), [&](const AudioDevice& device) {
            return assignment.deviceUID && device.uid == *assignment.deviceUID;
        });
        if (target == devices.end()) {
            localStatuses[key] = outputDisconnectedStatus;
            continue;
        }
        const auto found = owners.find(key);
        const auto owned = found != owners.end() ? found->second : std::vector<std::uint32_t>();
        std::set<std::uint32_t> sources;
        bool playing = false;
        for (const auto& stream : reads.streams) {
            if (!std::binary_search(owned.begin(), owned.end(), stream.id))
                continue;
            playing = playing || stream.isPlaying;
            sources.insert(stream.devices.begin(), stream.devices.end());
        }
        if (!playing) {
            localStatuses[key] = waitingForAudioStatus;
            continue;
        }
        requests.push_back({assignment, owned, *target, {sources.begin(), sources.end()}});
    }

    const auto generation = generation_;
    queue_->post([worker = worker(), requests = std::move(requests), queue = &mainQueue_, weak = std::weak_ptr(alive_),
                  generation, localStatuses = std::move(localStatuses)]() mutable {
        auto statuses = worker->reconcile(requests);
        const bool needsChecks = worker->needsChecks();
        queue->post([weak, generation, localStatuses = std::move(localStatuses), statuses = std::move(statuses),
                     needsChecks]() mutable {
            const auto self = weak.lock();
            if (!self)
                return;
            auto& controller = **self;
            controller.busy_ = false;
            controller.routesNeedChecks_ = needsChecks;
            if (controller.generation_ != generation) {
                controller.refresh();
                return;
            }
            for (auto& [key, status] : statuses)
                localStatuses.insert_or_assign(key, std::move(status));
            controller.statuses_ = std::move(localStatuses);
            controller.notifyObservers();
            controller.error_.reset();
            controller.notifyObservers();
            if (controller.refreshWhenIdle_)
                controller.refresh();
        });
    });
}

void ApplicationRoutingController::fail(const std::string& description)
{
    error_ = description;
    notifyObservers();
    statuses_.clear();
    notifyObservers();
    enqueueWorkerStop();
}

std::shared_ptr<ApplicationRoutingWorker> ApplicationRoutingController::worker()
{
    if (!worker_) {
        auto backend = backend_;
        worker_ = ApplicationRoutingWorker::create(
            queue_, background_, [backend](const RoutingRequest& request) { return backend->makeRoute(request); },
            [queue = &mainQueue_] { return queue->now(); });
    }
    return worker_;
}

void ApplicationRoutingController::enqueueWorkerStop()
{
    if (!worker_)
        return; // nothing was ever routed
    queue_->post([worker = worker_] { worker->stop(); });
}

} // namespace quillmere
