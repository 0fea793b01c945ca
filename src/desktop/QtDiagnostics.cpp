/*
 * Routes the engine's diagnostics into Qt's categorised logging. Constructing the object installs
 * it as the sink and destroying it installs null, while the enabled check and the report look up
 * the same category, so both follow one setting.
 */
#include "desktop/QtDiagnostics.h"

#include <QLoggingCategory>
#include <QString>

namespace quillmere {

namespace {

// Debug and info stay off by default, so a normal run prints nothing.
Q_LOGGING_CATEGORY(audioCategory, "quillmere.audio", QtWarningMsg)
Q_LOGGING_CATEGORY(routingCategory, "quillmere.routing", QtWarningMsg)
Q_LOGGING_CATEGORY(switchingCategory, "quillmere.switching", QtWarningMsg)
Q_LOGGING_CATEGORY(desktopCategory, "quillmere.desktop", QtWarningMsg)

} // namespace

const QLoggingCategory& loggingCategory(diagnostics::Category category)
{
    switch (category) {
    case diagnostics::Category::audio:
        return audioCategory();
    case diagnostics::Category::routing:
        return routingCategory();
    case diagnostics::Category::switching:
        return switchingCategory();
    case diagnostics::Category::desktop:
        // Leaves the switch for the return below, so a value outside the enumerators ends at the
        // desktop category too.
        break;
    }
    return desktopCategory();
}

QtDiagnostics::QtDiagnostics()
{
    diagnostics::install(this);
}

QtDiagnostics::~QtDiagnostics()
{
    diagnostics::install(nullptr);
}

bool QtDiagnostics::enabled(diagnostics::Category category) const
{
    return loggingCategory(category).isDebugEnabled();
}

void QtDiagnostics::report(diagnostics::Category category, std::string_view message)
{
    const auto& target = loggingCategory(category);
    // Tested here as well, so a caller that skips enabled() still prints nothing while the
    // category is off.
    if (target.isDebugEnabled())
        QMessageLogger().debug(target).noquote()
            << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

} // namespace quillmere
