/*
 * Gathers from the environment and the process where applications are to be looked up and for
 * whom. Data directories are listed in order, the user's own first, then the system's, then the
 * Flatpak and snap exports. Each then becomes an "applications" directory, with duplicates
 * dropped. The search path, desktop names, locale, user and process ID are filled in afterwards.
 */
#include "desktop/ApplicationRoots.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace quillmere {

namespace {

std::string environment(const char* name)
{
    // getenv returns null for an unset variable, and a std::string can't be built from that; unset
    // and empty look the same to the callers.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> splitPaths(std::string_view list)
{
    std::vector<std::string> parts;
    while (true) {
        const auto colon = list.find(':');
        const auto part = list.substr(0, colon);
        // Empty parts are dropped: "/a::/b" gives "/a" and "/b".
        if (!part.empty())
            parts.emplace_back(part);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return parts;
}

std::string withoutTrailingSlash(std::string path)
{
    // A lone "/" is kept, so a path never becomes empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

ApplicationRoots ApplicationRoots::fromEnvironment()
{
    ApplicationRoots roots;
    const std::string home = environment("HOME");

    std::vector<std::string> dataDirectories;
    std::string dataHome = environment("XDG_DATA_HOME");
    // Relative values are invalid by the base-directory rules and ignored.
    if (dataHome.empty() || dataHome.front() != '/')
        dataHome = home.empty() ? std::string() : home + "/.local/share";
    if (!dataHome.empty())
        dataDirectories.push_back(dataHome);
    auto systemDirectories = splitPaths(environment("XDG_DATA_DIRS"));
    // front() needs a non-empty string, which splitPaths guarantees.
    std::erase_if(systemDirectories, [](const std::string& path) { return path.front() != '/'; });
    // Tested after the filter, so a list with only relative paths also falls back to the standard
    // directories.
    if (systemDirectories.empty())
        systemDirectories = {"/usr/local/share", "/usr/share"};
    dataDirectories.insert(dataDirectories.end(), systemDirectories.begin(), systemDirectories.end());
    // Flatpak and snap export their entries here; sessions not set up by their
    // profile scripts don't list them.
    if (!home.empty())
        dataDirectories.push_back(home + "/.local/share/flatpak/exports/share");
    dataDirectories.push_back("/var/lib/flatpak/exports/share");
    dataDirectories.push_back("/var/lib/snapd/desktop");

    for (auto& directory : dataDirectories) {
        // Slashes are trimmed before comparing, so "/usr/share/" and "/usr/share" give one entry,
        // which keeps the earlier place in the order.
        auto applications = withoutTrailingSlash(directory) + "/applications";
        if (std::find(roots.applicationDirectories.begin(), roots.applicationDirectories.end(), applications)
            == roots.applicationDirectories.end())
            roots.applicationDirectories.push_back(std::move(applications));
    }

    roots.executableSearchPath = splitPaths(environment("PATH"));
    // Also a colon-separated list, so the same splitter serves and the order of the names is kept.
    roots.currentDesktops = splitPaths(environment("XDG_CURRENT_DESKTOP"));
    roots.locale = DesktopLocale::fromEnvironment();
    roots.user = ::getuid();
    roots.excludedProcess = ::getpid();
    return roots;
}

} // namespace quillmere
