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

// The running desktop's (XDG_CURRENT_DESKTOP) own sound settings program when
// installed, else the first installed desktop-neutral one (pavucontrol);
// never one that only runs under another desktop. Absent when none is found.
std::optional<SoundSettingsCommand> findSoundSettings(const std::vector<std::string>& searchPath,
                                                      const std::vector<std::string>& currentDesktops);

// Starts the desktop's sound settings, detached, never through a shell.
// False when none is installed or it couldn't be started.
bool openSoundSettings();

} // namespace quillmere
