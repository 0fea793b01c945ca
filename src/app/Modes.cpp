/*
 * Works out from the arguments and the kind of build how the program starts, then answers
 * questions about that choice. decideLaunchOptions settles the mode; the other functions depend on
 * nothing but the mode passed in, so they can be called in any order.
 */
#include "Modes.h"

#include <algorithm>

namespace quillmere {

LaunchOptions decideLaunchOptions(const std::vector<std::string_view>& arguments, bool developmentBuild)
{
    const auto has = [&](std::string_view argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };

    LaunchOptions options;
    options.isDevelopment = developmentBuild;
    options.isPreview = has("--preview") || has("--preview-menu-bar");
    // The first match wins: --diagnose beats both previews, and a preview beats the development
    // window.
    if (has("--diagnose"))
        options.mode = Mode::diagnose;
    else if (has("--preview-menu-bar"))
        options.mode = Mode::previewMenuBar;
    else if (has("--preview"))
        options.mode = Mode::previewWindow;
    else if (developmentBuild)
        options.mode = Mode::developmentWindow;
    else
        options.mode = Mode::normal;

    // "--diagnose --preview" leaves isPreview true in diagnose mode, hence the second test. Given
    // both --light and --dark, light wins.
    if (options.isPreview && options.mode != Mode::diagnose) {
        if (has("--light"))
            options.appearance = ForcedAppearance::light;
        else if (has("--dark"))
            options.appearance = ForcedAppearance::dark;
    }
    return options;
}

bool isWindowMode(Mode mode)
{
    return mode == Mode::previewWindow || mode == Mode::developmentWindow;
}

bool isTrayMode(Mode mode)
{
    return mode == Mode::normal || mode == Mode::previewMenuBar;
}

std::string windowTitle(Mode mode)
{
    switch (mode) {
    case Mode::previewWindow:
        return "Quillmere Preview";
    case Mode::developmentWindow:
        return "Quillmere Dev";
    default:
        return {};
    }
}

bool closingWindowEndsProgram(Mode mode)
{
    return mode == Mode::previewWindow;
}

} // namespace quillmere
