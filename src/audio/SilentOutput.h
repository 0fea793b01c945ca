#pragma once

#include <string>

// A hidden null sink that plays nothing, the default output while a display
// that went to sleep may come back. It is never listed as an output device.
namespace quillmere::silentOutput {

// OrganisationPrefix + ".silence".
const std::string& sinkName();

// The arguments of the module-null-sink that makes it: ranked so that both
// servers fall back to it when the default output goes.
std::string moduleArguments();

} // namespace quillmere::silentOutput
