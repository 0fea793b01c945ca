#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// XDG desktop entries (.desktop files): the keys this program reads, and the
// Exec line's quoting. Files come from anywhere on disk, so the parser takes
// any bytes: what can't be read is ignored, nothing throws.
namespace quillmere {

// The user's message locale, lang_COUNTRY.ENCODING@MODIFIER, for localized keys.
struct DesktopLocale {
    std::string language;
    std::string country;
    std::string modifier;

    // "de_AT.UTF-8@euro" -> de, AT, euro. "C", "POSIX" and "" give no language.
    static DesktopLocale parse(std::string_view name);
    // LC_ALL, then LC_MESSAGES, then LANG, the first one set.
    static DesktopLocale fromEnvironment();
};

struct DesktopEntry {
    std::string type;
    std::string name; // localized for the locale it was read with
    std::string exec;
    std::string tryExec;
    std::string icon;
    std::string startupWMClass;
    std::string flatpakID; // X-Flatpak
    std::string snapInstanceName; // X-SnapInstanceName
    bool noDisplay = false;
    bool hidden = false;
    bool autostartEnabled = true; // X-GNOME-Autostart-enabled
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;

    // OnlyShowIn / NotShowIn against the desktops of XDG_CURRENT_DESKTOP.
    bool isShownIn(const std::vector<std::string>& currentDesktops) const;
};

// Absent when the text holds no [Desktop Entry] group or is not text at all.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, const DesktopLocale& locale);

// Files larger than this are read only up to it.
inline constexpr std::size_t maximumDesktopEntrySize = 256 * 1024;

// Absent when the file can't be read or parsed; never follows into devices or pipes.
std::optional<DesktopEntry> readDesktopEntryFile(const std::string& path, const DesktopLocale& locale);

// The arguments of an Exec value (already string-unescaped, as DesktopEntry holds it).
// Absent when the quoting is broken.
std::optional<std::vector<std::string>> splitExecArguments(std::string_view exec);

// One argument for an Exec value: quoted when it holds a reserved character,
// with "%" doubled. Apply escapeDesktopString to the whole value before writing.
std::string quoteExecArgument(std::string_view argument);

// A string value as it must appear in a file: backslash, newline, tab and
// carriage return escaped.
std::string escapeDesktopString(std::string_view value);

} // namespace quillmere
