#pragma once

namespace quillmere {

// Notes that a stage of the start is done, with the monotonic clock's time in
// microseconds, under the logging category quillmere.start (info level, off
// unless QT_LOGGING_RULES turns it on): where the start's time goes.
void markStart(const char* stage);

} // namespace quillmere
