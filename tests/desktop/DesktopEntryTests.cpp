/*
 * Tests the helpers for desktop entry files: parsing text, choosing the localized name, reading
 * files up to a size limit, and quoting and splitting Exec lines. Text without a usable [Desktop
 * Entry] group gives no entry, while a broken line inside the group is skipped and the rest still
 * counts. The Exec test sends paths through quoting, escaping, parsing and splitting, and expects
 * them back unchanged.
 */
#include "FixtureTree.h"
#include "desktop/DesktopEntry.h"

#include <gtest/gtest.h>

#include <random>

namespace quillmere {
namespace {

TEST(DesktopEntry, ReadsTheKeysOfTheEntryGroupOnly)
{
    // Several rules meet in this text: a byte order mark and a comment may come before the group,
    // blanks around the equals sign are trimmed while those inside the name stay, and the Name and
    // Exec of the action group must not replace the entry's own.
    const auto entry = parseDesktopEntry("\xEF\xBB\xBF# comment\n"
                                         "[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name = Text  Editor \n"
                                         "Exec=gedit %U\n"
                                         "TryExec=gedit\n"
                                         "Icon=org.gnome.gedit\n"
                                         "StartupWMClass=Gedit\n"
                                         "NoDisplay=true\n"
                                         "Hidden=false\n"
                                         "OnlyShowIn=GNOME;Unity;\n"
                                         "NotShowIn=KDE\\;Plasma;\n"
                                         "X-Flatpak=org.gnome.gedit\n"
                                         "\n[Desktop Action new-window]\n"
                                         "Name=New Window\n"
                                         "Exec=gedit --new-window\n",
                                         DesktopLocale{});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Text  Editor");
    EXPECT_EQ(entry->exec, "gedit %U");
    EXPECT_EQ(entry->tryExec, "gedit");
    EXPECT_EQ(entry->icon, "org.gnome.gedit");
    EXPECT_EQ(entry->startupWMClass, "Gedit");
    EXPECT_TRUE(entry->noDisplay);
    EXPECT_FALSE(entry->hidden);
    EXPECT_EQ(entry->onlyShowIn, (std::vector<std::string>{"GNOME", "Unity"}));
    // The file holds KDE\;Plasma; with one backslash. The escaped semicolon belongs to the item,
    // and the last one ends the list without adding an empty item.
    EXPECT_EQ(entry->notShowIn, (std::vector<std::string>{"KDE;Plasma"}));
    EXPECT_EQ(entry->flatpakID, "org.gnome.gedit");
    // True although the entry has NoDisplay=true: isShownIn() goes by the desktop lists, and
    // noDisplay has to be checked separately.
    EXPECT_TRUE(entry->isShownIn({"GNOME"}));
    EXPECT_FALSE(entry->isShownIn({"XFCE"}));
}

TEST(DesktopEntry, PicksTheBestLocalizedName)
{
    const std::string text = "[Desktop Entry]\n"
                             "Name=Files\n"
                             "Name[de]=Dateien\n"
                             "Name[de_AT]=Dateien (AT)\n"
                             "Name[sr@latin]=Datoteke\n"
                             "Name[sr]=Датотеке\n";
    // The encoding plays no part in the choice. de_DE has no name of its own and falls back to de,
    // sr_RS@latin finds sr@latin before sr, and a language that isn't listed gets the plain Name.
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"", "Files"},
        {"C.UTF-8", "Files"},
        {"de_DE.UTF-8", "Dateien"},
        {"de_AT.UTF-8", "Dateien (AT)"},
        {"sr_RS@latin", "Datoteke"},
        {"sr_RS", "Датотеке"},
        {"fr_FR.UTF-8", "Files"},
    };
    for (const auto& testCase : cases) {
        const auto entry = parseDesktopEntry(text, DesktopLocale::parse(testCase.locale));
        ASSERT_TRUE(entry) << testCase.locale;
        EXPECT_EQ(entry->name, testCase.name) << testCase.locale;
    }
}

TEST(DesktopEntry, RejectsWhatIsNoEntryAndSkipsBrokenLines)
{
    EXPECT_FALSE(parseDesktopEntry("", DesktopLocale{}));
    EXPECT_FALSE(parseDesktopEntry("Name=Loose key\n", DesktopLocale{}));
    EXPECT_FALSE(parseDesktopEntry("[Other Group]\nName=x\n", DesktopLocale{}));
    // The explicit length of 25 keeps the NUL, the 23rd byte, in the string. Without it the string
    // would end at "Name=a" and the NUL would not be tested.
    EXPECT_FALSE(parseDesktopEntry(std::string("[Desktop Entry]\nName=a\0b\n", 25), DesktopLocale{}));

    // Name=Good is the first usable name: the line before it with invalid UTF-8 and the one with
    // an unclosed bracket are skipped. The unclosed group line doesn't end the group, the carriage
    // return is not part of "ok", and a second entry group changes nothing.
    const auto entry = parseDesktopEntry("[Desktop Entry]\n"
                                         "no equals sign\n"
                                         "[unclosed group\n"
                                         "Name=\xFF\xFE broken\n"
                                         "Name[=odd\n"
                                         "NoDisplay=maybe\n"
                                         "Exec=ok\r\n"
                                         "Name=Good\n"
                                         "[Desktop Entry]\n"
                                         "Name=Second group\n",
                                         DesktopLocale{});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Good");
    EXPECT_EQ(entry->exec, "ok");
    EXPECT_FALSE(entry->noDisplay);
}

TEST(DesktopEntry, ReadsHugeAndOddFilesSafely)
{
    testing::FixtureTree tree;
    // Larger than the read limit: what fits is read, the cut line is dropped.
    std::string huge = "[Desktop Entry]\nName=Big\n";
    // The value starts at byte 33 (16 + 9 for the lines before, 8 for the key) and is as long as
    // the limit, so the limit falls inside this line and Exec lies beyond it.
    huge += "Comment=" + std::string(maximumDesktopEntrySize, 'x') + "\n";
    huge += "Exec=never-read\n";
    tree.write("huge.desktop", huge);
    const auto entry = readDesktopEntryFile(tree.path("huge.desktop"), DesktopLocale{});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Big");
    EXPECT_EQ(entry->exec, "");

    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (auto& byte : noise)
        byte = static_cast<char>(random());
    tree.write("noise.desktop", noise);
    EXPECT_FALSE(readDesktopEntryFile(tree.path("noise.desktop"), DesktopLocale{}));
    EXPECT_FALSE(readDesktopEntryFile(tree.path("missing.desktop"), DesktopLocale{}));
    EXPECT_FALSE(readDesktopEntryFile(tree.path(), DesktopLocale{})); // a folder
}

TEST(DesktopEntry, ExecArgumentsQuoteAndSplitBackToTheSamePath)
{
    // Besides a plain path, these hold a blank, the characters that need a backslash inside
    // quotes, a percent sign, which starts a field code in Exec, and characters that are special
    // to a shell.
    const std::string paths[] = {
        "/usr/bin/quillmere",
        "/home/me/My Apps/quillmere",
        "/opt/\"odd\" $dir/`tick`/back\\slash/100%/quillmere",
        "/tmp/a;b|c&d<e>f~g*h?i#j(k)l'm/quillmere",
    };
    for (const auto& path : paths) {
        // The unquoted flag after the path shows that the quoting ends where the path does.
        const auto line = quoteExecArgument(path) + " --flag";
        // Through the file's string escaping and back, as a launcher reads it.
        const auto stored = escapeDesktopString(line);
        const auto entry = parseDesktopEntry("[Desktop Entry]\nExec=" + stored + "\n", DesktopLocale{});
        ASSERT_TRUE(entry);
        // The parser has undone the string escaping but not the quoting, which is undone here. The
        // layers were added in the opposite order, quoting first.
        const auto arguments = splitExecArguments(entry->exec);
        ASSERT_TRUE(arguments) << path;
        EXPECT_EQ(*arguments, (std::vector<std::string>{path, "--flag"})) << stored;
    }
    EXPECT_EQ(quoteExecArgument("/usr/bin/plain"), "/usr/bin/plain");
    // A quote that isn't closed gives no result at all, not a partial list.
    EXPECT_FALSE(splitExecArguments("\"/unterminated"));
}

} // namespace
} // namespace quillmere
