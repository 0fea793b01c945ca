/*
 * Turns libpulse's asynchronous introspection and stream-restore calls into plain functions that
 * return a value or throw. A query builds a Call object on its own stack, passes its address to
 * libpulse as userdata and starts the operation through PulseConnection::run. The static callback
 * gathers the records in that object and ends it with finish, given an error code on failure.
 * Records are copied inside the callback, because libpulse's info structs and their strings last
 * only as long as it runs. Queries share nothing but the connection.
 */
#include "audio/RoutingServerQueries.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <charconv>

namespace quillmere {

namespace {

// A failed answer must not finish with 0, which would read as success, so a context that reports
// no error of its own gives PA_ERR_UNKNOWN.
int contextError(pa_context* context)
{
    const int error = pa_context_errno(context);
    return error != 0 ? error : PA_ERR_UNKNOWN;
}

// A missing list, a missing key and an empty value all come out as an empty string, so callers
// need test for that alone.
std::string property(const pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

// The whole text has to be one number: "42" gives 42, while "42a", an empty text and a value
// beyond the type's range, such as "4294967296" for 32 unsigned bits, give nothing.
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
    // The order decides, since the first property that isn't empty names the group: a stream with
    // the role "music" and the application name "Player" belongs to
    // "sink-input-by-media-role:music".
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

// The fields are filled by position, so their order here must follow RoutingSinkState. Null
// strings become empty ones, as std::string can't be built from null.
RoutingSinkState sinkState(const pa_sink_info& info)
{
    return {info.index,
            info.name ? info.name : "",
            info.description ? info.description : "",
            info.sample_spec.rate,
            info.channel_map.channels,
            number<std::uint32_t>(property(info.proplist, "object.id"))};
}

// libpulse calls back with eol 0 for a sink, then with 1 after the last one or a negative value on
// failure. The error comes in place of the end, so finish is reached once either way.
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
        // A missing or unreadable process ID becomes 0, which stands for unknown.
        stream.processID = number<std::int32_t>(property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)).value_or(0);
        stream.applicationID = property(info->proplist, PA_PROP_APPLICATION_ID);
        stream.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        stream.restoreGroup = restoreGroup(info->proplist);
        stream.nodeID = number<std::uint32_t>(property(info->proplist, "object.id"));
        stream.serial = property(info->proplist, "object.serial");
        call->streams.push_back(std::move(stream));
    }
};

// A reply without info still ends the call, or the waiting caller would run into its timeout; the
// facts then keep their defaults.
struct ServerCall : PulseConnection::Call {
    using Call::Call;
    RoutingServerFacts facts;
    static void onInfo(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* call = static_cast<ServerCall*>(userdata);
        if (info) {
            call->facts.name = info->server_name ? info->server_name : "";
            call->facts.defaultSink = info->default_sink_name ? info->default_sink_name : "";
            call->facts.cookie = info->cookie;
        }
        call->finish();
    }
};

// Serves the calls answered with yes or no. libpulse reports success as nonzero, while finish
// takes 0 for success, so the value is turned round here.
struct SuccessCall : PulseConnection::Call {
    using Call::Call;
    static void onDone(pa_context* context, int success, void* userdata)
    {
        static_cast<SuccessCall*>(userdata)->finish(success ? 0 : contextError(context));
    }
};

// A load answers with an index instead of a success flag; PA_INVALID_INDEX is its way to report
// failure.
struct IndexCall : PulseConnection::Call {
    using Call::Call;
    std::uint32_t index = PA_INVALID_INDEX;
    static void onIndex(pa_context* context, std::uint32_t index, void* userdata)
    {
        auto* call = static_cast<IndexCall*>(userdata);
        call->index = index;
        call->finish(index != PA_INVALID_INDEX ? 0 : contextError(context));
    }
};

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
            call->entries.push_back(serverQueries::restoreEntry(*info));
    }
};

// The call is passed to begin along with the context, because the callback needs its address as
// userdata. A sink that doesn't exist is an ordinary answer here and gives an empty result; other
// errors go on to the caller.
std::optional<RoutingSinkState> oneSink(PulseConnection& connection,
                                        const std::function<pa_operation*(pa_context*, SinkCall&)>& begin)
{
    SinkCall call(connection);
    try {
        connection.run(call, [&](pa_context* context) { return begin(context, call); });
    } catch (const PulseError& error) {
        if (error.code() == PA_ERR_NOENTITY)
            return std::nullopt;
        throw;
    }
    // Also covers an answer that ended without error but brought no record, where front() would be
    // undefined.
    if (call.sinks.empty())
        return std::nullopt;
    return call.sinks.front();
}

} // namespace

namespace serverQueries {

std::vector<RoutingSinkState> sinks(PulseConnection& connection)
{
    SinkCall call(connection);
    connection.run(call, [&](pa_context* context) { return pa_context_get_sink_info_list(context, &SinkCall::onSink, &call); });
    return call.sinks;
}

std::optional<RoutingSinkState> sink(PulseConnection& connection, std::uint32_t index)
{
    return oneSink(connection, [&](pa_context* context, SinkCall& call) {
        return pa_context_get_sink_info_by_index(context, index, &SinkCall::onSink, &call);
    });
}

std::optional<RoutingSinkState> sink(PulseConnection& connection, const std::string& name)
{
    return oneSink(connection, [&](pa_context* context, SinkCall& call) {
        return pa_context_get_sink_info_by_name(context, name.c_str(), &SinkCall::onSink, &call);
    });
}

std::vector<RoutingStreamState> streams(PulseConnection& connection)
{
    StreamCall call(connection);
    connection.run(call, [&](pa_context* context) {
        return pa_context_get_sink_input_info_list(context, &StreamCall::onStream, &call);
    });
    return call.streams;
}

std::optional<RoutingStreamState> stream(PulseConnection& connection, std::uint32_t index)
{
    StreamCall call(connection);
    // The same rule as in oneSink: a stream may end between being listed and being asked for, so
    // PA_ERR_NOENTITY means absent and not failure.
    try {
        connection.run(call, [&](pa_context* context) {
            return pa_context_get_sink_input_info(context, index, &StreamCall::onStream, &call);
        });
    } catch (const PulseError& error) {
        if (error.code() == PA_ERR_NOENTITY)
            return std::nullopt;
        throw;
    }
    if (call.streams.empty())
        return std::nullopt;
    return call.streams.front();
}

RoutingServerFacts server(PulseConnection& connection)
{
    ServerCall call(connection);
    connection.run(call, [&](pa_context* context) { return pa_context_get_server_info(context, &ServerCall::onInfo, &call); });
    return call.facts;
}

void move(PulseConnection& connection, std::uint32_t stream, std::uint32_t sink)
{
    SuccessCall call(connection);
    connection.run(call, [&](pa_context* context) {
        return pa_context_move_sink_input_by_index(context, stream, sink, &SuccessCall::onDone, &call);
    });
}

// PA_INVALID_INDEX isn't returned as a module: IndexCall ends with an error for it.
std::uint32_t loadModule(PulseConnection& connection, const std::string& name, const std::string& arguments)
{
    IndexCall call(connection);
    connection.run(call, [&](pa_context* context) {
        return pa_context_load_module(context, name.c_str(), arguments.c_str(), &IndexCall::onIndex, &call);
    });
    return call.index;
}

void unloadModule(PulseConnection& connection, std::uint32_t module)
{
    SuccessCall call(connection);
    connection.run(call, [&](pa_context* context) {
        return pa_context_unload_module(context, module, &SuccessCall::onDone, &call);
    });
}

std::vector<RestoreEntry> restoreEntries(PulseConnection& connection)
{
    RestoreCall call(connection);
    connection.run(call, [&](pa_context* context) {
        return pa_ext_stream_restore_read(context, &RestoreCall::onEntry, &call);
    });
    return call.entries;
}

void writeRestoreEntry(PulseConnection& connection, const RestoreEntry& entry, const std::optional<std::string>& device)
{
    // The struct borrows its strings from entry and device, which both outlive the call. A null
    // device tells the server that the entry names none.
    pa_ext_stream_restore_info info{};
    info.name = entry.name.c_str();
    info.channel_map = entry.channelMap;
    info.volume = entry.volume;
    info.device = device ? device->c_str() : nullptr;
    info.mute = entry.mute;
    SuccessCall call(connection);
    connection.run(call, [&](pa_context* context) {
        // PA_UPDATE_REPLACE overwrites the entry of this name and leaves the others in the
        // database. The 0 after the count of 1 keeps the change from being applied to streams that
        // are already playing.
        return pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &info, 1, 0, &SuccessCall::onDone, &call);
    });
}

// A null and an empty device both become an absent one, so that comparing two entries never finds
// a difference between the two forms.
RestoreEntry restoreEntry(const pa_ext_stream_restore_info& info)
{
    RestoreEntry entry{info.name ? info.name : "", info.channel_map, info.volume, std::nullopt, info.mute};
    if (info.device && *info.device)
        entry.device = info.device;
    return entry;
}

} // namespace serverQueries

} // namespace quillmere
