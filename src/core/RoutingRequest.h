#pragma once

#include "core/ApplicationOutput.h"
#include "core/Devices.h"

#include <cstdint>
#include <vector>

namespace quillmere {

// One route that should exist: an application that plays sound, and the
// connected output it is assigned to.
struct RoutingRequest {
    ApplicationOutput app;
    // The application's playback streams, ascending.
    std::vector<std::uint32_t> processes;
    AudioDevice target;
    // Sample rates in Hz: the target's, then one per source.
    std::vector<double> rates;
    // The outputs the application plays to on its own, ascending.
    std::vector<std::uint32_t> sources;

    // Field by field; a NaN rate equals nothing.
    bool operator==(const RoutingRequest&) const = default;
};

} // namespace quillmere
