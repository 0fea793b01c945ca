/*
 * Composes the error's description when it is constructed, from the message, a platform text and
 * the numeric status.
 */
#include "core/AudioHardware.h"

#include "core/PlatformTexts.h"

namespace quillmere {

AudioHardwareError::AudioHardwareError(std::string message, std::int32_t status)
    : message_(std::move(message))
    , status_(status)
    , description_(message_ + std::string(platformTexts::statusInParentheses) + std::to_string(status) + ").")
{
}

} // namespace quillmere
