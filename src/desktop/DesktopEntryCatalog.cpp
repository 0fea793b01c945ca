/*
 * Builds an index of the installed applications from their desktop entries and answers lookups by
 * id, executable, package name or window class. load() goes through the application folders in
 * order, and collect() lists the files of each one. Every entry of type Application joins
 * entries_, while the maps hold positions in that list, so the list and the indexes must be filled
 * in step. The folder times recorded on the way let isStale() tell later whether a new load is
 * due.
 */
#include "desktop/DesktopEntryCatalog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

constexpr int maximumFolderDepth = 8;

// Programs that start other programs: their name says nothing about the application.
bool isLauncherProgram(std::string_view name)
{
    static const std::set<std::string_view> launchers = {
        "sh",   "bash",   "dash",   "zsh",     "env",  "flatpak", "snap", "gtk-launch", "gio",      "xdg-open",
        "sudo", "pkexec", "python", "python3", "perl", "java",    "mono", "wine",       "exo-open", "kioclient5",
    };
    return launchers.contains(name);
}

std::string lowercase(std::string text)
{
    // tolower() is undefined for negative values, hence the unsigned char parameter for bytes
    // above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The time in nanoseconds: 2 s and 5 ns give 2000000005. A folder that can't be examined gives -1,
// so its later appearance shows up as a change.
long long modificationStamp(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return -1;
    return static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec;
}

bool isExecutableFile(const std::string& path)
{
    struct stat status { };
    // Folders usually carry the execute permission too, so the test for a regular file has to come
    // with it.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

struct FoundFile {
    std::string id;
    std::string path;
};

// Collects the .desktop files under folder (sub-folders too, hidden files skipped)
// in name order; ids join sub-folder names with "-".
void collect(const std::string& folder, const std::string& idPrefix, int depth, std::set<std::string>& visited,
             std::vector<FoundFile>& found, std::vector<std::pair<std::string, long long>>& stamps)
{
    // Stamped before the folder is read: a change during the scan then makes the catalog stale
    // instead of going unnoticed. Missing folders are stamped as well.
    stamps.emplace_back(folder, modificationStamp(folder));
    const auto real = canonical(folder);
    // visited is shared by all the roots, so a folder reached twice, through a link or a repeated
    // root, is listed once and link cycles end.
    if (real.empty() || !visited.insert(real).second)
        return;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(directory)) {
        if (item->d_name[0] != '.')
            names.emplace_back(item->d_name);
    }
    ::closedir(directory);
    // Directory order is arbitrary, and sorting makes clashes come out the same each time.
    // "a/b.desktop" and "a-b.desktop" both have the id "a-b"; "a" sorts first, so the one in the
    // sub-folder is found first.
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        const auto path = folder + "/" + name;
        struct stat status { };
        // stat() follows links, so a linked entry counts as the file it points to and a dangling
        // link is skipped.
        if (::stat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            if (depth < maximumFolderDepth)
                collect(path, idPrefix + name + "-", depth + 1, visited, found, stamps);
        } else if (S_ISREG(status.st_mode) && name.size() > 8 && name.ends_with(".desktop")) {
            // The 8 is the length of ".desktop": "kde/foo.desktop" gets the prefix "kde-" and the
            // id "kde-foo".
            found.push_back({idPrefix + name.substr(0, name.size() - 8), path});
        }
    }
}

} // namespace

// Gives the real path with links resolved, or an empty string. A name with a slash must be
// absolute, since there is no folder to take a relative one from; a bare name is taken from the
// first search folder that has it.
std::string resolveExecutable(const std::string& program, const std::vector<std::string>& searchPath)
{
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return program.front() == '/' && isExecutableFile(program) ? canonical(program) : std::string();
    for (const auto& folder : searchPath) {
        const auto candidate = folder + "/" + program;
        if (isExecutableFile(candidate))
            return canonical(candidate);
    }
    return {};
}

namespace {

// The Exec arguments from the program on, past an "env VAR=value" prefix.
std::vector<std::string> programArguments(std::string_view exec)
{
    // Broken quoting is treated like an empty Exec, so callers must expect an empty list. "env A=1
    // gimp %U" gives "gimp" and "%U".
    auto arguments = splitExecArguments(exec).value_or(std::vector<std::string>());
    std::size_t index = 0;
    if (index < arguments.size() && arguments[index] == "env") {
        ++index;
        while (index < arguments.size()
               && (arguments[index].find('=') != std::string::npos || arguments[index].starts_with("-")))
            ++index;
    }
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(index));
    return arguments;
}

bool isInterpreter(std::string_view name)
{
    return name == "sh" || name == "bash" || name == "python" || name.starts_with("python3") || name == "perl"
        || name == "ruby" || name == "node" || name == "gjs";
}

} // namespace

std::string execProgram(std::string_view exec)
{
    const auto arguments = programArguments(exec);
    return arguments.empty() ? std::string() : arguments.front();
}

DesktopEntryCatalog DesktopEntryCatalog::load(const ApplicationRoots& roots)
{
    DesktopEntryCatalog catalog;
    std::set<std::string> visited;
    for (const auto& folder : roots.applicationDirectories) {
        std::vector<FoundFile> found;
        collect(folder, "", 0, visited, found, catalog.folderStamps_);
        for (auto& file : found) {
            // Earlier folders have already claimed this id. An unreadable file claims nothing, so
            // a copy in a later folder can still stand in for it.
            if (catalog.byID_.contains(file.id))
                continue;
            auto entry = readDesktopEntryFile(file.path, roots.locale);
            if (!entry)
                continue;
            // The first readable entry of an id decides, even a hidden one: that is how
            // a user's copy with Hidden=true removes a system application.
            const auto index = catalog.entries_.size();
            // The position is where the next application will go, even if this entry turns out not
            // to be one. The id is copied here because it is moved into the item further down.
            catalog.byID_.emplace(file.id, index);
            if (entry->type != "Application")
                continue;

            CatalogEntry item;
            item.id = std::move(file.id);
            item.path = std::move(file.path);
            item.name = entry->name;
            if (item.name.empty()) {
                const auto fileName = baseName(item.path);
                item.name = fileName.substr(0, fileName.size() - 8);
            }
            item.isRegular = !entry->noDisplay && !entry->hidden;
            // A TryExec program that can't be found keeps the entry out of menus but not out of
            // the catalog, so running applications can still be matched to it.
            item.isShownInMenus = item.isRegular && entry->isShownIn(roots.currentDesktops)
                && (entry->tryExec.empty() || !resolveExecutable(entry->tryExec, roots.executableSearchPath).empty());
            const auto arguments = programArguments(entry->exec);
            auto program = arguments.empty() ? std::string() : arguments.front();
            // A script started through its interpreter is known by the script.
            if (isInterpreter(baseName(program))) {
                // Starting at the second argument is valid because a recognized interpreter name
                // means there is a first. "python3 -u /opt/app/main.py %f" yields
                // "/opt/app/main.py"; a field code in that place yields no program.
                const auto script =
                    std::find_if(arguments.begin() + 1, arguments.end(),
                                 [](const std::string& argument) { return !argument.starts_with("-"); });
                program = script == arguments.end() || script->starts_with("%") ? std::string() : *script;
                // Scripts need not be executable themselves.
                if (program.starts_with("/"))
                    item.executablePath = canonical(program);
            } else if (!isLauncherProgram(baseName(program))) {
                // For a launcher the path stays empty, otherwise every application started through
                // it would share one executable.
                item.executablePath = resolveExecutable(program, roots.executableSearchPath);
            }
            item.entry = std::move(*entry);

            if (!item.executablePath.empty()) {
                // Both the resolved name and the name written in Exec are indexed. If "foo" links
                // to "foo-bin", the entry is registered under each.
                catalog.byExecutablePath_.emplace(item.executablePath, index);
                catalog.byExecutableName_.emplace(baseName(item.executablePath), index);
            }
            if (!program.empty() && !isLauncherProgram(baseName(program)))
                catalog.byExecutableName_.emplace(baseName(program), index);
            // Without an X-Flatpak key, an entry that runs flatpak is filed under its own id, as
            // exported entries are named after the application.
            if (!item.entry.flatpakID.empty())
                catalog.byFlatpakID_.emplace(item.entry.flatpakID, index);
            else if (baseName(program) == "flatpak")
                catalog.byFlatpakID_.emplace(item.id, index);
            if (!item.entry.snapInstanceName.empty())
                catalog.bySnapName_.emplace(item.entry.snapInstanceName, index);
            if (!item.entry.startupWMClass.empty())
                catalog.byWindowClass_.emplace(lowercase(item.entry.startupWMClass), index);
            // Added last, so that index matches the item's position and the item is still whole
            // while the maps are filled.
            catalog.entries_.push_back(std::move(item));
        }
    }
    // Ids of entries that are not applications point past the list; drop them now.
    std::erase_if(catalog.byID_, [&](const auto& pair) {
        return pair.second >= catalog.entries_.size() || catalog.entries_[pair.second].id != pair.first;
    });
    return catalog;
}

namespace {

template <typename Map>
const CatalogEntry* find(const Map& map, const std::vector<CatalogEntry>& entries, const std::string& key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &entries[found->second];
}

} // namespace

// The pointer leads into the catalog's own list and must not outlive it; null means no such
// application. The same holds for the lookups below.
const CatalogEntry* DesktopEntryCatalog::byID(std::string_view id) const
{
    const auto found = byID_.find(id);
    return found == byID_.end() ? nullptr : &entries_[found->second];
}

// Matches the exact text, and the stored paths have their links resolved, so the caller should
// pass a resolved path too.
const CatalogEntry* DesktopEntryCatalog::byExecutablePath(const std::string& path) const
{
    return find(byExecutablePath_, entries_, path);
}

const CatalogEntry* DesktopEntryCatalog::byExecutableName(const std::string& name) const
{
    return find(byExecutableName_, entries_, name);
}

const CatalogEntry* DesktopEntryCatalog::byFlatpakID(const std::string& id) const
{
    return find(byFlatpakID_, entries_, id);
}

const CatalogEntry* DesktopEntryCatalog::bySnapName(const std::string& name) const
{
    return find(bySnapName_, entries_, name);
}

// Window classes are stored in lowercase, so the case of the argument doesn't matter.
const CatalogEntry* DesktopEntryCatalog::byWindowClass(const std::string& windowClass) const
{
    return find(byWindowClass_, entries_, lowercase(windowClass));
}

// Compares for any difference, not just a newer time, so removed folders and clocks set back count
// too. It examines folders only and reads no entry again.
bool DesktopEntryCatalog::isStale() const
{
    return std::any_of(folderStamps_.begin(), folderStamps_.end(),
                       [](const auto& stamp) { return modificationStamp(stamp.first) != stamp.second; });
}

} // namespace quillmere
