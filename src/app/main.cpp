#include "Diagnose.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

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
    if (arguments.empty()) {
        std::cout << usage;
        return 0;
    }
    std::cerr << usage;
    return 2;
}
