#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quillmere::testsupport {
int routeUntilKilled(const std::vector<std::string>& arguments);
}

// The tests' own libpulse connections must neither read nor write the
// user's client configuration: point them at a private, throw-away home.
int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--route-until-killed")
        return quillmere::testsupport::routeUntilKilled(std::vector<std::string>(argv + 2, argv + argc));

    std::string home = (std::filesystem::temp_directory_path() / "quillmere-audio-tests-XXXXXX").string();
    if (mkdtemp(home.data())) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        const auto clientConfig = home + "/client.conf";
        if (FILE* file = std::fopen(clientConfig.c_str(), "w")) {
            std::fputs("autospawn = no\n", file);
            std::fclose(file);
        }
        setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);
        // Routing keeps its state in the runtime folder: a private one, too.
        const auto runtime = home + "/run";
        if (mkdir(runtime.c_str(), 0700) == 0)
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    unsetenv("PULSE_SERVER");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
