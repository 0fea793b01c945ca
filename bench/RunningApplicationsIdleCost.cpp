// Runs the running-applications watcher as the program does (1 s timer on a
// Qt event loop) for a while and prints the CPU time it used.
//
//   RunningApplicationsIdleCost [seconds, default 60]
#include "desktop/RunningApplicationsWatcher.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    quillmere::RunningApplicationsWatcher watcher(quillmere::ApplicationRoots::fromEnvironment());
    int changes = 0;
    QObject::connect(&watcher, &quillmere::RunningApplicationsWatcher::changed, [&] { ++changes; });
    watcher.start(); // the first scan reads every entry; the idle figure starts after it
    const double start = cpuSeconds();

    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    application.exec();

    const double used = cpuSeconds() - start;
    std::printf("watched %d s: %zu applications running, %d changes seen\n", seconds, watcher.applications().size(),
                changes);
    std::printf("CPU time %.3f s = %.4f %% of one core\n", used, 100.0 * used / seconds);
    return 0;
}
