/*
 * Runs the built program as a child process and compares its exit status, output and error text
 * exactly. With a server, two loaded sinks must come back as JSON; without one, a single error
 * line is expected. The same build is also installed into a temporary folder, and its launcher
 * must give the same answers as the one in the build tree. Further tests check the libraries the
 * program links and how it treats its arguments.
 */
#include "SharedSoundServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

using namespace quillmere::testsupport;

namespace {

class DiagnoseTest : public SharedSoundServerTest { };

// The socket path doesn't exist, so connecting fails, and the missing home keeps a user's own
// sound settings out of the result.
const std::vector<std::string> noServer{"PULSE_SERVER=unix:/nonexistent/quillmere/native", "HOME=/nonexistent"};

// The build installed into a temporary prefix, once for all tests that need it.
class InstalledTree {
public:
    static const InstalledTree& shared()
    {
        // Built on the first call and destroyed at exit, so a run that needs no installed program
        // never pays for the installation.
        static const InstalledTree tree;
        return tree;
    }
    ~InstalledTree()
    {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(prefix_, ignored);
    }
    std::string launcher() const { return prefix_ + "/bin/quillmere"; }
    const CommandResult& installation() const { return installation_; }

private:
    InstalledTree()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "quillmere-installed-XXXXXX").string();
        // mkdtemp writes the final name over the six X's in place, so it needs the string's own
        // writable buffer.
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        prefix_ = folder;
        // A failed installation is only recorded here; each test checks the exit status before it
        // uses the launcher.
        installation_ = runCommand(QUILLMERE_CMAKE, {"--install", QUILLMERE_BUILD_DIR, "--prefix", prefix_},
                                   {"PATH=/usr/bin:/bin"}, std::chrono::minutes(2));
    }
    std::string prefix_;
    CommandResult installation_;
};

} // namespace

// The real executable against a real server.
TEST_P(DiagnoseTest, PrintsTheOutputsAndTheDefaultAsSortedPrettyJSON)
{
    // The load order matters: the comparison below and the expected "devices" array both list the
    // USB sink first.
    load(VirtualSink::usbHeadset("diag_usb"));
    load(VirtualSink::plain("diag_plain", "Café Speakers"));
    server().setDefaultSink("diag_plain");
    // A placeholder sink of the server's own may take a moment to go.
    const std::vector<std::string> ours{"diag_usb", "diag_plain"};
    // Up to 100 tries 50 ms apart, about five seconds, until just these two sinks are left in this
    // order.
    for (int i = 0; i < 100 && server().sinkNames() != ours; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(server().sinkNames(), ours);
    // The server hands out the indexes, so the expected text takes them at run time. The assertion
    // above makes sure both sinks exist before they are looked up.
    const auto usb = std::to_string(*server().sinkIndex("diag_usb"));
    const auto plain = std::to_string(*server().sinkIndex("diag_plain"));

    // Keys are in alphabetical order at both levels, and the "é" appears as itself, not as an
    // escape. The default is the second device, so it can't be confused with the first one listed.
    const auto expected = "{\n"
                          "  \"defaultOutputID\" : "
        + plain
        + ",\n"
          "  \"devices\" : [\n"
          "    {\n"
          "      \"id\" : "
        + usb
        + ",\n"
          "      \"name\" : \"USB Headset\",\n"
          "      \"transport\" : \"usb\",\n"
          "      \"uid\" : \"diag_usb\"\n"
          "    },\n"
          "    {\n"
          "      \"id\" : "
        + plain
        + ",\n"
          "      \"name\" : \"Café Speakers\",\n"
          "      \"transport\" : \"virtual\",\n"
          "      \"uid\" : \"diag_plain\"\n"
          "    }\n"
          "  ]\n"
          "}\n";

    // Other modes named beside it don't matter; the installed program answers the same.
    const auto& installed = InstalledTree::shared();
    ASSERT_EQ(installed.installation().exitStatus, 0) << installed.installation().errors;
    for (const auto& launcher : {std::string(QUILLMERE_EXECUTABLE), installed.launcher()}) {
        SCOPED_TRACE(launcher);
        // --preview comes first, yet --diagnose decides what runs.
        const auto result = runCommand(launcher, {"--preview", "--diagnose"}, server().clientEnvironment());
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.output, expected);
    }
}

QUILLMERE_ON_BOTH_SERVERS(DiagnoseTest);

TEST(DiagnoseEntryPointTest, WithoutAServerItPrintsTheErrorAndExitsWithStatus1)
{
    const auto& installed = InstalledTree::shared();
    ASSERT_EQ(installed.installation().exitStatus, 0) << installed.installation().errors;
    for (const auto& launcher : {std::string(QUILLMERE_EXECUTABLE), installed.launcher()}) {
        SCOPED_TRACE(launcher);
        const auto result = runCommand(launcher, {"--diagnose"}, noServer);
        EXPECT_EQ(result.exitStatus, 1);
        // Nothing goes to standard output on failure, so a reader of the JSON never gets half a
        // document.
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "Couldn't read audio devices (PulseAudio 6).\n");
    }
}

// Starting a verb costs no more than it must: the program a user starts loads
// neither the sound server's library nor a GUI library, not even indirectly.
TEST(DiagnoseEntryPointTest, TheLauncherLoadsNoSoundServerOrGUILibrary)
{
    // ldd also lists the libraries that other libraries pull in, which covers indirect loading.
    const auto result = runCommand("/usr/bin/ldd", {QUILLMERE_EXECUTABLE}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    // Finding a library that is expected shows the listing is real, so the absences checked below
    // mean something.
    ASSERT_NE(result.output.find("libdbus-1"), std::string::npos) << result.output;
    for (const auto* library : {"libpulse", "libQt6", "libxcb", "libicu"})
        EXPECT_EQ(result.output.find(library), std::string::npos) << library << " in:\n" << result.output;
}

// Without --diagnose the program starts its tray; unknown arguments change
// nothing, and without a display it says so instead of aborting.
TEST(DiagnoseEntryPointTest, UnknownArgumentsAreIgnored)
{
    // An empty list and an unknown flag must end the same way.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--frobnicate"}}) {
        // No display variable is passed, so the tray can't start and the message below is the
        // expected end.
        const auto result = runCommand(QUILLMERE_EXECUTABLE, arguments, {});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "Quillmere needs a graphical session: no display was found.\n");
    }
}

TEST(DiagnoseEntryPointTest, DiagnoseIsFoundAnywhereAmongTheArguments)
{
    const auto result = runCommand(QUILLMERE_EXECUTABLE, {"--preview", "--diagnose"}, noServer);
    EXPECT_EQ(result.exitStatus, 1);
    // The device error, not the message about a missing display, shows that --diagnose was picked
    // up from second place.
    EXPECT_EQ(result.errors, "Couldn't read audio devices (PulseAudio 6).\n");
}
