#include "ControlVerbs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

// A helper program: beside this one in the build folder, in the program's
// private folder once installed.
std::filesystem::path helperProgram(std::string_view name)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const auto folder = self.parent_path();
    for (const auto& candidate : {folder / name, folder / QUILLMERE_HELPER_FROM_LAUNCHER / name}) {
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal();
    }
    return {};
}

// Runs the helper in this process's place; returns only when it can't.
int become(std::string_view name, std::vector<char*> arguments)
{
    const auto program = helperProgram(name);
    if (program.empty()) {
        std::cerr << "Quillmere is not installed completely: " << name << " is missing.\n";
        return 1;
    }
    std::string path = program.string();
    arguments.at(0) = path.data();
    execv(path.c_str(), arguments.data());
    std::cerr << "Couldn't start " << path << ": " << std::strerror(errno) << "\n";
    return 1;
}

} // namespace

// Decides the mode before anything else is loaded: the verbs that talk to the
// running program need no display, no GUI library and no sound-server library.
// The diagnose mode runs in a helper of its own with a fixed argument list,
// every other mode in the graphical program (same process id, same arguments).
int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (std::find(arguments.begin(), arguments.end(), "--diagnose") != arguments.end())
        return become("quillmere-diagnose", {argv[0], nullptr});
    if (const auto status = quillmere::runControlVerb(arguments, std::cout, std::cerr))
        return *status;
    return become("quillmere-gui", std::vector<char*>(argv, argv + argc + 1));
}
