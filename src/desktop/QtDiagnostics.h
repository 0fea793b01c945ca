#pragma once

#include "core/Diagnostics.h"

class QLoggingCategory;

namespace quillmere {

// Sends the engine's diagnostics to the logging categories quillmere.audio,
// quillmere.routing, quillmere.switching and quillmere.desktop, at debug level and
// off unless QT_LOGGING_RULES (or a qtlogging.ini) turns them on. Installed for its lifetime.
class QtDiagnostics final : public diagnostics::Sink {
public:
    QtDiagnostics();
    ~QtDiagnostics() override;
    QtDiagnostics(const QtDiagnostics&) = delete;
    QtDiagnostics& operator=(const QtDiagnostics&) = delete;

    bool enabled(diagnostics::Category category) const override;
    void report(diagnostics::Category category, std::string_view message) override;
};

const QLoggingCategory& loggingCategory(diagnostics::Category category);

} // namespace quillmere
