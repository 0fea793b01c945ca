#pragma once

#include "core/Devices.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

// The diagnostics document: {"defaultOutputID": ..., "devices": [...]}, keys
// sorted in every object, two-space indentation, one member or element per
// line, " : " between key and value; "defaultOutputID" only when there is one.
std::string diagnosticsDocument(const std::vector<AudioDevice>& devices, std::optional<std::uint32_t> defaultOutputID);

// Reads the sound server's outputs and prints the document and a line feed on
// output (status 0), or the error's description and a line feed on errors
// (status 1, nothing on output).
int runDiagnose(std::ostream& output, std::ostream& errors);

} // namespace quillmere
