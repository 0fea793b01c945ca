#include "audio/SilentOutput.h"

#include "core/BuildInfo.h"

namespace quillmere::silentOutput {

const std::string& sinkName()
{
    static const std::string name = buildInfo::organisationPrefix() + ".silence";
    return name;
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

} // namespace quillmere::silentOutput
