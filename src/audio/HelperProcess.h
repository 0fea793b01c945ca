#pragma once

#include <chrono>
#include <string>
#include <vector>

// Runs a helper program of the sound server (pw-metadata on PipeWire) to its
// end: always a fixed program and argument list, never a shell; no input,
// output discarded; killed when it takes longer than the timeout.
namespace quillmere {

struct HelperProcess {
    std::string program;
    // "NAME=value" entries that replace the inherited ones of the same name.
    std::vector<std::string> environment;
    std::chrono::milliseconds timeout = std::chrono::seconds(2);

    // True when the program ran and exited with status 0.
    bool run(const std::vector<std::string>& arguments) const;
};

} // namespace quillmere
