/*
 * Launches the first program from a fixed table that is installed and suits the running desktop.
 * The table is walked twice: first the rows naming a current desktop, then the rows with an empty
 * desktop name. Within each pass the table's order is the order of preference, and commandOf
 * decides whether a row is installed by resolving its program on the search path. The search takes
 * its path and desktops as parameters; the environment is read in openSoundSettings alone.
 */
#include "desktop/SoundSettings.h"

#include "desktop/ApplicationRoots.h"
#include "desktop/DesktopEntryCatalog.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

namespace quillmere {

namespace {

struct Candidate {
    std::string_view desktop; // as XDG_CURRENT_DESKTOP names it; empty for any
    std::string_view program;
    std::array<std::string_view, 1> arguments;
};

// Order matters within a desktop: on KDE systemsettings is tried first, then kcmshell6, then
// kcmshell5. pavucontrol-qt stands twice so that LXQt prefers it, while elsewhere it comes after
// pavucontrol.
constexpr std::array candidates{
    Candidate{"GNOME", "gnome-control-center", {"sound"}},
    Candidate{"KDE", "systemsettings", {"kcm_pulseaudio"}},
    Candidate{"KDE", "kcmshell6", {"kcm_pulseaudio"}},
    Candidate{"KDE", "kcmshell5", {"kcm_pulseaudio"}},
    Candidate{"X-Cinnamon", "cinnamon-settings", {"sound"}},
    Candidate{"Budgie", "budgie-control-center", {"sound"}},
    Candidate{"MATE", "mate-volume-control", {""}},
    Candidate{"LXQt", "pavucontrol-qt", {""}},
    Candidate{"", "pavucontrol", {""}},
    Candidate{"", "pavucontrol-qt", {""}},
};

std::optional<SoundSettingsCommand> commandOf(const Candidate& candidate, const std::vector<std::string>& searchPath)
{
    const auto program = resolveExecutable(std::string(candidate.program), searchPath);
    if (program.empty())
        return std::nullopt;
    SoundSettingsCommand command{program, {}};
    for (const auto argument : candidate.arguments) {
        // The array has room for exactly one argument, so an empty string stands for none; passed
        // on, it would reach the program as a real, empty argument.
        if (!argument.empty())
            command.arguments.emplace_back(argument);
    }
    return command;
}

} // namespace

std::optional<SoundSettingsCommand> findSoundSettings(const std::vector<std::string>& searchPath,
                                                      const std::vector<std::string>& currentDesktops)
{
    // An empty name among the current desktops must not match the neutral rows, which belong to
    // the second pass.
    const auto isCurrent = [&](std::string_view desktop) {
        return !desktop.empty()
            && std::find(currentDesktops.begin(), currentDesktops.end(), desktop) != currentDesktops.end();
    };
    for (const auto& candidate : candidates) {
        if (isCurrent(candidate.desktop)) {
            if (auto command = commandOf(candidate, searchPath))
                return command;
        }
    }
    // Another desktop's settings program fails or misbehaves outside its desktop.
    for (const auto& candidate : candidates) {
        if (!candidate.desktop.empty())
            continue;
        if (auto command = commandOf(candidate, searchPath))
            return command;
    }
    return std::nullopt;
}

bool openSoundSettings()
{
    const auto roots = ApplicationRoots::fromEnvironment();
    const auto command = findSoundSettings(roots.executableSearchPath, roots.currentDesktops);
    if (!command)
        return false;
    QStringList arguments;
    for (const auto& argument : command->arguments)
        arguments << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(command->program), arguments);
}

} // namespace quillmere
