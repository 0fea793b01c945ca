#pragma once

#include "core/PlatformTexts.h"
#include "core/RoutingError.h"

#include <pulse/def.h>

#include <string>

// Every text a route or the routing backend fails with, in one table; the
// worker shows it as the application's status.
namespace quillmere::routeFailures {

// Operations whose server status ends a text: the operation, ": PulseAudio ",
// the libpulse error code, ".".
inline constexpr const char* readAudioState = "Read audio state";
inline constexpr const char* readAudioList = "Read audio list";
inline constexpr const char* moveApplicationAudio = "Move application audio";

// An output with fewer than two channels.
inline constexpr const char* stereoRequired = "A stereo output is required.";
// A stream that asks the server never to move it.
inline constexpr const char* mayNotMove = "This application doesn't let its sound be moved to another output.";
// The server accepted a move but the stream never arrived.
inline constexpr const char* notMoved = "The sound server didn't move this application's audio.";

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
