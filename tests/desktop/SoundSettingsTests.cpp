/*
 * Checks which program findSoundSettings picks from the given folders for the given desktop names.
 * Each test fills a temporary bin folder, and the result is the full path with its arguments, or
 * nullopt when nothing suits.
 */
#include "FixtureTree.h"
#include "desktop/SoundSettings.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(SoundSettings, PrefersTheRunningDesktopsProgramThenTheListOrder)
{
    testing::FixtureTree tree;
    const std::vector<std::string> path = {tree.path("bin")};
    EXPECT_EQ(findSoundSettings(path, {"GNOME"}), std::nullopt);

    tree.program("bin/pavucontrol");
    EXPECT_EQ(findSoundSettings(path, {}), (SoundSettingsCommand{tree.path("bin/pavucontrol"), {}}));

    tree.program("bin/gnome-control-center");
    tree.program("bin/systemsettings");
    // This name exists but only as a plain file, so the KDE lookup must still give systemsettings.
    tree.write("bin/kcmshell6", "not executable");
    EXPECT_EQ(findSoundSettings(path, {"KDE"}),
              (SoundSettingsCommand{tree.path("bin/systemsettings"), {"kcm_pulseaudio"}}));
    // No program here answers to "ubuntu", so the lookup has to go on to the second name.
    EXPECT_EQ(findSoundSettings(path, {"ubuntu", "GNOME"}),
              (SoundSettingsCommand{tree.path("bin/gnome-control-center"), {"sound"}}));
    // Another desktop's program is never started: the neutral one is.
    EXPECT_EQ(findSoundSettings(path, {"XFCE"}), (SoundSettingsCommand{tree.path("bin/pavucontrol"), {}}));
}

TEST(SoundSettings, NeverStartsAnotherDesktopsProgram)
{
    testing::FixtureTree tree;
    const std::vector<std::string> path = {tree.path("bin")};
    tree.program("bin/gnome-control-center");
    tree.program("bin/systemsettings");
    tree.program("bin/cinnamon-settings");
    EXPECT_EQ(findSoundSettings(path, {"XFCE"}), std::nullopt);
    // No desktop named rules out all three, whereas pavucontrol is found that way in the test
    // above.
    EXPECT_EQ(findSoundSettings(path, {}), std::nullopt);
    EXPECT_EQ(findSoundSettings(path, {"X-Cinnamon"}),
              (SoundSettingsCommand{tree.path("bin/cinnamon-settings"), {"sound"}}));
}

} // namespace
} // namespace quillmere
