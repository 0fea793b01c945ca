#include "ControlVerbs.h"
#include "InstallLayout.h"

#include "core/BuildInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

std::filesystem::path helperFile(std::string_view name, int accessMode)
{
    const auto folder = quillmere::installLayout::ownFolder();
    return folder.empty() ? folder : quillmere::installLayout::findHelper(folder, name, accessMode);
}

// Runs the helper in this process's place; returns only when it can't.
int become(std::string_view name, std::vector<char*> arguments)
{
    const auto program = helperFile(name, X_OK);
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

// Loads the diagnose module into this process and runs it.
int diagnose()
{
    const auto module = helperFile("quillmere-diagnose.so", R_OK);
    if (module.empty()) {
        std::cerr << "Quillmere is not installed completely: quillmere-diagnose.so is missing.\n";
        return 1;
    }
    void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    const auto run = handle != nullptr ? reinterpret_cast<int (*)()>(dlsym(handle, "quillmereRunDiagnose")) : nullptr;
    if (run == nullptr) {
        std::cerr << "Couldn't load " << module.string() << ": " << dlerror() << "\n";
        return 1;
    }
    return run();
}

} // namespace

// Decides the mode before anything else is loaded: --version and the verbs that talk to the
// running program need no display, no GUI library and no sound-server library.
// The diagnose mode loads the sound server's library only then, as a module;
// every other mode runs in the graphical program (same process id, same arguments).
int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments.front() == "--version") {
        std::cout << "quillmere " << quillmere::buildInfo::version() << "\n";
        return 0;
    }
    if (std::find(arguments.begin(), arguments.end(), "--diagnose") != arguments.end())
        return diagnose();
    if (const auto status = quillmere::runControlVerb(arguments, std::cout, std::cerr))
        return *status;
    return become("quillmere-gui", std::vector<char*>(argv, argv + argc + 1));
}
