/*
 * Checks how desktop entries become a list of applications and how processes are matched to them,
 * on a fixture tree with its own proc directory. A scan reads both and links them by executable,
 * command line, control group or parent process. RunningApplicationsScanner keeps the result
 * between scans, and its rescan tells whether the running applications changed. The control group
 * parser is also tested alone, on plain strings.
 */
#include "FixtureTree.h"
#include "core/BuildInfo.h"
#include "desktop/RunningApplications.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace quillmere {
namespace {

// Keeps the order of the list, so comparing the result also checks the sorting.
std::vector<std::string> ids(const std::vector<ProfileApplication>& applications)
{
    std::vector<std::string> result;
    for (const auto& application : applications)
        result.push_back(application.id);
    return result;
}

std::vector<std::string> ids(const std::vector<RunningDesktopApplication>& applications)
{
    std::vector<std::string> result;
    for (const auto& running : applications)
        result.push_back(running.application.id);
    return result;
}

class Applications : public ::testing::Test {
protected:
    Applications()
    {
        // The order is one of precedence: an entry in the home directory replaces one with the
        // same ID in a later directory.
        roots.applicationDirectories = {tree.path("home/.local/share/applications"),
                                        tree.path("usr/share/applications"),
                                        tree.path("flatpak/exports/share/applications")};
        roots.procRoot = tree.path("proc");
        roots.executableSearchPath = {tree.path("usr/bin")};
        // Decides which OnlyShowIn entries apply. An entry for KDE alone is left out under GNOME.
        roots.currentDesktops = {"GNOME"};
        roots.user = ::getuid();
        std::filesystem::create_directories(tree.path("proc"));
    }

    testing::FixtureTree tree;
    ApplicationRoots roots;
};

TEST_F(Applications, InstalledListsMenuEntriesOnceInNameOrder)
{
    const auto own = buildInfo::organisationPrefix();
    tree.program("usr/bin/present");
    tree.entry("usr/share/applications/track10.desktop", "Name=Track 10\n");
    // Names sort without regard to case and with numbers by value, so "track 2" comes before
    // "Track 10". Plain byte order would put them the other way round.
    tree.entry("usr/share/applications/track2.desktop", "Name=track 2\n");
    // The subdirectory becomes part of the ID, joined with a hyphen: Utilities-terminal.
    tree.entry("usr/share/applications/Utilities/terminal.desktop", "Name=Terminal\n");
    // Without a Name the ID serves as the name, and the entry sorts under it.
    tree.entry("usr/share/applications/nameless.desktop", "Exec=nameless\n");
    tree.entry("usr/share/applications/editor.desktop", "Name=System Editor\n");
    tree.entry("home/.local/share/applications/editor.desktop", "Name=My Editor\n");
    tree.entry("usr/share/applications/gone.desktop", "Name=Gone\n");
    // Hidden in the home directory removes the application altogether. The entry of the same ID in
    // usr/share must not show through.
    tree.write("home/.local/share/applications/gone.desktop", "[Desktop Entry]\nHidden=true\n");
    // Quillmere's own entries, release and development, aren't offered in the list.
    tree.entry("usr/share/applications/" + own + ".app.desktop", "Name=Quillmere\n");
    tree.entry("usr/share/applications/" + own + ".app.dev.desktop", "Name=Quillmere Dev\n");
    tree.entry("usr/share/applications/background.desktop", "Name=Background\nNoDisplay=true\n");
    tree.entry("usr/share/applications/kde-only.desktop", "Name=KDE Only\nOnlyShowIn=KDE;\n");
    // TryExec is looked up in the search path. Nothing there is called not-installed, so this
    // entry is dropped, while "present" was created in usr/bin above and stays.
    tree.entry("usr/share/applications/absent.desktop", "Name=Absent\nTryExec=not-installed\n");
    tree.entry("usr/share/applications/present.desktop", "Name=Present\nTryExec=present\n");
    tree.write("usr/share/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
    // The length is given because the first byte is zero; without it the string would end there
    // and the file would be empty.
    tree.write("usr/share/applications/broken.desktop", std::string("\0\1\2", 3));
    tree.entry("usr/share/applications/.hidden.desktop", "Name=Dot File\n");
    tree.entry("flatpak/exports/share/applications/org.example.Flat.desktop", "Name=Flat\n");

    const auto installed = installedApplications(roots);
    // Sorted by name and not by ID: Flat, My Editor, nameless, Present, Terminal, track 2, Track
    // 10. That is why editor comes second.
    EXPECT_EQ(ids(installed),
              (std::vector<std::string>{"org.example.Flat", "editor", "nameless", "present", "Utilities-terminal",
                                        "track2", "track10"}));
    const auto editor =
        std::find_if(installed.begin(), installed.end(), [](const auto& a) { return a.id == "editor"; });
    ASSERT_NE(editor, installed.end());
    EXPECT_EQ(editor->name, "My Editor");
    EXPECT_EQ(editor->url, tree.path("home/.local/share/applications/editor.desktop"));
    EXPECT_EQ(installed[2].name, "nameless");
    EXPECT_EQ(installed[4].name, "Terminal");
}

// NoDisplay keeps an application out of the installed list but not out of the running one. There
// it counts as not regular and comes after those that are.
TEST_F(Applications, RunningRegularApplicationsComeFirstAndOnce)
{
    tree.program("usr/bin/player");
    tree.program("usr/bin/helper");
    tree.entry("usr/share/applications/player.desktop", "Name=Player\nExec=player %U\n");
    tree.entry("usr/share/applications/helper.desktop", "Name=Helper\nExec=helper\nNoDisplay=true\n");
    tree.process(100, tree.path("usr/bin/player"));
    tree.process(101, tree.path("usr/bin/helper"));

    RunningApplicationsScanner scanner(roots);
    EXPECT_TRUE(scanner.rescan());
    EXPECT_EQ(ids(scanner.applications()), (std::vector<std::string>{"player", "helper"}));
    EXPECT_TRUE(scanner.applications()[0].isRegular);
    EXPECT_FALSE(scanner.applications()[1].isRegular);
    // This overload takes the entries the scanner has already read. The helper is running, yet it
    // stays out because of NoDisplay.
    EXPECT_EQ(ids(installedApplications(scanner)), (std::vector<std::string>{"player"}));
}

// Each process from 10 to 16 can be matched by one kind of evidence in particular, and 17 and 18
// by none. The final comparison covers the whole map, so a wrong extra match fails as well as a
// missing one.
TEST_F(Applications, MatchesProcessesByEveryKindOfEvidence)
{
    tree.program("usr/bin/editor");
    tree.program("opt/chat/chat-bin");
    tree.program("usr/bin/python3");
    tree.program("usr/bin/bash");
    tree.program("usr/share/tool/tool.py");
    tree.entry("usr/share/applications/editor.desktop", "Name=Editor\nExec=editor %F\n");
    tree.entry("usr/share/applications/org.example.Terminal.desktop", "Name=Terminal\nExec=terminal-launcher\n");
    // Exec names /opt/chat/chat while the process runs chat-bin, so the executable doesn't match.
    // StartupWMClass does, once case is ignored.
    tree.entry("usr/share/applications/chat.desktop", "Name=Chat\nExec=/opt/chat/chat\nStartupWMClass=Chat-Bin\n");
    // The interpreter python3 says nothing about the application. The script path after it is what
    // identifies the process.
    tree.entry("usr/share/applications/tool.desktop",
               "Name=Tool\nExec=python3 " + tree.path("usr/share/tool/tool.py") + "\n");
    tree.entry("flatpak/exports/share/applications/org.example.Flat.desktop",
               "Name=Flat\nExec=flatpak run org.example.Flat\nX-Flatpak=org.example.Flat\n");
    tree.entry("usr/share/applications/org.example.Two-Words.desktop", "Name=Two Words\nExec=two\n");
    // The ID notes_notes differs from the snap name in the control group, so X-SnapInstanceName
    // has to connect the two.
    tree.entry("usr/share/applications/notes_notes.desktop",
               "Name=Notes\nExec=env BAMF_DESKTOP_FILE_HINT=x /snap/bin/notes\nX-SnapInstanceName=notes\n");

    // Linux appends " (deleted)" to the executable link once the file is removed or replaced, as
    // an update does. The process must still count as the editor.
    tree.process(10, tree.path("usr/bin/editor") + " (deleted)");
    tree.process(11, "/app/bin/flat",
                 "0::/user.slice/user@1000.service/app.slice/app-flatpak-org.example.Flat-4242.scope\n");
    tree.process(12, "/snap/notes/1/notes",
                 "0::/user.slice/user@1000.service/app.slice/snap.notes.notes-1234abcd.scope\n");
    // The executable is only a shell, so the unit name must decide:
    // app-gnome-org.example.Terminal-777.scope gives org.example.Terminal.
    tree.process(13, tree.path("usr/bin/bash"),
                 "0::/user.slice/user@1000.service/app.slice/app-gnome-org.example.Terminal-777.scope\n");
    // systemd writes a hyphen inside a name as \x2d, so Two\x2dWords has to be decoded before it
    // matches the entry Two-Words. The part from @ on is the instance and is dropped.
    tree.process(14, tree.path("usr/bin/bash"),
                 "0::/user.slice/user@1000.service/app.slice/app-org.example.Two\\x2dWords@abc.service\n");
    tree.process(15, tree.path("opt/chat/chat-bin"));
    // Arguments in a proc command line end with a zero byte. The length 8 keeps the one after
    // "python3", and the last string adds the one after the script path.
    tree.process(16, tree.path("usr/bin/python3"), "0::/user.slice\n",
                 std::string("python3\0", 8) + tree.path("usr/share/tool/tool.py") + std::string(1, '\0'));
    tree.process(17, tree.path("usr/bin/bash")); // a shell belongs to nothing
    tree.process(18, ""); // no executable to read, as for kernel threads

    const auto running = runningApplications(roots);
    std::map<std::string, std::vector<pid_t>> byID;
    for (const auto& application : running)
        byID[application.application.id] = application.processIDs;
    EXPECT_EQ(byID,
              (std::map<std::string, std::vector<pid_t>>{{"editor", {10}},
                                                         {"org.example.Flat", {11}},
                                                         {"notes_notes", {12}},
                                                         {"org.example.Terminal", {13}},
                                                         {"org.example.Two-Words", {14}},
                                                         {"chat", {15}},
                                                         {"tool", {16}}}));
}

// A stream's process belongs to the nearest application up its parents (a launcher
// script's child), to every entry that starts the same program, and is looked up at
// once when the last scan didn't see it.
TEST_F(Applications, AProcessBelongsToItsNearestApplicationAndEveryEntryOfItsProgram)
{
    tree.program("usr/bin/bash");
    tree.program("usr/bin/player");
    tree.program("usr/bin/player-launcher");
    tree.program("usr/lib/player/player-bin");
    tree.entry("usr/share/applications/launched.desktop", "Name=Launched\nExec=player-launcher %U\n");
    tree.entry("usr/share/applications/player.desktop", "Name=Player\nExec=player %U\n");
    // Starts the same program as the entry before it and differs only in an argument. A process of
    // bin/player therefore belongs to both.
    tree.entry("usr/share/applications/player-private.desktop", "Name=Player (Private)\nExec=player --private\n");

    // A shell running the launcher script: the script in its command line ties process 50 to
    // "launched", although its executable is bash.
    tree.process(50, tree.path("usr/bin/bash"), "0::/user.slice\n",
                 std::string("bash\0", 5) + tree.path("usr/bin/player-launcher") + std::string(1, '\0'));
    tree.parent(50, 1);
    // No entry names player-bin, so 51 has no match of its own. The search goes up to its parent
    // 50 and finds "launched" there.
    tree.process(51, tree.path("usr/lib/player/player-bin"));
    tree.parent(51, 50);
    tree.process(60, tree.path("usr/bin/player"));
    tree.parent(60, 1);
    // The counterpart to 50 and 51: the same player-bin under a shell that runs no known script.
    // Only the parent differs, so 71 must come out with no application.
    tree.process(70, tree.path("usr/bin/bash"));
    tree.parent(70, 1);
    tree.process(71, tree.path("usr/lib/player/player-bin"));
    tree.parent(71, 70);

    RunningApplicationsScanner scanner(roots);
    scanner.rescan();
    // The order among entries that share a program isn't part of the check, so both sides are
    // compared sorted. The list is taken by value, which leaves the scanner's own result alone.
    const auto sorted = [](std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(scanner.applicationsOfProcess(51), (std::vector<std::string>{"launched"}));
    EXPECT_EQ(sorted(scanner.applicationsOfProcess(60)), (std::vector<std::string>{"player", "player-private"}));
    EXPECT_TRUE(scanner.applicationsOfProcess(71).empty()) << "a shell is no application";

    tree.process(80, tree.path("usr/bin/player"));
    tree.parent(80, 1);
    EXPECT_EQ(sorted(scanner.applicationsOfProcess(80)), (std::vector<std::string>{"player", "player-private"}))
        << "found before the next scan";
}

TEST_F(Applications, ScannerSeesLaunchesQuitsAndNewEntries)
{
    tree.program("usr/bin/one");
    tree.program("usr/bin/two");
    tree.entry("usr/share/applications/one.desktop", "Name=One\nExec=one\n");
    RunningApplicationsScanner scanner(roots);
    // A new scanner starts out with no running applications, so a first scan that finds none is no
    // change.
    EXPECT_FALSE(scanner.rescan());

    tree.process(200, tree.path("usr/bin/one"));
    tree.process(201, tree.path("usr/bin/one"));
    EXPECT_TRUE(scanner.rescan());
    ASSERT_EQ(scanner.applications().size(), 1u);
    // Two processes of one program make one application that carries both IDs.
    EXPECT_EQ(scanner.applications()[0].processIDs, (std::vector<pid_t>{200, 201}));
    EXPECT_FALSE(scanner.rescan());

    // A process of an application installed after the scan began.
    tree.process(300, tree.path("usr/bin/two"));
    // A process without a matching entry doesn't count as a change.
    EXPECT_FALSE(scanner.rescan());
    tree.entry("usr/share/applications/two.desktop", "Name=Two\nExec=two\n");
    // Process 300 was already seen without a match. The new entry must make the scanner look at it
    // again, although the process itself is the same.
    EXPECT_TRUE(scanner.rescan());
    EXPECT_EQ(ids(scanner.applications()), (std::vector<std::string>{"one", "two"}));

    // Both processes have to end, since either one left running would keep the application in the
    // list.
    tree.endProcess(200);
    tree.endProcess(201);
    EXPECT_TRUE(scanner.rescan());
    EXPECT_EQ(ids(scanner.applications()), (std::vector<std::string>{"two"}));
}

TEST_F(Applications, OtherUsersAndThisProcessDontCount)
{
    tree.program("usr/bin/one");
    tree.entry("usr/share/applications/one.desktop", "Name=One\nExec=one\n");
    tree.process(400, tree.path("usr/bin/one"));

    auto otherUser = roots;
    // The fixture's processes belong to the user running the test, so any other user ID turns them
    // into someone else's.
    otherUser.user = ::getuid() + 1;
    EXPECT_TRUE(runningApplications(otherUser).empty());
    auto excluded = roots;
    excluded.excludedProcess = 400;
    EXPECT_TRUE(runningApplications(excluded).empty());
    // With neither filter the same process is found, which proves that the two empty results came
    // from the filters.
    EXPECT_EQ(runningApplications(roots).size(), 1u);
}

TEST(ControlGroup, NamesTheApplicationOfItsUnit)
{
    // Trailing numbers and instance parts are cut from the unit name. What follows "app-" may
    // begin with a launcher's name, so app-gnome-org.gnome.Nautilus-99 gives two candidates, the
    // shorter one first, while app-kate-12 gives just kate. Flatpak and snap units fill their own
    // field and leave the candidates empty. A session scope or text that isn't a control group
    // gives nothing.
    const struct {
        const char* file;
        const char* flatpak;
        const char* snap;
        std::vector<std::string> units;
    } cases[] = {
        {"0::/user.slice/app.slice/app-flatpak-org.mozilla.firefox-123.scope\n", "org.mozilla.firefox", "", {}},
        {"0::/user.slice/app.slice/snap.firefox.firefox-a1b2.scope\n", "", "firefox", {}},
        {"0::/app.slice/app-gnome-org.gnome.Nautilus-99.scope\n",
         "",
         "",
         {"org.gnome.Nautilus", "gnome-org.gnome.Nautilus"}},
        {"0::/app.slice/app-org.kde.dolphin@0a1b.service\n", "", "", {"org.kde.dolphin"}},
        {"0::/app.slice/app-kate-12.scope\n", "", "", {"kate"}},
        {"0::/app.slice/gnome-launched-gedit.desktop-55.scope\n", "", "", {"gedit"}},
        {"12:name=systemd:/user.slice/app-firefox-1.scope\n1:cpu:/\n", "", "", {"firefox"}},
        {"0::/user.slice/session-2.scope\n", "", "", {}},
        {"garbage", "", "", {}},
        {"", "", "", {}},
    };
    for (const auto& testCase : cases) {
        const auto group = applicationOfControlGroup(testCase.file);
        EXPECT_EQ(group.flatpakID, testCase.flatpak) << testCase.file;
        EXPECT_EQ(group.snapName, testCase.snap) << testCase.file;
        EXPECT_EQ(group.unitApplicationIDs, testCase.units) << testCase.file;
    }
}

} // namespace
} // namespace quillmere
