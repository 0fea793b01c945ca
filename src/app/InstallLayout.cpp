/*
 * Locates the program's other files by probing two paths built from a given folder, the
 * side-by-side one first; a lookup that finds nothing returns an empty path.
 */
#include "InstallLayout.h"

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::installLayout {

namespace {

bool isUsableFile(const std::filesystem::path& file, int accessMode)
{
    struct stat status { };
    // stat follows links, so a link to a regular file passes; S_ISREG keeps out directories, which
    // X_OK alone would accept as searchable.
    return stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(file.c_str(), accessMode) == 0;
}

} // namespace

std::filesystem::path findHelper(const std::filesystem::path& launcherFolder, std::string_view name, int accessMode)
{
    for (const auto& candidate : {launcherFolder / name, launcherFolder / QUILLMERE_HELPER_FROM_LAUNCHER / name}) {
        if (isUsableFile(candidate, accessMode))
            return candidate.lexically_normal();
    }
    return {};
}

std::filesystem::path findLauncher(const std::filesystem::path& helperFolder)
{
    for (const auto& candidate : {helperFolder / "quillmere", helperFolder / QUILLMERE_LAUNCHER_FROM_HELPER}) {
        if (isUsableFile(candidate, X_OK)) {
            std::error_code error;
            // Can still fail if the file vanishes after the check; the loop then tries the next
            // candidate.
            auto resolved = std::filesystem::canonical(candidate, error);
            if (!error)
                return resolved;
        }
    }
    return {};
}

std::filesystem::path ownFolder()
{
    std::error_code error;
    // The kernel keeps this link, so neither argv[0] nor the working directory matters.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

} // namespace quillmere::installLayout
