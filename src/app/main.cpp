#include "Diagnose.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

// The panel and tray are not part of this build yet; until they are, a plain
// start says what the program can do.
constexpr std::string_view usage = "Usage: quillmere --diagnose\n"
                                   "\n"
                                   "  --diagnose   print the sound outputs as JSON and exit\n";

} // namespace

// Decides the mode before anything else is loaded: the diagnose mode needs
// no display and no GUI library.
int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto has = [&](std::string_view argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };

    if (has("--diagnose"))
        return quillmere::runDiagnose(std::cout, std::cerr);
    // Other arguments are ignored, as the GUI modes will ignore them.
    std::cout << usage;
    return 0;
}
