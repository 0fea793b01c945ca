/*
 * Reads desktop entries into DesktopEntry values and converts Exec lines between their quoted form
 * and plain arguments. A file passes from readDesktopEntryFile(), which bounds how much is read,
 * to parseDesktopEntry(), which walks it line by line and keeps the known keys of the first entry
 * group. Two layers of escaping apply to Exec: the parser removes the string escapes, and
 * splitExecArguments() then removes the quoting. Writing goes the other way, with
 * quoteExecArgument() for each argument first and escapeDesktopString() over the whole value last.
 */
#include "desktop/DesktopEntry.h"

#include "core/UTF8Text.h"
#include "desktop/FileReading.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

// The carriage return is stripped only at the end, which is what lets files with CRLF line ends
// parse like others.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// One pass from left to right, so a produced character is never read again as an escape: two
// backslashes followed by "n" give a backslash and an "n", not a newline.
std::string unescapeString(std::string_view value)
{
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            result += ' ';
            break;
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case 'r':
            result += '\r';
            break;
        case '\\':
            result += '\\';
            break;
        default:
            // Unknown escapes (such as "\;" in lists) are left for the caller.
            result += '\\';
            result += value[i];
        }
    }
    return result;
}

// Splits on the raw text and unescapes each item afterwards. In the other order an escaped
// backslash before a ";" could be mistaken for an escaped separator.
std::vector<std::string> splitList(std::string_view value)
{
    std::vector<std::string> items;
    std::string current;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            current += ';';
            ++i;
        } else if (value[i] == ';') {
            items.push_back(unescapeString(current));
            current.clear();
        } else {
            // A backslash takes the next character along with it, still escaped. In "a\\;b" the
            // two backslashes stay together, the ";" separates, and the items are "a\" and "b".
            current += value[i];
            if (value[i] == '\\' && i + 1 < value.size())
                current += value[++i];
        }
    }
    if (!current.empty())
        items.push_back(unescapeString(current));
    // Empty items carry no meaning here: "GNOME;;KDE;" gives just GNOME and KDE.
    std::erase(items, std::string());
    return items;
}

// Only the exact lowercase words count. For anything else, such as "1" or "True", the caller picks
// the default.
std::optional<bool> parseBoolean(std::string_view value)
{
    if (value == "true")
        return true;
    if (value == "false")
        return false;
    return std::nullopt;
}

// How well a key's locale suits the user's: higher is better, absent when it doesn't.
std::optional<int> localeRank(std::string_view keyLocale, const DesktopLocale& locale)
{
    if (keyLocale.empty())
        return 0;
    if (locale.language.empty())
        return std::nullopt;
    std::string_view language = keyLocale;
    std::string_view country;
    std::string_view modifier;
    // The modifier is cut off before the country is looked for, otherwise "de_AT@euro" would give
    // the country "AT@euro".
    if (const auto at = language.find('@'); at != std::string_view::npos) {
        modifier = language.substr(at + 1);
        language = language.substr(0, at);
    }
    if (const auto underscore = language.find('_'); underscore != std::string_view::npos) {
        country = language.substr(underscore + 1);
        language = language.substr(0, underscore);
    }
    // Each part the key names must match the user's, while a part it leaves out is no obstacle.
    // For a user with de_AT@euro, "de_AT@euro" ranks 4, "de_AT" 3, "de@euro" 2, "de" 1 and the
    // plain key 0; "de_DE" is refused.
    if (language != locale.language)
        return std::nullopt;
    if (!country.empty() && country != locale.country)
        return std::nullopt;
    if (!modifier.empty() && modifier != locale.modifier)
        return std::nullopt;
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
    return 1 + (country.empty() ? 0 : 2) + (modifier.empty() ? 0 : 1);
}

} // namespace

DesktopLocale DesktopLocale::parse(std::string_view name)
{
    DesktopLocale locale;
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        locale.modifier = std::string(name.substr(at + 1));
        name = name.substr(0, at);
    }
    // The encoding is dropped, since it plays no part in choosing a localized key.
    if (const auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    if (const auto underscore = name.find('_'); underscore != std::string_view::npos) {
        locale.country = std::string(name.substr(underscore + 1));
        name = name.substr(0, underscore);
    }
    // Tested after the suffixes are gone, so "C.UTF-8" counts as "C". The empty result also
    // discards a modifier or country already found.
    if (name == "C" || name == "POSIX" || name.empty())
        return {};
    locale.language = std::string(name);
    return locale;
}

DesktopLocale DesktopLocale::fromEnvironment()
{
    // A variable set to the empty string is passed over like an unset one. The first one with text
    // decides alone: LC_ALL=C gives no language even when LANG is de_DE.UTF-8.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return parse(value);
    }
    return {};
}

// With no current desktop known, an entry with an OnlyShowIn list is not shown and one with just a
// NotShowIn list is. A desktop named in both lists is refused.
bool DesktopEntry::isShownIn(const std::vector<std::string>& currentDesktops) const
{
    const auto contains = [&](const std::vector<std::string>& list) {
        return std::any_of(currentDesktops.begin(), currentDesktops.end(), [&](const std::string& desktop) {
            return std::find(list.begin(), list.end(), desktop) != list.end();
        });
    };
    if (!onlyShowIn.empty() && !contains(onlyShowIn))
        return false;
    return !contains(notShowIn);
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, const DesktopLocale& locale)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt; // not a text file
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    DesktopEntry entry;
    bool inEntryGroup = false;
    bool sawEntryGroup = false;
    // Below every rank, so that even the plain Name, at rank 0, is taken when it comes first.
    int nameRank = -1;

    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trim(text.substr(0, end));
        // Advances before the line is examined, so each "continue" below moves on to the next
        // line. A last line without a newline empties the text and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // A header without its closing bracket is skipped and leaves the current group in
            // force. This also rules out a lone "[", for which the length below would wrap around.
            if (line.back() != ']')
                continue;
            const auto group = line.substr(1, line.size() - 2);
            // Only the first [Desktop Entry] group counts; a repeated one is ignored.
            inEntryGroup = group == "Desktop Entry" && !sawEntryGroup;
            sawEntryGroup = sawEntryGroup || inEntryGroup;
            continue;
        }
        if (!inEntryGroup)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto key = trim(line.substr(0, equals));
        const auto value = trim(line.substr(equals + 1));
        // Bad UTF-8 costs only this line; the remaining keys are still read.
        if (!utf8::isValid(value))
            continue;

        std::string_view keyLocale;
        if (const auto bracket = key.find('['); bracket != std::string_view::npos) {
            if (key.back() != ']')
                continue;
            // For "Name[de]", 8 characters with the bracket at 4, this takes 8 - 4 - 2 = 2
            // characters from position 5: "de".
            keyLocale = key.substr(bracket + 1, key.size() - bracket - 2);
            key = key.substr(0, bracket);
        }

        if (key == "Name") {
            const auto rank = localeRank(keyLocale, locale);
            // Strictly greater, so among names of equal rank the first stays, and the order of the
            // localized lines doesn't matter otherwise. An empty translation never displaces a
            // usable name.
            if (rank && *rank > nameRank && !value.empty()) {
                entry.name = unescapeString(value);
                nameRank = *rank;
            }
            continue;
        }
        // Name is the one key read in localized form; an "Icon[de]" must not overwrite the plain
        // Icon.
        if (!keyLocale.empty())
            continue;
        // For these keys a later line in the group replaces an earlier one.
        if (key == "Type")
            entry.type = unescapeString(value);
        else if (key == "Exec")
            entry.exec = unescapeString(value);
        else if (key == "TryExec")
            entry.tryExec = unescapeString(value);
        else if (key == "Icon")
            entry.icon = unescapeString(value);
        else if (key == "StartupWMClass")
            entry.startupWMClass = unescapeString(value);
        else if (key == "X-Flatpak")
            entry.flatpakID = unescapeString(value);
        else if (key == "X-SnapInstanceName")
            entry.snapInstanceName = unescapeString(value);
        else if (key == "NoDisplay")
            entry.noDisplay = parseBoolean(value).value_or(false);
        else if (key == "Hidden")
            entry.hidden = parseBoolean(value).value_or(false);
        else if (key == "X-GNOME-Autostart-enabled")
            entry.autostartEnabled = parseBoolean(value).value_or(true);
        else if (key == "OnlyShowIn")
            entry.onlyShowIn = splitList(value);
        else if (key == "NotShowIn")
            entry.notShowIn = splitList(value);
    }
    if (!sawEntryGroup)
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> readDesktopEntryFile(const std::string& path, const DesktopLocale& locale)
{
    // O_NONBLOCK so a FIFO planted among the entries can't stall the scan.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status { };
    // Checked on the open descriptor rather than the path, so what is tested is the very file that
    // gets read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    auto contents = readAtMost(
        descriptor,
        std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), maximumDesktopEntrySize));
    ::close(descriptor);
    if (static_cast<std::size_t>(status.st_size) > contents.size()) {
        // Cut short: drop the partial last line rather than read half a value.
        const auto lastLine = contents.rfind('\n');
        contents.resize(lastLine == std::string::npos ? 0 : lastLine + 1);
    }
    return parseDesktopEntry(contents, locale);
}

std::optional<std::vector<std::string>> splitExecArguments(std::string_view exec)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            // inArgument, not the length of current, tells whether an argument has begun. That is
            // how a quoted empty string survives as an argument while a run of blanks adds none.
            if (inArgument)
                arguments.push_back(std::move(current));
            // The string may just have been moved from, so it is cleared to a known state before
            // reuse.
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            // A quote doesn't start a new argument by itself: foo"bar baz" continues the one in
            // progress and gives "foobar baz".
            inArgument = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                if (exec[i] == '"') {
                    closed = true;
                    break;
                }
                // Skips the backslash so that the character after it is added literally, which
                // keeps an escaped quote from closing the argument. Before other characters the
                // backslash is itself kept.
                if (exec[i] == '\\' && i + 1 < exec.size()
                    && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                    ++i;
                else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
                    ++i;
                current += exec[i];
            }
            if (!closed)
                return std::nullopt;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            inArgument = true;
            current += '%';
            ++i;
        } else {
            inArgument = true;
            current += c;
        }
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

std::string quoteExecArgument(std::string_view argument)
{
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string doubled;
    for (const char c : argument) {
        doubled += c;
        if (c == '%')
            doubled += '%';
    }
    // An empty argument goes on to be quoted, because without the quotes it would vanish when the
    // line is split again.
    if (!argument.empty() && argument.find_first_of(reserved) == std::string_view::npos)
        return doubled;
    std::string quoted = "\"";
    // For the argument "a b$c" the result is "a b\$c" inside double quotes, which
    // splitExecArguments() turns back into the original.
    for (const char c : doubled) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The backslash must be escaped as well, since unescapeString() would otherwise consume those
// added by quoteExecArgument(): "\$" is written as "\\$".
std::string escapeDesktopString(std::string_view value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace quillmere
