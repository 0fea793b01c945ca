/*
 * Runs the login-item controller against a throwaway home folder and judges it by its own state
 * and by the desktop entry it leaves on disk. The fixture supplies the entry path and the program
 * path; tests set up the disk, build a controller, then switch it or let it refresh. The
 * controller's first argument picks the mode: false works on the real entry file, true is a
 * preview that keeps its state in memory. The last test needs no folder, as it checks the entry
 * text alone.
 */
#include "FixtureTree.h"
#include "core/BuildInfo.h"
#include "desktop/DesktopEntry.h"
#include "desktop/LoginItemController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {
namespace {

class LoginItem : public ::testing::Test {
protected:
    // Built afresh on each call, yet equal within a test because the tree's folder stays the same,
    // so it also serves to find the file afterwards.
    LoginItemLocation location()
    {
        // The space and the dollar sign in the program path both need quoting in an Exec line.
        // Nothing is created at that path.
        return {tree.path("home/.config/autostart/" + buildInfo::organisationPrefix() + ".app.desktop"),
                "/opt/My Apps/quill$mere"};
    }

    testing::FixtureTree tree;
};

TEST_F(LoginItem, WritesAndRemovesTheAutostartEntry)
{
    LoginItemController controller(false, location());
    int notifications = 0;
    auto observation = controller.observe([&] { ++notifications; });
    EXPECT_FALSE(controller.isEnabled());

    controller.setEnabled(true);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_FALSE(controller.needsApproval());
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
    EXPECT_GT(notifications, 0);
    // Read back through the parser and the argument splitter, so the check is on the one argument
    // a launcher would get, not on how it was quoted.
    const auto entry = readDesktopEntryFile(location().entryPath, DesktopLocale{});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(splitExecArguments(entry->exec), (std::vector<std::string>{"/opt/My Apps/quill$mere"}));

    controller.setEnabled(false);
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(location().entryPath));
    controller.setEnabled(false); // already gone: still a success
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
}

TEST_F(LoginItem, FollowsChangesMadeElsewhere)
{
    // Built once, before a file exists, so each row's answer has to come from refresh().
    LoginItemController controller(false, location());
    const struct {
        const char* contents; // null: no file
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"garbage", false},
        {nullptr, false},
    };
    for (const auto& testCase : cases) {
        // Clears the previous row's file, which is what makes the null row mean no file. On the
        // first pass there is nothing to remove, and remove() just returns false.
        std::filesystem::remove(location().entryPath);
        if (testCase.contents != nullptr)
            tree.write("home/.config/autostart/" + buildInfo::organisationPrefix() + ".app.desktop", testCase.contents);
        controller.refresh();
        EXPECT_EQ(controller.isEnabled(), testCase.enabled) << (testCase.contents ? testCase.contents : "no file");
    }
}

TEST_F(LoginItem, AFailedChangeKeepsItsMessageUntilAChangeSucceeds)
{
    const auto folder = tree.path("home/.config/autostart");
    std::filesystem::create_directories(folder);
    const bool isRoot = ::geteuid() == 0;
    // A read-only folder; root ignores permissions, so for root a folder
    // sits where the entry should go.
    if (isRoot)
        std::filesystem::create_directories(location().entryPath + "/in-the-way");
    else
        ::chmod(folder.c_str(), 0500);

    LoginItemController controller(false, location());
    controller.setEnabled(true);
    EXPECT_FALSE(controller.isEnabled());
    ASSERT_TRUE(controller.errorMessage());
    EXPECT_NE(controller.errorMessage()->find(location().entryPath), std::string::npos) << *controller.errorMessage();
    // Reading the disk again is not a successful change, so the message has to survive it.
    controller.refresh();
    EXPECT_TRUE(controller.errorMessage());

    // Lifts the obstacle on the same controller, so the next setEnabled() shows that a success
    // clears the old message. Mode 0700 also lets the tree be deleted at the end.
    if (isRoot)
        std::filesystem::remove_all(location().entryPath);
    else
        ::chmod(folder.c_str(), 0700);
    controller.setEnabled(true);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
}

TEST_F(LoginItem, PreviewNeverTouchesTheFile)
{
    tree.write("home/.config/autostart/" + buildInfo::organisationPrefix() + ".app.desktop",
               "[Desktop Entry]\nType=Application\nExec=x\n");
    LoginItemController controller(true, location());
    // The entry on disk says enabled, so false here shows that a preview doesn't start from the
    // file.
    EXPECT_FALSE(controller.isEnabled());
    controller.setEnabled(false);
    controller.setEnabled(true);
    EXPECT_TRUE(controller.isEnabled());
    controller.refresh();
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_TRUE(std::filesystem::exists(location().entryPath));
    // A second preview starts disabled again: the first one's choice lived only in that object.
    EXPECT_FALSE(LoginItemController(true, location()).isEnabled());
}

// The program's launcher wasn't found: no entry that would start something else.
TEST_F(LoginItem, WithoutTheLauncherNoEntryIsWritten)
{
    auto missing = location();
    // An empty program path stands for a launcher that wasn't found.
    missing.executablePath.clear();
    LoginItemController controller(false, missing);
    controller.setEnabled(true);
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(missing.entryPath));
    ASSERT_TRUE(controller.errorMessage());
    EXPECT_NE(controller.errorMessage()->find("not found"), std::string::npos) << *controller.errorMessage();
}

TEST(LoginItemEntry, RefusesPathsAnExecLineCantCarry)
{
    EXPECT_FALSE(LoginItemController::entryText(""));
    EXPECT_FALSE(LoginItemController::entryText("relative/quillmere"));
    // The line break would end the Exec line and let the rest of the path become a second one.
    EXPECT_FALSE(LoginItemController::entryText("/opt/evil\nExec=rm -rf ~"));
    // A percent sign starts a field code in an Exec line and a backslash starts an escape, so both
    // must be escaped on writing to come back as one unchanged argument.
    const auto text = LoginItemController::entryText("/opt/100% \\odd/quillmere");
    ASSERT_TRUE(text);
    const auto entry = parseDesktopEntry(*text, DesktopLocale{});
    ASSERT_TRUE(entry);
    EXPECT_EQ(splitExecArguments(entry->exec), (std::vector<std::string>{"/opt/100% \\odd/quillmere"}));
}

} // namespace
} // namespace quillmere
