#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a start of the program runs, decided once from its arguments and the build.
namespace quillmere {

enum class Mode { diagnose, previewWindow, previewMenuBar, developmentWindow, normal };

enum class ForcedAppearance { light, dark };

struct LaunchOptions {
    Mode mode = Mode::normal;
    bool isPreview = false;
    bool isDevelopment = false;
    // "--light" or "--dark", heeded in preview only.
    std::optional<ForcedAppearance> appearance;

    bool operator==(const LaunchOptions&) const = default;
};

// Arguments are compared whole, anywhere in the list; unknown ones are ignored.
LaunchOptions decideLaunchOptions(const std::vector<std::string_view>& arguments, bool developmentBuild);

// The panel lives in an ordinary titled window.
bool isWindowMode(Mode mode);
// The panel opens from a tray icon.
bool isTrayMode(Mode mode);
// "Quillmere Preview" or "Quillmere Dev" in the window modes, empty otherwise.
std::string windowTitle(Mode mode);
// Closing the panel's window ends the program in the preview window alone.
bool closingWindowEndsProgram(Mode mode);

} // namespace quillmere
