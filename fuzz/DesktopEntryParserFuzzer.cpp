#include "desktop/DesktopEntry.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Desktop entries come from any folder on the search path, so the parser
// must take any bytes. Also checks that a quoted Exec argument reads back
// as itself whenever it can be stored at all.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto newline = text.find('\n');
    const auto locale =
        quillmere::DesktopLocale::parse(text.substr(0, newline == std::string_view::npos ? 0 : newline));

    if (const auto entry = quillmere::parseDesktopEntry(text, locale)) {
        (void)entry->isShownIn({"GNOME", "KDE"});
        (void)quillmere::splitExecArguments(entry->exec);
    }

    const std::string argument(text.substr(0, 256));
    const auto line =
        "[Desktop Entry]\nExec=" + quillmere::escapeDesktopString(quillmere::quoteExecArgument(argument)) + "\n";
    if (const auto entry = quillmere::parseDesktopEntry(line, quillmere::DesktopLocale{})) {
        // Readable only when it is UTF-8 without NUL; then it must come back unchanged.
        if (!entry->exec.empty() || argument.empty()) {
            const auto arguments = quillmere::splitExecArguments(entry->exec);
            if (!arguments || arguments->size() != 1 || arguments->front() != argument)
                std::abort();
        }
    }
    return 0;
}
