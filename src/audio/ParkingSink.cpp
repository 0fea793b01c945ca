/*
 * Keeps at most one null sink loaded on the server, tracked by module_ once a load has succeeded
 * and by loading_ while its answer is due. want() starts and ends the load, and its callback
 * settles both fields. connected() recovers module_ from the server's own sink list. After close()
 * has dropped alive_, want() and connected() do nothing.
 */
#include "audio/ParkingSink.h"

#include "core/BuildInfo.h"
#include "core/Diagnostics.h"
#include "core/RandomUUID.h"

#include <pulse/error.h>

namespace quillmere {

// name_ is built from prefix_, so prefix_ must stay declared first.
ParkingSink::ParkingSink(ServerView& view)
    : view_(view)
    , prefix_(buildInfo::organisationPrefix() + ".route.parking-")
    , name_(prefix_ + randomUUIDString())
{
}

void ParkingSink::want(bool wanted)
{
    if (!alive_ || view_.current().server.isPipeWire())
        return;
    if (!wanted) {
        if (module_) {
            view_.unloadModule(*module_);
            module_.reset();
        }
        return;
    }
    // Repeated calls while loading or loaded ask for nothing more.
    if (module_ || loading_)
        return;
    loading_ = true;
    view_.loadModule("module-null-sink", "sink_name=" + name_ + " sink_properties=device.description=Quillmere",
                     [this, weak = std::weak_ptr(alive_)](int error, std::uint32_t module) {
                         // Expired once close() has run: module_ was still empty then, so the
                         // index in this answer is the only handle for unloading.
                         if (!weak.lock()) {
                             if (error == 0)
                                 view_.unloadModule(module); // nobody is left to use it
                             return;
                         }
                         loading_ = false;
                         if (error != 0) {
                             diagnostics::report(diagnostics::Category::routing,
                                                 "Couldn't load the parking output: ", pa_strerror(error));
                             return;
                         }
                         module_ = module;
                     });
}

void ParkingSink::forget()
{
    // No unload is sent: on a new server the old index could belong to another module.
    module_.reset();
    loading_ = false;
}

void ParkingSink::connected(const ServerState& state)
{
    if (!alive_)
        return;
    for (const auto& [index, sink] : state.sinks) {
        // Without an owner module there is no index to unload or take back.
        if (!sink.ownerModule || !sink.name.starts_with(prefix_))
            continue;
        if (sink.name == name_)
            module_ = *sink.ownerModule; // what this run wants of it follows at once
        else
            view_.unloadModule(*sink.ownerModule, [name = sink.name](int error) {
                if (error != 0)
                    diagnostics::report(diagnostics::Category::routing, "Couldn't remove the parking output ", name,
                                        " of an earlier run: ", pa_strerror(error));
            });
    }
}

void ParkingSink::close()
{
    // Needed even when module_ is empty, because a load may still be unanswered.
    alive_.reset();
    if (module_)
        view_.unloadModule(*module_);
    module_.reset();
}

} // namespace quillmere
