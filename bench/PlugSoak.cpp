// The running program under churn, on a private X display with a tray host, a
// private session bus and a private PulseAudio server: a USB headset ranked
// first is plugged in and out, each time made the default by the program,
// which updates its tray icon's status; then automatic switching is paused and
// resumed over the bus. Prints resident memory, open files and threads every
// tenth of each run. Goal: resident memory grows less than 1 MB over each run;
// files and threads stay flat.
// Each run starts counting after 20 cycles, once the start's own threads and
// first allocations are done. Arguments: [cycles, default 2000]
#include "ProgramFixture.h"

#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/SettingsDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
namespace fixture = quillmere::tests::programfixture;

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

struct Usage {
    long residentKilobytes = 0;
    long threads = 0;
    long files = 0;
};

Usage usageOf(pid_t process)
{
    Usage usage;
    const auto folder = "/proc/" + std::to_string(process);
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            usage.residentKilobytes = std::stol(line.substr(6));
        if (line.rfind("Threads:", 0) == 0)
            usage.threads = std::stol(line.substr(8));
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder + "/fd"))
        ++usage.files;
    return usage;
}

void report(const char* run, int cycle, const Usage& first, const Usage& now)
{
    std::printf("%-13s cycle %5d: resident %7.1f MB (%+7.0f kB), files %3ld, threads %2ld\n", run, cycle,
                double(now.residentKilobytes) / 1024.0, double(now.residentKilobytes - first.residentKilobytes),
                now.files, now.threads);
    std::fflush(stdout);
}

// Xvfb on the first free display number from a start that differs per process.
std::unique_ptr<ChildProcess> startDisplay(const std::filesystem::path& root, int& number)
{
    for (number = 300 + getpid() % 400; number < 1200; ++number) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))
            || std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        auto xvfb = std::make_unique<ChildProcess>(
            findProgram("Xvfb").string(),
            std::vector<std::string>{":" + std::to_string(number), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, root / "xvfb.log");
        if (fixture::waitUntil([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); },
                               10s))
            return xvfb;
    }
    fail("Couldn't start a private X display");
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int every = std::max(1, cycles / 10);
    if (const auto missing = fixture::missingProgram({"Xvfb", "trayer", "dbus-daemon", "pulseaudio", "pactl"}))
        fail(*missing + " is not installed (scripts/install-dependencies)");

    char pattern[] = "/tmp/quillmere-plug-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        fail("Couldn't make a temporary folder");
    const std::filesystem::path root = pattern;
    fixture::createFolders(root, {"home", "config", "data", "no-data", "runtime"});
    {
        int displayNumber = 0;
        const auto xvfb = startDisplay(root, displayNumber);
        const auto bus = fixture::startSessionBus(root);
        if (!fixture::waitUntil([&] { return std::filesystem::exists(root / "bus"); }, 10s))
            fail("The private session bus did not start");
        const auto server = fixture::startSoundServer();

        auto variables = fixture::programVariables(*server, root);
        variables["DISPLAY"] = ":" + std::to_string(displayNumber);
        variables["QT_QPA_PLATFORM"] = "xcb";
        const auto environment = fixture::environmentOf(variables);
        const ChildProcess trayer(findProgram("trayer").string(),
                                  {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
                                  environment, root / "trayer.log");

        {
            SettingsDefaults defaults((root / "config" / "org.quillmere" / "org.quillmere.app.conf").string());
            auto preferences = UserDefaultsPreferencesStore::firstLaunchPreferences();
            preferences.devices = {DevicePreference("headset", "USB Headset", DeviceTransport::usb, true),
                                   DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)};
            UserDefaultsPreferencesStore(defaults).save(preferences);
            defaults.setBoolean("quillmere.hasLaunched", true);
        }
        ChildProcess program(QUILLMERE_EXECUTABLE, {}, environment, root / "program.log");
        const auto quillmere = [&](const char* verb) {
            return runCommand(QUILLMERE_EXECUTABLE, {verb}, environment, 10s).exitStatus == 0;
        };
        if (!fixture::waitUntil([&] { return quillmere("--status"); }, 30s))
            fail("The program did not start; see " + (root / "program.log").string());
        // Threads and files of the start's own work end within about 40 s.
        std::this_thread::sleep_for(45s);

        const auto soak = [&](const char* run, const std::function<void()>& cycle) {
            for (int warmUp = 0; warmUp < 20; ++warmUp)
                cycle();
            const auto first = usageOf(program.pid());
            report(run, 0, first, first);
            for (int done = 1; done <= cycles; ++done) {
                cycle();
                if (!program.isRunning())
                    fail("The program ended; see " + (root / "program.log").string());
                if (done % every == 0)
                    report(run, done, first, usageOf(program.pid()));
            }
        };
        // Each plug is followed by the program's switch; each unplug by its refresh.
        soak("plug/unplug", [&] {
            const auto module = server->loadSink(VirtualSink::usbHeadset("headset", "USB Headset"));
            if (!fixture::waitUntil([&] { return server->defaultSinkName() == "headset"; }, 10s))
                fail("The program did not switch to the plugged headset");
            server->unloadModule(module);
            std::this_thread::sleep_for(450ms);
        });
        soak("pause/resume", [&] {
            if (!quillmere("--pause") || !quillmere("--resume"))
                fail("Pausing or resuming over the bus failed");
        });
        program.stop();
    }
    std::filesystem::remove_all(root);
    return 0;
}
