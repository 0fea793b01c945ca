#pragma once

#include <string>

// A hidden null sink that plays nothing, the default output while a display
// that went to sleep may come back. It is never listed as an output device.
namespace quillmere {

class PulseConnection;

namespace silentOutput {

// OrganisationPrefix + ".silence".
const std::string& sinkName();

// With the connection's lock held; each throws PulseError.
// Loads the sink unless the server has it already.
void prepare(PulseConnection& connection);
// Prepares it, then makes it the default unless it is already.
void makeDefault(PulseConnection& connection);
// Unloads every sink of that name (an earlier run's too).
void remove(PulseConnection& connection);

} // namespace silentOutput

} // namespace quillmere
