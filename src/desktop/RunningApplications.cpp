/*
 * Finds which desktop applications are running by matching the processes under the proc root to
 * desktop entries. A rescan reloads a stale catalog, forgets ended processes, matches the new ones
 * and rebuilds the list from the cached results. The order in which applications were first seen
 * is kept apart from that cache, so the list stays stable across scans and catalog reloads.
 * Looking up a single process uses the same cache, but matches unknown processes on the spot and
 * climbs to their parents. The free functions at the end either run a one-off scan or build the
 * picker's list from a scanner.
 */
#include "desktop/RunningApplications.h"

#include "core/BuildInfo.h"
#include "core/LocalizedCompare.h"
#include "desktop/FileReading.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

// An unreadable file gives the same empty string as an empty one, so a process that ends halfway
// through a scan just fails to match.
std::string readSmallFile(const std::string& path, std::size_t limit)
{
    // Non-blocking, so opening a FIFO cannot hang the scan; the other flags keep the descriptor
    // out of child processes and stop a terminal from becoming the controlling one.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return {};
    auto contents = readAtMost(descriptor, limit);
    ::close(descriptor);
    return contents;
}

std::string readLink(const std::string& path)
{
    char target[PATH_MAX];
    const auto length = ::readlink(path.c_str(), target, sizeof target);
    // readlink cuts a long target without an error and adds no terminator, so a result that fills
    // the buffer may be incomplete and is dropped.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    std::string result(target, static_cast<std::size_t>(length));
    // A program replaced by an update while it runs.
    constexpr std::string_view deleted = " (deleted)";
    // "/usr/bin/foo (deleted)" becomes "/usr/bin/foo", which can still match the entry of the
    // installed program.
    if (result.ends_with(deleted))
        result.resize(result.size() - deleted.size());
    return result;
}

// Resolves symbolic links so that two names of one file compare equal; a path that can't be
// resolved, such as that of a removed file, comes back unchanged.
std::string canonicalOr(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) == nullptr ? path : std::string(resolved);
}

std::string baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool isAllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// systemd unit-name escaping: "\x2d" stands for "-".
std::string unescapeUnitName(std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs all four characters of the escape inside the text: "a\x2db" becomes "a-b", while a
        // cut or malformed escape is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x'
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            result += static_cast<char>(std::strtol(std::string(text.substr(i + 2, 2)).c_str(), nullptr, 16));
            // Three here and one from the loop step past the four characters of the escape.
            i += 3;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string_view withoutSuffixAfterLast(std::string_view text, char separator)
{
    const auto position = text.rfind(separator);
    return position == std::string_view::npos ? text : text.substr(0, position);
}

// Picks the process folders out of the proc listing. The digit test comes first because strtol
// alone would accept "12ab" or "+5"; errno is cleared so that a number too large for long shows up
// as an error.
std::optional<pid_t> parseProcessID(const char* name)
{
    if (!isAllDigits(name))
        return std::nullopt;
    errno = 0;
    const long value = std::strtol(name, nullptr, 10);
    if (errno != 0 || value <= 0 || value > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

} // namespace

// Reads the last component of the control-group path, and leaves every field empty when that is
// neither a scope nor a service.
ControlGroupApplication applicationOfControlGroup(std::string_view cgroupFile)
{
    // The unified hierarchy's line ("0::/...") or the systemd one of the legacy layout.
    std::string_view path;
    while (!cgroupFile.empty()) {
        const auto end = cgroupFile.find('\n');
        const auto line = cgroupFile.substr(0, end);
        cgroupFile.remove_prefix(end == std::string_view::npos ? cgroupFile.size() : end + 1);
        if (line.starts_with("0::")) {
            path = line.substr(3);
            break;
        }
        // Does not stop here: a unified line further down still replaces this path, and one
        // further up would have ended the loop already.
        if (const auto systemd = line.find(":name=systemd:"); systemd != std::string_view::npos)
            path = line.substr(systemd + 14);
    }
    ControlGroupApplication result;
    std::string_view unit = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    const bool isScope = unit.ends_with(".scope");
    const bool isService = unit.ends_with(".service");
    if (!isScope && !isService)
        return result;
    unit.remove_suffix(isScope ? 6 : 8);

    // Must be tested before the general "app-" case, which would also accept these names.
    // "app-flatpak-org.example.App-1234.scope" gives "org.example.App".
    if (unit.starts_with("app-flatpak-") && isScope) {
        // app-flatpak-<application id>-<number>.scope
        unit.remove_prefix(12);
        result.flatpakID = std::string(withoutSuffixAfterLast(unit, '-'));
    } else if (unit.starts_with("snap.")) {
        // snap.<snap>.<app>-<uuid>.scope or snap.<snap>.<app>.service
        unit.remove_prefix(5);
        result.snapName = std::string(unit.substr(0, unit.find('.')));
    } else if (unit.starts_with("app-")) {
        // app[-<launcher>]-<application id>-<random>.scope, app[-<launcher>]-<application id>[@<random>].service
        unit.remove_prefix(4);
        if (isScope)
            unit = withoutSuffixAfterLast(unit, '-');
        else
            unit = unit.substr(0, unit.find('@'));
        // The launcher part is optional and looks no different from the start of an id, so both
        // readings are kept. "app-gnome-org.example.App-1234.scope" gives "org.example.App" first,
        // then "gnome-org.example.App". Unescaping comes after the split, or an escaped dash
        // inside the id would be taken for a separator.
        const auto dash = unit.find('-');
        if (dash != std::string_view::npos)
            result.unitApplicationIDs.push_back(unescapeUnitName(unit.substr(dash + 1)));
        result.unitApplicationIDs.push_back(unescapeUnitName(unit));
    } else if (unit.starts_with("gnome-launched-") && isScope) {
        // gnome-launched-<desktop file>-<pid>.scope (older GNOME Shell)
        unit.remove_prefix(15);
        unit = withoutSuffixAfterLast(unit, '-');
        if (unit.ends_with(".desktop"))
            unit.remove_suffix(8);
        result.unitApplicationIDs.push_back(unescapeUnitName(unit));
    }
    return result;
}

RunningApplicationsScanner::RunningApplicationsScanner(ApplicationRoots roots)
    : roots_(std::move(roots))
{
}

// Tries the clues in a fixed order and returns the id of the first entry found: sandbox id,
// executable path, systemd unit, then plain names. A file that can't be read yields an empty clue
// and the next one is tried. The result depends on the loaded catalog, so it is valid only as long
// as that catalog is.
std::optional<std::string> RunningApplicationsScanner::match(pid_t process) const
{
    const auto folder = roots_.procRoot + "/" + std::to_string(process);

    const auto group = applicationOfControlGroup(readSmallFile(folder + "/cgroup", 4096));
    if (!group.flatpakID.empty()) {
        if (const auto* entry = catalog_.byFlatpakID(group.flatpakID))
            return entry->id;
        if (const auto* entry = catalog_.byID(group.flatpakID))
            return entry->id;
    }
    if (!group.snapName.empty()) {
        if (const auto* entry = catalog_.bySnapName(group.snapName))
            return entry->id;
        // Also tries the id made of the snap's name twice, so "foo" is looked up as "foo_foo".
        if (const auto* entry = catalog_.byID(group.snapName + "_" + group.snapName))
            return entry->id;
    }

    const auto executable = readLink(folder + "/exe");
    // An empty link is kept empty and skips the path lookup; the command line below can still
    // identify the process.
    const auto executablePath = executable.empty() ? std::string() : canonicalOr(executable);
    if (!executablePath.empty()) {
        if (const auto* entry = catalog_.byExecutablePath(executablePath))
            return entry->id;
    }
    for (const auto& id : group.unitApplicationIDs) {
        if (const auto* entry = catalog_.byID(id))
            return entry->id;
    }

    // Names: the executable's, then the command line's program and, for
    // interpreters, its script.
    std::vector<std::string> names;
    if (!executablePath.empty())
        names.push_back(baseName(executablePath));
    const auto commandLine = readSmallFile(folder + "/cmdline", 4096);
    std::vector<std::string> arguments;
    // Collects at most two non-empty arguments, split at the null bytes, and passes over options
    // after the first. "python3", "-u", "/opt/tool/main.py" leaves "python3" and
    // "/opt/tool/main.py".
    for (std::size_t start = 0; start < commandLine.size() && arguments.size() < 2;) {
        const auto end = commandLine.find('\0', start);
        std::string argument = commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!argument.empty() && (arguments.empty() || argument.front() != '-'))
            arguments.push_back(std::move(argument));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (const auto& argument : arguments) {
        // Only absolute paths are looked up as files, since a relative one would resolve against
        // this program's working directory rather than the process's. The front is there to read
        // because empty arguments were left out above.
        if (argument.front() == '/') {
            if (const auto* entry = catalog_.byExecutablePath(canonicalOr(argument)))
                return entry->id;
        }
        names.push_back(baseName(argument));
    }
    // Every name is tried as an executable before any is tried as a window class, so a window
    // class never wins over an executable name further down the list.
    for (const auto& name : names) {
        if (const auto* entry = catalog_.byExecutableName(name))
            return entry->id;
    }
    for (const auto& name : names) {
        if (const auto* entry = catalog_.byWindowClass(name))
            return entry->id;
    }
    return std::nullopt;
}

// Climbs from the process through its parents until one matches. The walk gives up with an empty
// result at process 1, at the excluded process, at another user's process or when a folder can't
// be read, so a child of the excluded process that matches nothing itself gets no application
// either.
std::vector<std::string> RunningApplicationsScanner::applicationsOfProcess(pid_t process) const
{
    // Deep enough for a launcher or two; a chain never loops, but a bound costs nothing.
    constexpr int longestChain = 16;
    for (int depth = 0; depth < longestChain && process > 1; ++depth) {
        if (roots_.excludedProcess && process == *roots_.excludedProcess)
            return {};
        const auto folder = roots_.procRoot + "/" + std::to_string(process);
        struct stat status { };
        if (roots_.user && (::stat(folder.c_str(), &status) != 0 || status.st_uid != *roots_.user))
            return {}; // another user's process is none of this user's applications
        // A cached process without an application is not matched again; the walk goes straight on
        // to its parent.
        const auto known = processes_.find(process);
        const auto id = known != processes_.end() ? known->second.applicationID : match(process);
        if (id) {
            std::vector<std::string> ids{*id};
            const auto* entry = catalog_.byID(*id);
            // Entries without an executable path are kept out, or they would all count as starting
            // the same program.
            if (entry && !entry->executablePath.empty())
                for (const auto& other : catalog_.entries())
                    if (other.executablePath == entry->executablePath && other.id != *id)
                        ids.push_back(other.id);
            return ids;
        }
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const auto line = readSmallFile(folder + "/stat", 1024);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            return {};
        // For "42 (a) b) S 7 ..." the text after the last bracket gives state "S" and parent 7.
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (!(fields >> state >> parent))
            return {};
        process = parent;
    }
    return {};
}

bool RunningApplicationsScanner::rescan()
{
    bool reloaded = false;
    if (!catalogLoaded_ || catalog_.isStale()) {
        catalog_ = DesktopEntryCatalog::load(roots_);
        catalogLoaded_ = true;
        // The cached matches came from the old catalog, so every process is matched anew. The
        // first-seen numbers stay, which keeps the order of applications that are still running.
        processes_.clear();
        reloaded = true;
    }

    // If the folder can't be opened this stays empty, and the scan goes on as if no process were
    // running.
    std::set<pid_t> present;
    if (DIR* directory = ::opendir(roots_.procRoot.c_str())) {
        while (const dirent* item = ::readdir(directory)) {
            if (const auto process = parseProcessID(item->d_name))
                present.insert(*process);
        }
        ::closedir(directory);
    }

    // The idle case: the same processes as last time.
    const auto ended = std::erase_if(processes_, [&](const auto& pair) { return !present.contains(pair.first); });
    // After the erase the cache holds nothing that isn't present, so equal sizes mean equal sets.
    // With 10 and 20 cached and 10, 20 and 30 present, 2 differs from 3 and the scan goes on.
    if (!reloaded && ended == 0 && processes_.size() == present.size())
        return false;
    for (const auto process : present) {
        if (processes_.contains(process))
            continue;
        Process info;
        // With no excluded process set, the comparison with the empty optional is true for every
        // process.
        bool counts = process != roots_.excludedProcess;
        if (counts && roots_.user) {
            struct stat status { };
            const auto folder = roots_.procRoot + "/" + std::to_string(process);
            counts = ::stat(folder.c_str(), &status) == 0 && status.st_uid == *roots_.user;
        }
        if (counts)
            info.applicationID = match(process);
        // Stored even without an application: the size comparison above relies on it, and the
        // process is not matched again on the next scan.
        processes_.emplace(process, std::move(info));
    }

    // The cache is walked in process-id order, so each list comes out ascending. The lowest id
    // taken from the front below and binary searches by callers depend on that.
    std::map<std::string, std::vector<pid_t>> processesByID;
    for (const auto& [process, info] : processes_) {
        if (info.applicationID)
            processesByID[*info.applicationID].push_back(process);
    }
    // An application whose last process ended loses its number, so when it starts again it goes to
    // the end of the list.
    std::erase_if(firstSeen_, [&](const auto& pair) { return !processesByID.contains(pair.first); });
    // New applications in the order of their lowest process id.
    std::vector<std::pair<pid_t, std::string>> newcomers;
    for (const auto& [id, processIDs] : processesByID) {
        if (!firstSeen_.contains(id))
            newcomers.emplace_back(processIDs.front(), id);
    }
    std::sort(newcomers.begin(), newcomers.end());
    for (const auto& [process, id] : newcomers)
        firstSeen_.emplace(id, nextSequence_++);

    std::vector<std::pair<std::uint64_t, RunningDesktopApplication>> ordered;
    for (auto& [id, processIDs] : processesByID) {
        const auto* entry = catalog_.byID(id);
        if (entry == nullptr)
            continue;
        RunningDesktopApplication running;
        running.application = ProfileApplication{entry->id, entry->name, entry->path};
        running.isRegular = entry->isRegular;
        running.processIDs = std::move(processIDs);
        ordered.emplace_back(firstSeen_.at(id), std::move(running));
    }
    // Compares the sequence numbers alone; they are unique, and the applications themselves have
    // no ordering.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RunningDesktopApplication> applications;
    applications.reserve(ordered.size());
    for (auto& [sequence, running] : ordered)
        applications.push_back(std::move(running));

    // The comparison covers process ids too, so a second process of a running application is a
    // change, while a new process without an application is not.
    if (applications == applications_)
        return false;
    applications_ = std::move(applications);
    return true;
}

std::vector<RunningDesktopApplication> runningApplications(const ApplicationRoots& roots)
{
    RunningApplicationsScanner scanner(roots);
    scanner.rescan();
    return scanner.applications();
}

std::vector<ProfileApplication> installedApplications(const RunningApplicationsScanner& scanner)
{
    const auto ownPrefix = buildInfo::organisationPrefix() + ".";
    std::vector<ProfileApplication> applications;
    std::set<std::string> seen;
    const auto add = [&](const ProfileApplication& application) {
        // The first application added under an id wins, so a running one is kept over its menu
        // entry.
        if (application.id.starts_with(ownPrefix) || !seen.insert(application.id).second)
            return;
        applications.push_back(application);
    };
    for (const auto& running : scanner.applications()) {
        if (running.isRegular)
            add(running.application);
    }
    for (const auto& entry : scanner.catalog().entries()) {
        if (entry.isShownInMenus)
            add(ProfileApplication{entry.id, entry.name, entry.path});
    }
    // Stable, so applications whose names compare equal stay in the order they were added, running
    // ones first.
    std::stable_sort(
        applications.begin(), applications.end(),
        [](const ProfileApplication& a, const ProfileApplication& b) { return localizedStandardLess(a.name, b.name); });
    return applications;
}

std::vector<ProfileApplication> installedApplications(const ApplicationRoots& roots)
{
    RunningApplicationsScanner scanner(roots);
    scanner.rescan();
    return installedApplications(scanner);
}

} // namespace quillmere
