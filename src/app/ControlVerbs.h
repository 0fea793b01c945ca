#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmere {

// The command-line verbs that talk to the running program over the session
// bus: --show, --next-output, --previous-output, --use <uid or exact name>,
// --pause, --resume, --use-input <uid or exact name>, --next-input,
// --resume-input, --status [--json], --rename <uid or exact name> <name>
// ('' for the device's own name), --hide and --unhide <uid or exact name>
// (of an output or an input). Absent when the arguments hold no
// verb; otherwise the exit status: 0 on success, 1 with one line on errors
// when the program is not running, the device is unknown or the request is
// refused. Loads no GUI library.
std::optional<int> runControlVerb(const std::vector<std::string_view>& arguments, std::ostream& output,
                                  std::ostream& errors);

} // namespace quillmere
