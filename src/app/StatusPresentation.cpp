/*
 * Joins the output's name and the switching state into the tooltip text.
 */
#include "StatusPresentation.h"

namespace quillmere {

std::string statusTooltip(const std::optional<std::string>& currentOutputName, bool automaticSwitching)
{
    constexpr const char* separator = " \u00b7 ";
    std::string text = "Quillmere";
    text += separator;
    // Only a missing name falls back; an empty one is shown as it is.
    text += currentOutputName ? *currentOutputName : std::string("No output");
    text += separator;
    text += automaticSwitching ? "Automatic" : "Paused";
    return text;
}

} // namespace quillmere
