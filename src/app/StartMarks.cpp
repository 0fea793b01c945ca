/*
 * Logs a start stage with a steady clock reading, which is comparable between stages but is not a
 * time of day.
 */
#include "StartMarks.h"

#include <QLoggingCategory>

#include <chrono>

namespace quillmere {

namespace {
Q_LOGGING_CATEGORY(startCategory, "quillmere.start", QtWarningMsg)
}

void markStart(const char* stage)
{
    // Returns before reading the clock when the category is off.
    if (!startCategory().isInfoEnabled())
        return;
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    qCInfo(startCategory, "%s %lld", stage, static_cast<long long>(now.count()));
}

} // namespace quillmere
