// What the end-to-end tests of the built program share: the private folders,
// the private session bus and sound server, the program's environment and the
// waiting while something comes about.
#pragma once

#include "ChildProcess.h"
#include "PrivateSoundServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace quillmere::tests::programfixture {

using namespace std::chrono_literals;

// Polls ready every 50 ms until it holds or timeout passes; between runs
// between polls.
inline bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 45s,
                      const std::function<void()>& between = {})
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (between)
            between();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The first of programs that is not installed, if any.
inline std::optional<std::string> missingProgram(std::initializer_list<const char*> programs)
{
    for (const char* program : programs) {
        if (testsupport::findProgram(program).empty())
            return std::string(program);
    }
    return std::nullopt;
}

// The folders below root, with "runtime" open to its owner only.
inline void createFolders(const std::filesystem::path& root, std::initializer_list<const char*> folders)
{
    for (const char* folder : folders)
        std::filesystem::create_directories(root / folder);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
}

// A session bus listening on root/bus; it is ready once that socket exists.
// Services it starts (the accessibility bus) keep their files below root.
inline std::unique_ptr<testsupport::ChildProcess> startSessionBus(const std::filesystem::path& root)
{
    return std::make_unique<testsupport::ChildProcess>(
        testsupport::findProgram("dbus-daemon").string(),
        std::vector<std::string>{"--session", "--nofork", "--address=unix:path=" + (root / "bus").string()},
        std::vector<std::string>{
            "PATH=/usr/bin:/bin", "HOME=" + (root / "home").string(), "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_CACHE_HOME=" + (root / "home" / ".cache").string()},
        root / "bus.log");
}

// A private X display (Xvfb) logging to root/xvfb.log; its number goes to `display`.
// Another run may claim the same display number between the look and the start:
// the display is ours only once its lock names our server. Null when none starts.
inline std::unique_ptr<testsupport::ChildProcess> startDisplay(const std::filesystem::path& root, int& display)
{
    for (display = 200 + getpid() % 500; display < 1200; ++display) {
        const auto number = std::to_string(display);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + number)
            || std::filesystem::exists("/tmp/.X" + number + "-lock"))
            continue;
        auto xvfb = std::make_unique<testsupport::ChildProcess>(
            testsupport::findProgram("Xvfb").string(),
            std::vector<std::string>{":" + number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, root / "xvfb.log");
        const auto ours = [&] {
            std::ifstream lock("/tmp/.X" + number + "-lock");
            pid_t owner = 0;
            return lock >> owner && owner == xvfb->pid();
        };
        if (waitUntil(
                [&] { return !xvfb->isRunning() || (std::filesystem::exists("/tmp/.X11-unix/X" + number) && ours()); },
                20s)
            && xvfb->isRunning())
            return xvfb;
    }
    return nullptr;
}

// A PulseAudio server whose one sink, the default, is "speakers".
inline std::unique_ptr<testsupport::PrivateSoundServer> startSoundServer()
{
    auto server = std::make_unique<testsupport::PrivateSoundServer>(testsupport::SoundServerKind::pulseAudio);
    server->loadSink(testsupport::VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server->setDefaultSink("speakers");
    return server;
}

// The program's variables: the sound server's, the private folders and bus below
// root, and the sanitizers' options of this process.
inline std::map<std::string, std::string> programVariables(const testsupport::PrivateSoundServer& server,
                                                           const std::filesystem::path& root)
{
    std::map<std::string, std::string> variables;
    for (const auto& entry : server.clientEnvironment())
        variables[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    variables["HOME"] = (root / "home").string();
    variables["XDG_CONFIG_HOME"] = (root / "config").string();
    variables["XDG_DATA_HOME"] = (root / "data").string();
    variables["XDG_DATA_DIRS"] = (root / "no-data").string();
    variables["XDG_RUNTIME_DIR"] = (root / "runtime").string();
    variables["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root / "bus").string();
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(passed))
            variables[passed] = value;
    }
    return variables;
}

// variables as KEY=value entries.
inline std::vector<std::string> environmentOf(const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> result;
    for (const auto& [key, value] : variables)
        result.push_back(key + "=" + value);
    return result;
}

} // namespace quillmere::tests::programfixture
