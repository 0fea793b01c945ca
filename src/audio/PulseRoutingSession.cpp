#include "audio/PulseRoutingSession.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillmere {

namespace {

constexpr auto watchedEvents = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK);
constexpr auto helperTimeout = std::chrono::seconds(2);

void release(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

int contextError(pa_context* context)
{
    const int error = pa_context_errno(context);
    return error != 0 ? error : PA_ERR_UNKNOWN;
}

std::string property(const pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

template <typename Number>
std::optional<Number> number(const std::string& text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The group the server remembers a stream's target under, as the server names it.
std::string restoreGroup(const pa_proplist* properties)
{
    if (auto cached = property(properties, "module-stream-restore.id"); !cached.empty())
        return cached;
    const std::pair<const char*, const char*> keys[] = {
        {PA_PROP_MEDIA_ROLE, "sink-input-by-media-role:"},
        {PA_PROP_APPLICATION_ID, "sink-input-by-application-id:"},
        {PA_PROP_APPLICATION_NAME, "sink-input-by-application-name:"},
        {PA_PROP_MEDIA_NAME, "sink-input-by-media-name:"},
    };
    for (const auto& [key, prefix] : keys)
        if (auto value = property(properties, key); !value.empty())
            return prefix + value;
    return "";
}

RoutingSinkState sinkState(const pa_sink_info& info)
{
    return {info.index, info.name ? info.name : "", info.description ? info.description : "", info.sample_spec.rate,
            info.channel_map.channels};
}

struct SinkCall : PulseConnection::Call {
    using Call::Call;
    std::vector<RoutingSinkState> sinks;
    static void onSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata)
    {
        auto* call = static_cast<SinkCall*>(userdata);
        if (eol < 0)
            call->finish(contextError(context));
        else if (eol > 0 || !info)
            call->finish();
        else
            call->sinks.push_back(sinkState(*info));
    }
};

struct StreamCall : PulseConnection::Call {
    using Call::Call;
    std::vector<RoutingStreamState> streams;
    static void onStream(pa_context* context, const pa_sink_input_info* info, int eol, void* userdata)
    {
        auto* call = static_cast<StreamCall*>(userdata);
        if (eol < 0) {
            call->finish(contextError(context));
            return;
        }
        if (eol > 0 || !info) {
            call->finish();
            return;
        }
        RoutingStreamState stream;
        stream.index = info->index;
        stream.sink = info->sink;
        stream.corked = info->corked != 0;
        stream.processID = number<std::int32_t>(property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)).value_or(0);
        stream.applicationID = property(info->proplist, PA_PROP_APPLICATION_ID);
        stream.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        stream.restoreGroup = restoreGroup(info->proplist);
        stream.nodeID = number<std::uint32_t>(property(info->proplist, "object.id"));
        call->streams.push_back(std::move(stream));
    }
};

struct ServerCall : PulseConnection::Call {
    using Call::Call;
    std::string name;
    std::string defaultSink;
    static void onInfo(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* call = static_cast<ServerCall*>(userdata);
        if (info) {
            call->name = info->server_name ? info->server_name : "";
            call->defaultSink = info->default_sink_name ? info->default_sink_name : "";
        }
        call->finish();
    }
};

struct SuccessCall : PulseConnection::Call {
    using Call::Call;
    static void onDone(pa_context* context, int success, void* userdata)
    {
        static_cast<SuccessCall*>(userdata)->finish(success ? 0 : contextError(context));
    }
};

struct RestoreEntry {
    std::string name;
    pa_channel_map channelMap;
    pa_cvolume volume;
    std::optional<std::string> device;
    int mute = 0;
};

RestoreEntry restoreEntry(const pa_ext_stream_restore_info& info)
{
    RestoreEntry entry{info.name ? info.name : "", info.channel_map, info.volume, std::nullopt, info.mute};
    if (info.device && *info.device)
        entry.device = info.device;
    return entry;
}

struct RestoreCall : PulseConnection::Call {
    using Call::Call;
    std::vector<RestoreEntry> entries;
    static void onEntry(pa_context* context, const pa_ext_stream_restore_info* info, int eol, void* userdata)
    {
        auto* call = static_cast<RestoreCall*>(userdata);
        if (eol < 0)
            call->finish(contextError(context));
        else if (eol > 0 || !info)
            call->finish();
        else
            call->entries.push_back(restoreEntry(*info));
    }
};

pa_ext_stream_restore_info restoreInfo(const RestoreEntry& entry, const std::optional<std::string>& device)
{
    pa_ext_stream_restore_info info{};
    info.name = entry.name.c_str();
    info.channel_map = entry.channelMap;
    info.volume = entry.volume;
    info.device = device ? device->c_str() : nullptr;
    info.mute = entry.mute;
    return info;
}

} // namespace

PulseRoutingSession::PulseRoutingSession(Options options) : options_(std::move(options))
{
    PulseConnection::Options connectionOptions;
    connectionOptions.server = options_.server;
    connectionOptions.clientName = "Quillmere Routing";
    connectionOptions.timeout = options_.timeout;
    connection_ = std::make_unique<PulseConnection>(std::move(connectionOptions));
    PulseConnection::Lock lock(*connection_);
    connection_->setOnReady([this](pa_context* context) {
        pipeWire_.reset();
        watch(context);
    });
    connection_->setOnLost([this] {
        if (streamsChanged_)
            streamsChanged_();
    });
    connection_->setKeepConnected(true);
    try {
        connection_->readyContext();
    } catch (const PulseError&) {
        // Connects again by itself; the first read reports the failure.
    }
}

PulseRoutingSession::~PulseRoutingSession()
{
    {
        PulseConnection::Lock lock(*connection_);
        streamsChanged_ = nullptr;
    }
    // Stops the loop first: no callback runs after this, so the checks can go.
    connection_.reset();
    staleChecks_.clear();
}

void PulseRoutingSession::noteStaleTarget(std::uint32_t stream, const std::string& target, const std::string& destination)
{
    PulseConnection::Lock lock(*connection_);
    staleTargets_.insert_or_assign(stream, StaleTarget{target, destination});
}

std::optional<std::string> PulseRoutingSession::adoptStaleTarget(std::uint32_t stream, const std::string& target)
{
    PulseConnection::Lock lock(*connection_);
    const auto found = staleTargets_.find(stream);
    if (found == staleTargets_.end() || found->second.target != target)
        return std::nullopt;
    auto destination = found->second.destination;
    staleTargets_.erase(found);
    return destination;
}

void PulseRoutingSession::finishCheck(StaleCheck* check)
{
    staleChecks_.remove_if([&](const StaleCheck& each) { return &each == check; });
}

void PulseRoutingSession::checkStaleTarget(pa_context* context, std::uint32_t stream)
{
    auto& check = staleChecks_.emplace_back();
    check.session = this;
    check.stream = stream;
    auto* operation = pa_context_get_sink_input_info(
        context, stream,
        [](pa_context* context, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* check = static_cast<StaleCheck*>(userdata);
            if (eol == 0 && info) {
                check->sink = info->sink;
                check->found = true;
                return;
            }
            auto* self = check->session;
            if (eol < 0 || !check->found) {
                self->finishCheck(check);
                return;
            }
            auto* next = pa_context_get_sink_info_by_index(
                context, check->sink,
                [](pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
                    auto* check = static_cast<StaleCheck*>(userdata);
                    if (eol == 0 && info) {
                        check->sinkName = info->name ? info->name : "";
                        return;
                    }
                    auto* self = check->session;
                    const auto stale = self->staleTargets_.find(check->stream);
                    if (eol > 0 && stale != self->staleTargets_.end() && check->sinkName == stale->second.target) {
                        release(pa_context_move_sink_input_by_name(context, check->stream,
                                                                   stale->second.destination.c_str(), nullptr, nullptr));
                        self->staleTargets_.erase(stale);
                    }
                    self->finishCheck(check);
                },
                check);
            if (next)
                release(next);
            else
                self->finishCheck(check);
        },
        &check);
    if (operation)
        release(operation);
    else
        finishCheck(&check);
}

void PulseRoutingSession::watch(pa_context* context)
{
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* userdata) {
            auto* self = static_cast<PulseRoutingSession*>(userdata);
            if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT
                && (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
                self->userPlaced_.erase(index);
            if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT
                && self->staleTargets_.contains(index)) {
                if ((event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
                    self->staleTargets_.erase(index);
                else
                    self->checkStaleTarget(context, index);
            }
            if (self->streamsChanged_)
                self->streamsChanged_();
        },
        this);
    release(pa_context_subscribe(context, watchedEvents, nullptr, nullptr));
    // The remembered targets change a moment after a move; put them back as soon as they do.
    pa_ext_stream_restore_set_subscribe_cb(
        context,
        [](pa_context* context, void* userdata) {
            static_cast<PulseRoutingSession*>(userdata)->fixRememberedTargetsAsync(context);
        },
        this);
    release(pa_ext_stream_restore_subscribe(context, 1, nullptr, nullptr));
}

void PulseRoutingSession::setStreamsChangedHandler(std::function<void()> handler)
{
    PulseConnection::Lock lock(*connection_);
    streamsChanged_ = std::move(handler);
}

std::vector<RoutingSinkState> PulseRoutingSession::sinks()
{
    PulseConnection::Lock lock(*connection_);
    SinkCall call(*connection_);
    connection_->run(call, [&](pa_context* context) { return pa_context_get_sink_info_list(context, &SinkCall::onSink, &call); });
    return call.sinks;
}

std::optional<RoutingSinkState> PulseRoutingSession::sink(std::uint32_t index)
{
    PulseConnection::Lock lock(*connection_);
    SinkCall call(*connection_);
    try {
        connection_->run(call, [&](pa_context* context) {
            return pa_context_get_sink_info_by_index(context, index, &SinkCall::onSink, &call);
        });
    } catch (const PulseError& error) {
        if (error.code() == PA_ERR_NOENTITY)
            return std::nullopt;
        throw;
    }
    if (call.sinks.empty())
        return std::nullopt;
    return call.sinks.front();
}

std::vector<RoutingStreamState> PulseRoutingSession::streams()
{
    PulseConnection::Lock lock(*connection_);
    StreamCall call(*connection_);
    connection_->run(call, [&](pa_context* context) {
        return pa_context_get_sink_input_info_list(context, &StreamCall::onStream, &call);
    });
    return call.streams;
}

std::string PulseRoutingSession::defaultSinkName()
{
    PulseConnection::Lock lock(*connection_);
    ServerCall call(*connection_);
    connection_->run(call, [&](pa_context* context) { return pa_context_get_server_info(context, &ServerCall::onInfo, &call); });
    return call.defaultSink;
}

bool PulseRoutingSession::isPipeWire()
{
    PulseConnection::Lock lock(*connection_);
    if (!pipeWire_) {
        ServerCall call(*connection_);
        connection_->run(call,
                         [&](pa_context* context) { return pa_context_get_server_info(context, &ServerCall::onInfo, &call); });
        pipeWire_ = call.name.find("PipeWire") != std::string::npos;
    }
    return *pipeWire_;
}

void PulseRoutingSession::move(std::uint32_t stream, std::uint32_t sink)
{
    PulseConnection::Lock lock(*connection_);
    SuccessCall call(*connection_);
    connection_->run(call, [&](pa_context* context) {
        return pa_context_move_sink_input_by_index(context, stream, sink, &SuccessCall::onDone, &call);
    });
}

bool PulseRoutingSession::waitUntilPlaying(std::uint32_t stream, std::uint32_t sink)
{
    const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    for (;;) {
        const auto current = streams();
        const auto found = std::find_if(current.begin(), current.end(),
                                        [&](const RoutingStreamState& state) { return state.index == stream; });
        if (found == current.end() || found->sink == sink)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PulseRoutingSession::noteRouted(std::uint32_t stream, RoutedRecord record)
{
    PulseConnection::Lock lock(*connection_);
    routedStreams_.insert_or_assign(stream, record);
}

void PulseRoutingSession::forgetRouted(std::uint32_t stream)
{
    PulseConnection::Lock lock(*connection_);
    routedStreams_.erase(stream);
}

std::map<std::uint32_t, PulseRoutingSession::RoutedRecord> PulseRoutingSession::routedStreams()
{
    PulseConnection::Lock lock(*connection_);
    return routedStreams_;
}

void PulseRoutingSession::noteUserPlaced(std::uint32_t stream)
{
    PulseConnection::Lock lock(*connection_);
    userPlaced_.insert(stream);
}

std::set<std::uint32_t> PulseRoutingSession::userPlaced()
{
    PulseConnection::Lock lock(*connection_);
    return userPlaced_;
}

void PulseRoutingSession::guardRememberedTargets(const std::set<std::string>& groups, const std::string& target)
{
    if (groups.empty() || isPipeWire())
        return;
    PulseConnection::Lock lock(*connection_);
    std::vector<RestoreEntry> entries;
    bool read = false;
    for (const auto& group : groups) {
        if (group.empty())
            continue;
        auto found = guards_.find(group);
        if (found == guards_.end()) {
            if (!read) {
                RestoreCall call(*connection_);
                try {
                    connection_->run(call, [&](pa_context* context) {
                        return pa_ext_stream_restore_read(context, &RestoreCall::onEntry, &call);
                    });
                } catch (const PulseError&) {
                    // No stream-restore module: nothing is remembered, nothing to undo.
                }
                entries = std::move(call.entries);
                read = true;
            }
            Guard guard;
            for (const auto& entry : entries)
                if (entry.name == group)
                    guard.original = entry.device;
            found = guards_.emplace(group, std::move(guard)).first;
        }
        found->second.targets.insert(target);
    }
}

void PulseRoutingSession::restoreRememberedTargets(const std::vector<RoutingStreamState>& moved, bool followsDefault)
{
    if (isPipeWire()) {
        // PipeWire keeps a moved stream's target as metadata of its node, and WirePlumber
        // remembers it for the stream's group whenever it changes. Removing the node's
        // "target.node" makes WirePlumber forget the group's target, while "target.object"
        // keeps the stream where it is; removing both lets it follow the default again.
        for (const auto& stream : moved) {
            if (!stream.nodeID)
                continue;
            const auto node = std::to_string(*stream.nodeID);
            runMetadataHelper({"-n", "default", "-d", node, "target.node"});
            if (followsDefault)
                runMetadataHelper({"-n", "default", "-d", node, "target.object"});
        }
        return;
    }
    PulseConnection::Lock lock(*connection_);
    fixRememberedTargetsNow();
}

void PulseRoutingSession::releaseRememberedTargets(const std::set<std::string>& groups, const std::string& target)
{
    if (groups.empty() || isPipeWire())
        return;
    PulseConnection::Lock lock(*connection_);
    fixRememberedTargetsNow();
    for (const auto& group : groups) {
        const auto found = guards_.find(group);
        if (found == guards_.end())
            continue;
        if (const auto one = found->second.targets.find(target); one != found->second.targets.end())
            found->second.targets.erase(one);
        if (found->second.targets.empty())
            guards_.erase(found);
    }
}

void PulseRoutingSession::fixRememberedTargetsNow()
{
    if (guards_.empty())
        return;
    RestoreCall read(*connection_);
    try {
        connection_->run(read, [&](pa_context* context) {
            return pa_ext_stream_restore_read(context, &RestoreCall::onEntry, &read);
        });
    } catch (const PulseError&) {
        return; // nothing remembered, or the server is gone: nothing to undo now
    }
    for (const auto& entry : read.entries) {
        const auto guard = guards_.find(entry.name);
        if (guard == guards_.end() || !entry.device || entry.device == guard->second.original
            || !guard->second.targets.contains(*entry.device))
            continue;
        const auto info = restoreInfo(entry, guard->second.original);
        SuccessCall write(*connection_);
        try {
            connection_->run(write, [&](pa_context* context) {
                return pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &info, 1, 0, &SuccessCall::onDone, &write);
            });
        } catch (const PulseError&) {
            // Tried again at the server's next report.
        }
    }
}

void PulseRoutingSession::fixRememberedTargetsAsync(pa_context* context)
{
    if (guards_.empty() || pipeWire_.value_or(false))
        return;
    release(pa_ext_stream_restore_read(
        context,
        [](pa_context* context, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
            if (eol != 0 || !info)
                return;
            auto* self = static_cast<PulseRoutingSession*>(userdata);
            const auto entry = restoreEntry(*info);
            const auto guard = self->guards_.find(entry.name);
            if (guard == self->guards_.end() || !entry.device || entry.device == guard->second.original
                || !guard->second.targets.contains(*entry.device))
                return;
            const auto fixed = restoreInfo(entry, guard->second.original);
            release(pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &fixed, 1, 0, nullptr, nullptr));
        },
        this));
}

void PulseRoutingSession::runMetadataHelper(const std::vector<std::string>& arguments)
{
    // A fixed program and argument list, never a shell.
    std::vector<std::string> argumentTexts{"pw-metadata"};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentTexts;
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string text = *variable;
        const auto name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(options_.helperEnvironment.begin(), options_.helperEnvironment.end(),
                                          [&](const std::string& own) { return own.starts_with(name); });
        if (!replaced)
            environmentTexts.push_back(text);
    }
    environmentTexts.insert(environmentTexts.end(), options_.helperEnvironment.begin(), options_.helperEnvironment.end());
    std::vector<char*> envp;
    for (auto& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "pw-metadata", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return; // without the helper the remembered target stays; nothing else breaks

    const auto deadline = std::chrono::steady_clock::now() + helperTimeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace quillmere
