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
    std::vector<std::uint32_t> streams;
    AudioDevice target;

    bool operator==(const RoutingRequest&) const = default;
};

} // namespace quillmere
