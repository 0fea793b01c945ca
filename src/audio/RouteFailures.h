#pragma once

#include "core/PlatformTexts.h"
#include "core/RoutingError.h"

#include <pulse/def.h>

#include <string>

// Every text routing fails with, in one table; the application's row shows it.
namespace quillmere::routeFailures {

// Operations whose server status ends a text: the operation, ": PulseAudio ",
// the libpulse error code, ".".
inline constexpr const char* readAudioList = "Read audio list";

// A stream that asks the server never to move it.
inline constexpr const char* mayNotMove = "This application doesn't let its sound be moved to another output.";

// The record that gives streams back after a crash couldn't be written: nothing was moved.
inline constexpr const char* unrecorded =
    "Couldn't save where this application's sound plays on its own, so it wasn't moved.";

inline RoutingError serverFailure(const char* operation, int code)
{
    return RoutingError(std::string(operation) + std::string(platformTexts::statusAfterOperation) + std::to_string(code)
                        + ".");
}

// How a server answers a move it refuses ("invalid", or on some servers "not supported").
inline bool isRefusedMove(int code)
{
    return code == PA_ERR_INVALID || code == PA_ERR_NOTSUPPORTED || code == PA_ERR_ACCESS || code == PA_ERR_BADSTATE;
}

} // namespace quillmere::routeFailures
