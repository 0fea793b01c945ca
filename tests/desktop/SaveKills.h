#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Kills a program at random moments while it saves preferences and application
// outputs to a settings file, and reads the file back after every kill.
namespace quillmere::testing {

// The argument that makes a test or soak program run as the saving child.
inline constexpr const char* saveLoopArgument = "--save-loop";

// The child: saves numbered documents to the settings file at path, one after
// another, until it is killed. Says "ready" on standard output once it has read
// what the file holds.
int runSaveLoop(const std::string& path);

struct SaveKillReport {
    int kills = 0;
    // Kills after which the file read back as whole documents of one save or the next.
    int readableDocuments = 0;
    // Kills that left the settings lock behind, so landed inside a save.
    int killsInsideASave = 0;
    // Other files a kill left beside the settings file (the lock's removal
    // guard, a copy of the new document), cleared by the next start.
    int leftoversOfKilledSaves = 0;
    // Saves that completed over all the runs.
    std::int64_t saves = 0;
    // Files other than the settings file and its lock in its folder at the end.
    std::vector<std::string> strayFiles;
    std::vector<std::string> problems;
};

// Starts `program saveLoopArgument <folder>/settings.conf` `kills` times and
// kills it (SIGKILL) a random moment after it is ready.
SaveKillReport killSaves(const std::string& program, const std::string& folder, int kills, std::uint32_t seed);

} // namespace quillmere::testing
