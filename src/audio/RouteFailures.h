#pragma once

#include "core/PlatformTexts.h"
#include "core/RoutingError.h"

#include <pulse/def.h>

#include <string>

// The route's failure table on the sound server (Part 4.4's table, as the
// server has its cases). Every text a route or the routing backend fails
// with comes from here; the worker shows it as the application's status.
namespace quillmere::routeFailures {

// Operations whose server status ends a text: the operation, ": PulseAudio ",
// the libpulse error code, ".". The spec's reads, and the server's own step.
inline constexpr const char* readAudioState = "Read audio state";
inline constexpr const char* readAudioList = "Read audio list";
inline constexpr const char* moveApplicationAudio = "Move application audio"; // Linux's own

// The spec's text for an output with fewer than two channels.
inline constexpr const char* stereoRequired = "A stereo output is required.";
// Linux's own: a stream that asks the server never to move it.
inline constexpr const char* mayNotMove = "This application doesn't let its sound be moved to another output.";
// Linux's own: the server accepted a move but the stream never arrived.
inline constexpr const char* notMoved = "The sound server didn't move this application's audio.";

inline RoutingError serverFailure(const char* operation, int code)
{
    return RoutingError(std::string(operation) + std::string(platformTexts::statusAfterOperation.text)
                        + std::to_string(code) + ".");
}

// How a server answers a move it refuses ("invalid", or on some servers "not supported").
inline bool isRefusedMove(int code)
{
    return code == PA_ERR_INVALID || code == PA_ERR_NOTSUPPORTED || code == PA_ERR_ACCESS || code == PA_ERR_BADSTATE;
}

} // namespace quillmere::routeFailures
