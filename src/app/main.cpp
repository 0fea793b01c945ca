#include "ControlVerbs.h"
#include "Diagnose.h"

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

// The graphical program: beside this one in the build folder, in the
// program's private folder once installed.
std::filesystem::path guiProgram()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const auto folder = self.parent_path();
    for (const auto& candidate : {folder / "quillmere-gui", folder / QUILLMERE_HELPER_FROM_LAUNCHER}) {
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal();
    }
    return {};
}

} // namespace

// Decides the mode before anything else is loaded: the diagnose mode and the
// verbs that talk to the running program need no display and no GUI library,
// so every other mode runs in a program of its own that replaces this process
// (same process id, same arguments).
int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (std::find(arguments.begin(), arguments.end(), "--diagnose") != arguments.end())
        return quillmere::runDiagnose(std::cout, std::cerr);
    if (const auto status = quillmere::runControlVerb(arguments, std::cout, std::cerr))
        return *status;

    const auto program = guiProgram();
    if (program.empty()) {
        std::cerr << "Quillmere is not installed completely: quillmere-gui is missing.\n";
        return 1;
    }
    std::vector<char*> guiArguments(argv, argv + argc + 1);
    std::string programPath = program.string();
    guiArguments[0] = programPath.data();
    execv(programPath.c_str(), guiArguments.data());
    std::cerr << "Couldn't start " << programPath << ": " << std::strerror(errno) << "\n";
    return 1;
}
