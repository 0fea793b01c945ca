#include "audio/SilentOutput.h"

#include "audio/PulseConnection.h"
#include "core/BuildInfo.h"

#include <pulse/context.h>
#include <pulse/introspect.h>

#include <cstdint>
#include <vector>

namespace quillmere::silentOutput {

namespace {

int errorOf(pa_context* context)
{
    const int error = pa_context_errno(context);
    return error != 0 ? error : PA_ERR_UNKNOWN;
}

// The modules that own a sink of that name.
std::vector<std::uint32_t> owningModules(PulseConnection& connection)
{
    struct Reading : PulseConnection::Call {
        using Call::Call;
        std::vector<std::uint32_t> modules;
    } reading(connection);
    connection.run(reading, [&](pa_context* context) {
        return pa_context_get_sink_info_list(
            context,
            [](pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
                auto* reading = static_cast<Reading*>(userdata);
                if (eol < 0)
                    return reading->finish(errorOf(context));
                if (eol > 0)
                    return reading->finish();
                if (info->name && info->name == sinkName() && info->owner_module != PA_INVALID_INDEX)
                    reading->modules.push_back(info->owner_module);
            },
            &reading);
    });
    return std::move(reading.modules);
}

std::string defaultSink(PulseConnection& connection)
{
    struct Reading : PulseConnection::Call {
        using Call::Call;
        std::string name;
    } reading(connection);
    connection.run(reading, [&](pa_context* context) {
        return pa_context_get_server_info(
            context,
            [](pa_context* context, const pa_server_info* info, void* userdata) {
                auto* reading = static_cast<Reading*>(userdata);
                if (!info)
                    return reading->finish(errorOf(context));
                reading->name = info->default_sink_name ? info->default_sink_name : "";
                reading->finish();
            },
            &reading);
    });
    return std::move(reading.name);
}

// The servers fall back to the sink of the highest rank when the default goes.
// PulseAudio ranks by device class, form factor, bus and profile (these give
// the most any sink gets); WirePlumber by priority.session, which is above
// every card's here.
std::string moduleArguments()
{
    return "sink_name=" + sinkName() + " channels=2 sink_properties='device.description=\"Silence\""
        + " device.class=sound device.form_factor=internal device.bus=pci device.profile.name=analog-stereo"
        + " priority.session=3000 priority.driver=3000'";
}

} // namespace

const std::string& sinkName()
{
    static const std::string name = buildInfo::organisationPrefix() + ".silence";
    return name;
}

void prepare(PulseConnection& connection)
{
    if (!owningModules(connection).empty())
        return;
    PulseConnection::Call loading(connection);
    const auto arguments = moduleArguments();
    connection.run(loading, [&](pa_context* context) {
        return pa_context_load_module(
            context, "module-null-sink", arguments.c_str(),
            [](pa_context* context, std::uint32_t index, void* userdata) {
                static_cast<PulseConnection::Call*>(userdata)->finish(index == PA_INVALID_INDEX ? errorOf(context) : 0);
            },
            &loading);
    });
}

void makeDefault(PulseConnection& connection)
{
    prepare(connection);
    // Left alone when the server fell back to it: the server then still names
    // the display as the chosen default and returns to it by itself.
    if (defaultSink(connection) == sinkName())
        return;
    PulseConnection::Call writing(connection);
    connection.run(writing, [&](pa_context* context) {
        return pa_context_set_default_sink(
            context, sinkName().c_str(),
            [](pa_context* context, int success, void* userdata) {
                static_cast<PulseConnection::Call*>(userdata)->finish(success ? 0 : errorOf(context));
            },
            &writing);
    });
}

void remove(PulseConnection& connection)
{
    for (const auto module : owningModules(connection)) {
        PulseConnection::Call unloading(connection);
        connection.run(unloading, [&](pa_context* context) {
            return pa_context_unload_module(
                context, module,
                [](pa_context* context, int success, void* userdata) {
                    static_cast<PulseConnection::Call*>(userdata)->finish(success ? 0 : errorOf(context));
                },
                &unloading);
        });
    }
}

} // namespace quillmere::silentOutput
