// What watching applications costs: a rescan that finds nothing new (the
// idle case, once a second, so its CPU time per second is the idle share of
// a core), and the full reads behind a first scan and the application picker;
// on a synthetic busy desktop and on this machine.
#include "desktop/RunningApplications.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace quillmere;

// A busy desktop in a temporary folder: 300 desktop entries in three folders
// and 400 processes, a third of them applications. Removed when done.
class BusyDesktop {
public:
    BusyDesktop()
    {
        // The process id keeps two runs at the same time apart. Within one run each benchmark call
        // builds its own desktop and removes it before the next starts.
        root_ = std::filesystem::temp_directory_path() / ("quillmere-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "bin");
        for (int folder = 0; folder < 3; ++folder) {
            const auto applications = root_ / ("share" + std::to_string(folder)) / "applications";
            std::filesystem::create_directories(applications);
            roots.applicationDirectories.push_back(applications.string());
            // File names run from app0 to app299 across the folders, while display names restart
            // in each: app5, app105 and app205 are all "Application 5".
            for (int i = 0; i < 100; ++i) {
                const auto name = "app" + std::to_string(folder * 100 + i);
                std::ofstream(applications / (name + ".desktop"))
                    << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nName[de]=Anwendung " << i
                    << "\nExec=" << name << " %U\nIcon=" << name << "\nCategories=Utility;\n";
                std::ofstream(root_ / "bin" / name) << "#!/bin/false\n";
                // A newly written file has no execute bit, so it is set here for the program that
                // the entry's Exec names.
                std::filesystem::permissions(root_ / "bin" / name, std::filesystem::perms::owner_all);
            }
        }
        for (int pid = 1000; pid < 1400; ++pid) {
            const auto folder = root_ / "proc" / std::to_string(pid);
            std::filesystem::create_directories(folder);
            // Pids 1002, 1005 up to 1398 give 133 application processes. The remainder by 300
            // makes some share a program: 1002 and 1302 both run app102, so 100 different
            // applications are running.
            const auto program = pid % 3 == 0 ? root_ / "bin" / ("app" + std::to_string(pid % 300))
                                              : std::filesystem::path("/usr/bin/true");
            std::filesystem::create_symlink(program, folder / "exe");
            std::ofstream(folder / "cgroup") << "0::/user.slice/user-1000.slice/session-2.scope\n";
            // As in the real /proc, each argument ends with a NUL; here the program path is the
            // only one.
            std::ofstream(folder / "cmdline") << program.string() << '\0';
        }
        roots.procRoot = (root_ / "proc").string();
        roots.executableSearchPath = {(root_ / "bin").string(), "/usr/bin"};
        roots.user = ::getuid();
    }
    // Removes the exe links themselves and does not follow them, so /usr/bin/true stays.
    ~BusyDesktop() { std::filesystem::remove_all(root_); }

    ApplicationRoots roots;

private:
    std::filesystem::path root_;
};

void idleRescanOfBusyDesktop(benchmark::State& state)
{
    BusyDesktop desktop;
    RunningApplicationsScanner scanner(desktop.roots);
    // Untimed first scan, so that the loop measures only rescans of an unchanged desktop.
    scanner.rescan();
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.rescan());
    state.counters["applications"] = static_cast<double>(scanner.applications().size());
}
// At one rescan a second, 500 µs of CPU time here would mean 0.05 % of a core.
BENCHMARK(idleRescanOfBusyDesktop)->Unit(benchmark::kMicrosecond);

void firstScanOfBusyDesktop(benchmark::State& state)
{
    BusyDesktop desktop;
    for (auto _ : state) {
        // A new scanner each round has nothing remembered from the last one; its construction and
        // destruction are timed too.
        RunningApplicationsScanner scanner(desktop.roots);
        benchmark::DoNotOptimize(scanner.rescan());
    }
}
BENCHMARK(firstScanOfBusyDesktop)->Unit(benchmark::kMillisecond);

void idleRescan(benchmark::State& state)
{
    RunningApplicationsScanner scanner(ApplicationRoots::fromEnvironment());
    scanner.rescan();
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.rescan());
    state.counters["applications"] = static_cast<double>(scanner.applications().size());
    // The time depends on the machine's own entries and processes, so their counts are printed
    // beside it.
    state.counters["entries"] = static_cast<double>(scanner.catalog().entries().size());
}
BENCHMARK(idleRescan)->Unit(benchmark::kMicrosecond);

void firstScan(benchmark::State& state)
{
    // Read once outside the loop, so looking up the environment is not part of the figure.
    const auto roots = ApplicationRoots::fromEnvironment();
    for (auto _ : state) {
        RunningApplicationsScanner scanner(roots);
        benchmark::DoNotOptimize(scanner.rescan());
    }
}
BENCHMARK(firstScan)->Unit(benchmark::kMillisecond);

void installed(benchmark::State& state)
{
    const auto roots = ApplicationRoots::fromEnvironment();
    // Lives outside the loop because the last round's count is reported after it.
    std::size_t count = 0;
    for (auto _ : state)
        count = installedApplications(roots).size();
    state.counters["listed"] = static_cast<double>(count);
}
BENCHMARK(installed)->Unit(benchmark::kMillisecond);

} // namespace
