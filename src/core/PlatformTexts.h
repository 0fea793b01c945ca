#pragma once

#include <array>
#include <string_view>

// The program's texts that name the platform. The original wording named the
// Mac; on Linux the platform's word goes in and nothing else changes. Every
// such text is used through this table, so the substitutions stay in one place.
namespace quillmere::platformTexts {

struct PlatformText {
    std::string_view macWording;
    std::string_view text; // what this program shows
};

// Switch not taken up: this, the device name, then " yet. Try again once the device is ready."
inline constexpr PlatformText notSwitchedPrefix{"macOS hasn't switched to ", "The sound server hasn't switched to "};
// Output plate detail when the output was chosen outside this program.
inline constexpr PlatformText setElsewhere{"Set in macOS · kept until the next device change",
                                           "Set elsewhere · kept until the next device change"};
// Profile editor note.
inline constexpr PlatformText profilesChangeSharedOutput{
    "Profiles change the Mac’s shared output. Apps with a fixed output keep using it.",
    "Profiles change the computer’s shared output. Apps with a fixed output keep using it."};
// Settings explanation without a routing controller.
inline constexpr PlatformText switchingExplanation{
    "Quillmere changes the macOS default output when devices connect or disconnect. Apps set to a specific "
    "device in their own settings keep using it. Nothing is recorded or sent anywhere.",
    "Quillmere changes the sound server’s default output when devices connect or disconnect. Apps set to a "
    "specific device in their own settings keep using it. Nothing is recorded or sent anywhere."};
// Application page hint and footer when routing is unavailable.
inline constexpr PlatformText routingRequirement{"Requires macOS 14.2 or later.",
                                                 "Requires a sound server that can move app streams."};
inline constexpr PlatformText routingFooter{"Stereo outputs · macOS 14.2 or later.",
                                            "Stereo outputs · PulseAudio or PipeWire."};
// Footer tooltip of the sound-settings button.
inline constexpr PlatformText openSoundSettingsTooltip{"Open Sound in System Settings", "Open the sound settings"};
// Status codes inside error texts: " (PulseAudio 3)." and "Read audio list: PulseAudio 3.".
inline constexpr PlatformText statusInParentheses{" (Core Audio ", " (PulseAudio "};
inline constexpr PlatformText statusAfterOperation{": Core Audio ", ": PulseAudio "};

inline constexpr std::array all{
    notSwitchedPrefix,  setElsewhere,  profilesChangeSharedOutput, switchingExplanation, routingRequirement,
    routingFooter,      openSoundSettingsTooltip, statusInParentheses, statusAfterOperation,
};

} // namespace quillmere::platformTexts
