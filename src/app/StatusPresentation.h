#pragma once

#include <optional>
#include <string>

// What the tray icon says about the switcher.
namespace quillmere {

// "Quillmere · <current output or No output> · <Automatic or Paused>".
std::string statusTooltip(const std::optional<std::string>& currentOutputName, bool automaticSwitching);

// The tray icon's name for assistive technologies.
inline constexpr const char* statusAccessibleName = "Quillmere";

} // namespace quillmere
