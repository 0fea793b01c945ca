#pragma once

#include "core/ProfileApplication.h"
#include "desktop/ApplicationRoots.h"
#include "desktop/DesktopEntryCatalog.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillmere {

// An application with at least one process of this user.
struct RunningDesktopApplication {
    ProfileApplication application;
    bool isRegular = false; // its entry is not NoDisplay/Hidden
    std::vector<pid_t> processIDs; // ascending

    bool operator==(const RunningDesktopApplication&) const = default;
};

// Matches this user's processes to desktop entries: the flatpak or snap
// application of the process's control group, its executable, the
// application of its systemd scope, then its executable's name against Exec
// and StartupWMClass. Keeps what it learnt between scans, so a rescan reads
// only the process table's listing and the processes that are new.
class RunningApplicationsScanner {
public:
    explicit RunningApplicationsScanner(ApplicationRoots roots);

    // Reads the process table again; true when the list of applications changed.
    bool rescan();
    // In the order the applications were first seen (process-id order within one scan).
    const std::vector<RunningDesktopApplication>& applications() const { return applications_; }
    const DesktopEntryCatalog& catalog() const { return catalog_; }
    const ApplicationRoots& roots() const { return roots_; }

    // The applications a process may be, nearest first, read now (a process the last
    // scan did not see is matched at once): its own, else that of the nearest ancestor
    // that is one (a launcher script's child). Several when more than one entry starts
    // the same program.
    std::vector<std::string> applicationsOfProcess(pid_t process) const;

private:
    struct Process {
        std::optional<std::string> applicationID; // absent: no application
    };

    std::optional<std::string> match(pid_t process) const;

    ApplicationRoots roots_;
    DesktopEntryCatalog catalog_;
    bool catalogLoaded_ = false;
    std::map<pid_t, Process> processes_;
    std::map<std::string, std::uint64_t> firstSeen_;
    std::uint64_t nextSequence_ = 0;
    std::vector<RunningDesktopApplication> applications_;
};

// One scan of the running applications.
std::vector<RunningDesktopApplication> runningApplications(const ApplicationRoots& roots);

// The applications the user can pick: running regular ones first, then every
// entry shown in menus, folder by folder; each identifier once, this program's
// own builds left out, sorted by name as a file browser sorts.
std::vector<ProfileApplication> installedApplications(const ApplicationRoots& roots);
std::vector<ProfileApplication> installedApplications(const RunningApplicationsScanner& scanner);

// The application id a control-group path names (flatpak, snap or an XDG
// "app-" unit), as candidates in order; empty for none.
struct ControlGroupApplication {
    std::string flatpakID;
    std::string snapName;
    std::vector<std::string> unitApplicationIDs;
};
ControlGroupApplication applicationOfControlGroup(std::string_view cgroupFile);

} // namespace quillmere
