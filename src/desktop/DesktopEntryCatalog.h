#pragma once

#include "desktop/ApplicationRoots.h"
#include "desktop/DesktopEntry.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// One application's desktop entry, the first one found for its identifier.
struct CatalogEntry {
    std::string id; // desktop-file id without ".desktop" ("org.gnome.Nautilus", "kde-kate")
    std::string path; // the .desktop file
    std::string name; // localized Name, else the file name without ".desktop"
    DesktopEntry entry;
    bool isShownInMenus = false; // not NoDisplay/Hidden, shown in this desktop, TryExec found
    bool isRegular = false; // not NoDisplay/Hidden
    std::string executablePath; // the Exec program, resolved and canonical; empty when unknown
};

// The desktop entries of every application folder, with lookups used to
// match processes to them.
class DesktopEntryCatalog {
public:
    DesktopEntryCatalog() = default;
    static DesktopEntryCatalog load(const ApplicationRoots& roots);

    // Folder order, then name order inside each folder.
    const std::vector<CatalogEntry>& entries() const { return entries_; }

    const CatalogEntry* byID(std::string_view id) const;
    const CatalogEntry* byExecutablePath(const std::string& path) const;
    const CatalogEntry* byExecutableName(const std::string& name) const;
    const CatalogEntry* byFlatpakID(const std::string& id) const;
    const CatalogEntry* bySnapName(const std::string& name) const;
    // Case-insensitive.
    const CatalogEntry* byWindowClass(const std::string& windowClass) const;

    // True when a folder read for this catalog changed, appeared or vanished since.
    bool isStale() const;

private:
    std::vector<CatalogEntry> entries_;
    std::map<std::string, std::size_t, std::less<>> byID_;
    std::map<std::string, std::size_t> byExecutablePath_;
    std::map<std::string, std::size_t> byExecutableName_;
    std::map<std::string, std::size_t> byFlatpakID_;
    std::map<std::string, std::size_t> bySnapName_;
    std::map<std::string, std::size_t> byWindowClass_;
    // Folder -> its modification time in nanoseconds, -1 when it couldn't be read.
    std::vector<std::pair<std::string, long long>> folderStamps_;
};

// The canonical form of an executable given by path or by name on the search path;
// empty when it isn't found.
std::string resolveExecutable(const std::string& program, const std::vector<std::string>& searchPath);

// The program an Exec line starts, skipping an "env VAR=value" prefix; empty when unreadable.
std::string execProgram(std::string_view exec);

} // namespace quillmere
