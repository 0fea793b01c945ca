/*
 * Starts the test binary, either as a helper process or as the test run itself. A first argument
 * naming a helper mode hands the remaining arguments to that mode and returns its exit code.
 * Otherwise main builds a temporary home, points the environment at it, runs the tests and removes
 * it again.
 */
#include "core/Diagnostics.h"

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quillmere::testsupport {
int routeUntilKilled(const std::vector<std::string>& arguments);
int playUnmovable(const std::vector<std::string>& arguments);
int waitForDisplaysUntilKilled(const std::vector<std::string>& arguments);
} // namespace quillmere::testsupport

namespace {

// QUILLMERE_TEST_DIAGNOSTICS=1 prints what the program reports, for a failing run.
class StandardErrorReports final : public quillmere::diagnostics::Sink {
public:
    bool enabled(quillmere::diagnostics::Category) const override { return true; }
    void report(quillmere::diagnostics::Category, std::string_view message) override
    {
        // Reports from several threads at once would otherwise mix within a line.
        std::lock_guard lock(mutex_);
        std::cerr << "[diagnostics] " << message << std::endl;
    }

private:
    std::mutex mutex_;
};

} // namespace

// The tests' own libpulse connections must neither read nor write the
// user's client configuration: point them at a private, throw-away home.
int main(int argc, char** argv)
{
    // The helper modes branch off before the environment is changed, so they keep what their
    // parent gave them, PULSE_SERVER included.
    if (argc > 1 && std::string(argv[1]) == "--route-until-killed")
        return quillmere::testsupport::routeUntilKilled(std::vector<std::string>(argv + 2, argv + argc));
    if (argc > 1 && std::string(argv[1]) == "--wait-for-displays-until-killed")
        return quillmere::testsupport::waitForDisplaysUntilKilled(std::vector<std::string>(argv + 2, argv + argc));
    if (argc > 1 && std::string(argv[1]) == "--play-unmovable")
        return quillmere::testsupport::playUnmovable(std::vector<std::string>(argv + 2, argv + argc));

    std::string home = (std::filesystem::temp_directory_path() / "quillmere-audio-tests-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so home holds the real path from here
    // on.
    if (mkdtemp(home.data())) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        const auto clientConfig = home + "/client.conf";
        if (FILE* file = std::fopen(clientConfig.c_str(), "w")) {
            // Keeps libpulse from starting a server of its own when a connection finds none.
            std::fputs("autospawn = no\n", file);
            std::fclose(file);
        }
        setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);
        // Routing keeps its state in the runtime folder: a private one, too.
        const auto runtime = home + "/run";
        if (mkdir(runtime.c_str(), 0700) == 0)
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // A PULSE_SERVER inherited from the shell would override the client configuration.
    unsetenv("PULSE_SERVER");
    static StandardErrorReports reports;
    if (std::getenv("QUILLMERE_TEST_DIAGNOSTICS"))
        quillmere::diagnostics::install(&reports);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    // Given an error code, remove_all reports a failed removal there and the tests' result still
    // gets returned.
    std::filesystem::remove_all(home, ignored);
    return result;
}
