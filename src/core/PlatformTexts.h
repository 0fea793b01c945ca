#pragma once

#include <string_view>

// The texts this program shows that name the platform or its keys, in one
// place: each holds the Linux wording.
namespace quillmere::platformTexts {

// Switch not taken up: this, the device name, then " yet. Try again once the device is ready."
inline constexpr std::string_view notSwitchedPrefix = "The sound server hasn't switched to ";
// Output plate detail when the output was chosen outside this program.
inline constexpr std::string_view setElsewhere = "Set elsewhere · kept until the next device change";
// Profile editor note.
inline constexpr std::string_view profilesChangeSharedOutput =
    "Profiles change the computer’s shared output. Apps with a fixed output keep using it.";
// Settings explanation without a routing controller.
inline constexpr std::string_view switchingExplanation =
    "Quillmere changes the sound server’s default output when devices connect or disconnect. Apps set to a "
    "specific device in their own settings keep using it. Nothing is recorded or sent anywhere.";
// Application page hint and information when routing is unavailable.
inline constexpr std::string_view routingRequirement = "Requires a sound server that can move app streams.";
inline constexpr std::string_view routingFooter = "Stereo outputs · PulseAudio or PipeWire.";
// Caption of the launch-at-login setting: the program lives in the tray.
inline constexpr std::string_view launchAtLoginCaption = "Start Quillmere in the tray when you log in.";
// Footer tooltip of the sound-settings button.
inline constexpr std::string_view openSoundSettingsTooltip = "Open the sound settings";
// Status codes inside error texts: " (PulseAudio 3)." and "Read audio list: PulseAudio 3.".
inline constexpr std::string_view statusInParentheses = " (PulseAudio ";
inline constexpr std::string_view statusAfterOperation = ": PulseAudio ";

// Tooltips that name the shortcut keys (Ctrl stands for Command).
inline constexpr std::string_view settingsTooltip = "Settings (Ctrl+,)";
inline constexpr std::string_view closeSettingsTooltip = "Close settings (Ctrl+,)";
inline constexpr std::string_view defaultOutputSegmentTooltip = "Default output (Ctrl+1)";
inline constexpr std::string_view applicationsSegmentTooltip = "App outputs (Ctrl+2)";
inline constexpr std::string_view defaultInputSegmentTooltip = "Default input (Ctrl+3)";
inline constexpr std::string_view quitTooltip = "Quit Quillmere (Ctrl+Q)";

} // namespace quillmere::platformTexts
