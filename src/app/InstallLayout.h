#pragma once

#include <filesystem>
#include <string_view>

// Where the program's parts find each other: side by side in the build folder;
// once installed, the launcher in the prefix's bin/ and the rest in its
// libexec/quillmere/, so that any prefix (/usr, /usr/local, ~/.local) works.
namespace quillmere::installLayout {

// The helper `name` of a launcher in launcherFolder that passes access(2) with
// accessMode (X_OK for a program, R_OK for a module), without its ".." parts;
// empty when there is none.
std::filesystem::path findHelper(const std::filesystem::path& launcherFolder, std::string_view name, int accessMode);

// The launcher of the helpers in helperFolder, with every link resolved (the
// login item names it); empty when there is none.
std::filesystem::path findLauncher(const std::filesystem::path& helperFolder);

// The folder of the running program's file, from /proc/self/exe.
std::filesystem::path ownFolder();

} // namespace quillmere::installLayout
