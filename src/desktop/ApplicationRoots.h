#pragma once

#include "desktop/DesktopEntry.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillmere {

// Where applications are looked for: the desktop-entry folders, the process
// table, the program search path, the desktop and the locale. Tests point
// these at fixture trees.
struct ApplicationRoots {
    // ".../applications" folders, the earlier winning for the same identifier.
    std::vector<std::string> applicationDirectories;
    std::string procRoot = "/proc";
    // Folders of PATH, for Exec and TryExec programs given by name.
    std::vector<std::string> executableSearchPath;
    // XDG_CURRENT_DESKTOP, split at ":".
    std::vector<std::string> currentDesktops;
    DesktopLocale locale;
    // Whose processes count; absent means every process the table shows.
    std::optional<uid_t> user;
    // A process never counted as an application (this program itself).
    std::optional<pid_t> excludedProcess;

    // XDG_DATA_HOME and XDG_DATA_DIRS (user's first, then flatpak and snap
    // exports when not listed), /proc, PATH, XDG_CURRENT_DESKTOP, the message
    // locale, this user, this process.
    static ApplicationRoots fromEnvironment();
};

} // namespace quillmere
