/*
 * Picks an exception's text by its runtime type, so callers can catch plain std::exception
 * references.
 */
#include "core/ErrorDescription.h"

#include "core/AudioHardware.h"

namespace quillmere {

std::string errorDescription(const std::exception& error)
{
    if (const auto* hardwareError = dynamic_cast<const AudioHardwareError*>(&error))
        return hardwareError->errorDescription();
    return error.what();
}

} // namespace quillmere
