/*
 * Keeps the output list and the routing switch as two separate values in Defaults, the switch's
 * key being derived from the list's. Each is saved on its own, and load reads the switch even when
 * the list can't be decoded.
 */
#include "core/ApplicationOutputStore.h"

#include "core/DevicesJSON.h"
#include "core/Diagnostics.h"

namespace quillmere {

std::string applicationOutputsKey(bool developmentBuild)
{
    return developmentBuild ? "quillmere.application-outputs.dev.v1" : "quillmere.application-outputs.v1";
}

std::string applicationRoutingEnabledKey(const std::string& listKey)
{
    return listKey + ".enabled";
}

ApplicationOutputStore::ApplicationOutputStore(Defaults& defaults, std::string listKey)
    : defaults_(defaults)
    , listKey_(std::move(listKey))
{
}

LoadedApplicationOutputs ApplicationOutputStore::load() const
{
    LoadedApplicationOutputs loaded;
    try {
        // Nothing stored gives an empty list without an error, unlike a list that can't be read.
        if (const auto bytes = defaults_.data(listKey_))
            loaded.outputs = decodeApplicationOutputs(*bytes);
    } catch (const std::exception& error) {
        // Left as stored; the next save replaces it.
        diagnostics::report(diagnostics::Category::routing, "Couldn't read the application outputs: ", error);
        loaded.outputs.clear();
        loaded.error = unreadableApplicationOutputsMessage;
    }
    // A switch that was never saved counts as off.
    loaded.isEnabled = defaults_.boolean(applicationRoutingEnabledKey(listKey_)).value_or(false);
    return loaded;
}

void ApplicationOutputStore::save(const std::vector<ApplicationOutput>& outputs)
{
    // The text is complete before setData is entered, so a failed encoding leaves the earlier list
    // in place.
    defaults_.setData(listKey_, encodeJSON(outputs));
}

void ApplicationOutputStore::saveEnabled(bool enabled)
{
    defaults_.setBoolean(applicationRoutingEnabledKey(listKey_), enabled);
}

} // namespace quillmere
