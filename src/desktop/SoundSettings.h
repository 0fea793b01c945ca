#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmere {

// A sound settings program and the fixed arguments that open its sound page.
struct SoundSettingsCommand {
    std::string program; // absolute path
    std::vector<std::string> arguments;

    bool operator==(const SoundSettingsCommand&) const = default;
};

// The first installed program of a fixed list, those of the running desktop
// (XDG_CURRENT_DESKTOP) before the others; absent when none is installed.
std::optional<SoundSettingsCommand> findSoundSettings(const std::vector<std::string>& searchPath,
                                                      const std::vector<std::string>& currentDesktops);

// Starts the desktop's sound settings, detached, never through a shell.
// False when none is installed or it couldn't be started.
bool openSoundSettings();

} // namespace quillmere
