#pragma once

#include "core/BuildInfo.h"

#include <cstdlib>
#include <optional>
#include <string>

// The running program's names on the session bus, without Qt: the
// command-line verbs use them from the GUI-free executable.
namespace quillmere::instanceNames {

// OrganisationPrefix + ".app", with ".dev" after it in a development build.
inline std::string serviceName()
{
    auto name = buildInfo::organisationPrefix() + ".app";
    if (buildInfo::isDevelopmentBuild())
        name += ".dev";
    return name;
}

// The lock file the running instance holds: $XDG_RUNTIME_DIR/<service name>.lock;
// absent without a runtime folder.
inline std::optional<std::string> lockPath()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || *folder != '/')
        return std::nullopt;
    return std::string(folder) + "/" + serviceName() + ".lock";
}

// The service name as a path: "/org/quillmere/app".
inline std::string objectPath()
{
    std::string path = "/";
    for (const char character : serviceName()) {
        const bool plain = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
            || (character >= '0' && character <= '9');
        path += character == '.' ? '/' : plain ? character : '_';
    }
    return path;
}

// serviceName() + ".Instance".
inline std::string interfaceName()
{
    return serviceName() + ".Instance";
}

// Errors are named interfaceName() + ".Error." + one of these.
namespace errors {
inline constexpr const char* unknownDevice = "UnknownDevice";
inline constexpr const char* notConnected = "NotConnected";
inline constexpr const char* refused = "Refused";
inline constexpr const char* failed = "Failed";
} // namespace errors

// Methods.
inline constexpr const char* showMethod = "Show";
inline constexpr const char* useOutputMethod = "UseOutput"; // (s uid)
inline constexpr const char* nextOutputMethod = "NextOutput"; // ()
inline constexpr const char* previousOutputMethod = "PreviousOutput"; // ()
inline constexpr const char* pauseMethod = "Pause"; // ()
inline constexpr const char* resumeMethod = "Resume"; // ()
inline constexpr const char* setEnabledMethod = "SetEnabled"; // (s uid, b enabled)
// An empty name gives the device its own name back.
inline constexpr const char* renameOutputMethod = "RenameOutput"; // (s uid, s name)
inline constexpr const char* hideOutputMethod = "HideOutput"; // (s uid)
inline constexpr const char* unhideOutputMethod = "UnhideOutput"; // (s uid)
// Rename, hide and unhide take an input's uid too. The input list's own:
inline constexpr const char* useInputMethod = "UseInput"; // (s uid)
inline constexpr const char* nextInputMethod = "NextInput"; // ()
inline constexpr const char* resumeInputMethod = "ResumeInput"; // ()

// Read-only properties. Absent texts are empty.
inline constexpr const char* currentOutputUIDProperty = "CurrentOutputUID"; // s
inline constexpr const char* currentOutputNameProperty = "CurrentOutputName"; // s
inline constexpr const char* automaticSwitchingProperty = "AutomaticSwitching"; // b
// The active priority list as shown, top first: uid, shown name, enabled, connected, rank (1 is the top).
inline constexpr const char* devicesProperty = "Devices"; // a(ssbbu)
// The hidden devices of the active list, in its order, as Devices tells them (rank 1 the first hidden).
inline constexpr const char* hiddenDevicesProperty = "HiddenDevices"; // a(ssbbu)
inline constexpr const char* errorMessageProperty = "ErrorMessage"; // s
// Why output control is blocked; while it is not empty, use-now and resuming are refused.
inline constexpr const char* blockReasonProperty = "BlockReason"; // s
// The input list and its hidden rows, as Devices and HiddenDevices tell the outputs.
inline constexpr const char* inputsProperty = "Inputs"; // a(ssbbu)
inline constexpr const char* hiddenInputsProperty = "HiddenInputs"; // a(ssbbu)
// The current input's uid and shown name; both empty when no input is current.
inline constexpr const char* currentInputProperty = "CurrentInput"; // (ss)

} // namespace quillmere::instanceNames
