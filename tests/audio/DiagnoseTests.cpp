#include "SharedSoundServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace quillmere::testsupport;

namespace {

class DiagnoseTest : public SharedSoundServerTest { };

} // namespace

// The real executable against a real server.
TEST_P(DiagnoseTest, PrintsTheOutputsAndTheDefaultAsSortedPrettyJSON)
{
    load(VirtualSink::usbHeadset("diag_usb"));
    load(VirtualSink::plain("diag_plain", "Café Speakers"));
    server().setDefaultSink("diag_plain");
    // A placeholder sink of the server's own may take a moment to go.
    const std::vector<std::string> ours{"diag_usb", "diag_plain"};
    for (int i = 0; i < 100 && server().sinkNames() != ours; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(server().sinkNames(), ours);
    const auto usb = std::to_string(*server().sinkIndex("diag_usb"));
    const auto plain = std::to_string(*server().sinkIndex("diag_plain"));

    // Other modes named beside it don't matter.
    const auto result = runCommand(QUILLMERE_EXECUTABLE, {"--preview", "--diagnose"}, server().clientEnvironment());

    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output,
              "{\n"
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
                    "}\n");
}

QUILLMERE_ON_BOTH_SERVERS(DiagnoseTest);

TEST(DiagnoseEntryPointTest, WithoutAServerItPrintsTheErrorAndExitsWithStatus1)
{
    const auto result = runCommand(QUILLMERE_EXECUTABLE, {"--diagnose"},
                                   {"PULSE_SERVER=unix:/nonexistent/quillmere/native", "HOME=/nonexistent"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "Couldn't read audio devices (PulseAudio 6).\n");
}

// Without --diagnose the program starts its tray; unknown arguments change
// nothing, and without a display it says so instead of aborting.
TEST(DiagnoseEntryPointTest, UnknownArgumentsAreIgnored)
{
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--frobnicate"}}) {
        const auto result = runCommand(QUILLMERE_EXECUTABLE, arguments, {});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "Quillmere needs a graphical session: no display was found.\n");
    }
}

TEST(DiagnoseEntryPointTest, DiagnoseIsFoundAnywhereAmongTheArguments)
{
    const auto result = runCommand(QUILLMERE_EXECUTABLE, {"--preview", "--diagnose"},
                                   {"PULSE_SERVER=unix:/nonexistent/quillmere/native", "HOME=/nonexistent"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "Couldn't read audio devices (PulseAudio 6).\n");
}
