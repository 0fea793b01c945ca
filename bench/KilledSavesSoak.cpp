// Kills a program 200 times (SIGKILL) at random moments while it saves
// preferences and application outputs, and reads the settings file back after
// each kill. Prints how many kills left readable documents.
//
//   KilledSavesSoak [kills, default 200]
#include "SaveKills.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

// One executable plays two parts: started with saveLoopArgument and a second argument it runs the
// save loop on that argument, otherwise it runs the soak, which hands killSaves its own executable
// through /proc/self/exe.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], quillmere::testing::saveLoopArgument) == 0)
        return quillmere::testing::runSaveLoop(argv[2]);

    // atoi gives 0 for text that is no number, so such an argument ends in the usage line and exit
    // status 2, apart from the 1 of a failed soak.
    const int kills = argc > 1 ? std::atoi(argv[1]) : 200;
    QTemporaryDir folder;
    if (kills <= 0 || !folder.isValid()) {
        std::fprintf(stderr, "usage: KilledSavesSoak [kills]\n");
        return 2;
    }
    const auto seed = std::random_device()();
    const auto started = std::chrono::steady_clock::now();
    const auto report = quillmere::testing::killSaves("/proc/self/exe", folder.path().toStdString(), kills, seed);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("seed %u, %.1f s\n", seed, seconds);
    std::printf("%d kills: %d readable documents\n", report.kills, report.readableDocuments);
    std::printf("kills inside a save (lock left behind): %d\n", report.killsInsideASave);
    std::printf("other files left by a kill, cleared at the next start: %d\n", report.leftoversOfKilledSaves);
    std::printf("saves completed: %lld\n", static_cast<long long>(report.saves));
    for (const auto& problem : report.problems)
        std::printf("problem: %s\n", problem.c_str());
    for (const auto& file : report.strayFiles)
        std::printf("left in the folder: %s\n", file.c_str());
    // The kills must also match the number asked for: 200 asked, 200 done and 199 readable fails.
    // Kills inside a save and cleared leftovers are printed but don't decide the result.
    const bool passed = report.problems.empty() && report.strayFiles.empty() && report.kills == kills
        && report.readableDocuments == kills;
    std::printf("%s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
