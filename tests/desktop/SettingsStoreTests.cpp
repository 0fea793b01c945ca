#include "FixtureTree.h"
#include "SaveKills.h"
#include "core/InMemoryDefaults.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/DevelopmentPreferencesStore.h"
#include "desktop/SettingsDefaults.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <sys/stat.h>

namespace quillmere {
namespace {

TEST(SettingsDefaults, KeepsDataAndBooleansOnDiskAtEveryWrite)
{
    testing::FixtureTree tree;
    const auto path = tree.path("config/org.example/org.example.app.conf");
    const std::string bytes("{\"json\":true}\0\xFF\n[x]=y", 21);
    {
        SettingsDefaults defaults(path);
        defaults.setData("quillmere.preferences.v2", bytes);
        defaults.setBoolean("quillmere.hasLaunched", true);
        defaults.setBoolean("quillmere.other", false);
        defaults.setData("quillmere.gone", "x");
        defaults.remove("quillmere.gone");
        // Another reader sees the writes at once, before this store is gone.
        SettingsDefaults reader(path);
        EXPECT_EQ(reader.data("quillmere.preferences.v2"), bytes);
        EXPECT_EQ(reader.boolean("quillmere.hasLaunched"), true);
        EXPECT_EQ(reader.boolean("quillmere.other"), false);
        EXPECT_EQ(reader.data("quillmere.gone"), std::nullopt);
    }
    SettingsDefaults reopened(path);
    EXPECT_EQ(reopened.data("quillmere.preferences.v2"), bytes);
    EXPECT_EQ(reopened.boolean("quillmere.hasLaunched"), true);
    EXPECT_EQ(reopened.boolean("quillmere.missing"), std::nullopt);
}

// Each write replaces the file (a new inode); writing what it already holds does not.
TEST(SettingsDefaults, WritesTheSameDataOnlyOnce)
{
    testing::FixtureTree tree;
    const auto path = tree.path("settings.conf");
    SettingsDefaults defaults(path);
    const auto inode = [&] {
        struct stat status { };
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    defaults.setData("quillmere.key", "one");
    const auto first = inode();
    defaults.setData("quillmere.key", "one");
    EXPECT_EQ(inode(), first);
    defaults.setData("quillmere.key", "two");
    EXPECT_NE(inode(), first);
    // A file removed behind the store's back is written again.
    std::filesystem::remove(path);
    defaults.setData("quillmere.key", "two");
    EXPECT_EQ(SettingsDefaults(path).data("quillmere.key"), "two");
}

TEST(SettingsDefaults, ValuesOfAnotherTypeCountAsAbsent)
{
    testing::FixtureTree tree;
    const auto path = tree.path("other.conf");
    {
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        settings.setValue("quillmere.text", QString("not data"));
        settings.setValue("quillmere.number", 42);
        settings.setValue("quillmere.yes", QString("quillmere.yes"));
    }
    SettingsDefaults defaults(path);
    EXPECT_EQ(defaults.data("quillmere.text"), std::nullopt);
    EXPECT_EQ(defaults.data("quillmere.number"), std::nullopt);
    EXPECT_EQ(defaults.boolean("quillmere.number"), std::nullopt);
    EXPECT_EQ(defaults.boolean("quillmere.yes"), std::nullopt);
    defaults.setBoolean("quillmere.flag", true);
    EXPECT_EQ(defaults.data("quillmere.flag"), std::nullopt);
}

TEST(SettingsDefaults, AFailedWriteIsReportedAndALaterOneSucceeds)
{
    testing::FixtureTree tree;
    // A file where the settings folder should be stops even root.
    tree.write("blocked", "a file, not a folder");
    const auto path = tree.path("blocked/settings.conf");
    SettingsDefaults defaults(path);
    EXPECT_THROW(defaults.setData("quillmere.key", "value"), SettingsWriteError);
    std::filesystem::remove(tree.path("blocked"));
    std::filesystem::create_directories(tree.path("blocked"));
    EXPECT_NO_THROW(defaults.setData("quillmere.key", "again"));
    EXPECT_EQ(SettingsDefaults(path).data("quillmere.key"), "again");
}

// A program killed in the middle of a save leaves the old document or the new
// one, never a mix or nothing: the settings file is replaced whole. (The soak
// run in bench/ does the same 200 times.)
TEST(SettingsDefaults, AKillDuringASaveLeavesTheOldDocumentOrTheNew)
{
    testing::FixtureTree tree;
    const auto seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto report = testing::killSaves("/proc/self/exe", tree.path(), 6, seed);
    EXPECT_EQ(report.problems, std::vector<std::string>());
    EXPECT_EQ(report.kills, 6);
    EXPECT_EQ(report.readableDocuments, 6);
    EXPECT_GT(report.saves, 0) << "no kill came after a save";
    EXPECT_EQ(report.strayFiles, std::vector<std::string>());
}

// What a killed save leaves beside the file goes when the store opens it. A
// lock naming this very process (its id reused after a restart) would make
// QSettings wait half a minute before every save.
TEST(SettingsDefaults, OpeningClearsWhatAKilledSaveLeftBehind)
{
    testing::FixtureTree tree;
    const auto path = tree.path("config/settings.conf");
    tree.write("config/settings.conf", "[General]\nquillmere.other=true\n");
    tree.write("config/settings.conf.lock",
               std::to_string(QCoreApplication::applicationPid()) + "\n"
                   + QCoreApplication::applicationName().toStdString() + "\n"
                   + QSysInfo::machineHostName().toStdString() + "\n");
    tree.write("config/settings.conf.lock.rmlock", "");
    tree.write("config/settings.conf.Ab12Cd", "[General]\nhalf");
    const std::vector<std::string> kept = {"settings.conf.bak", "settings.conf.Ab12C", "other.conf.Ab12Cd",
                                           "settings.conf.backup"};
    for (const auto& name : kept)
        tree.write("config/" + name, "mine");
    // The user's copy of the same form, made long before the killed save.
    std::filesystem::last_write_time(tree.path("config/settings.conf.backup"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

    SettingsDefaults defaults(path);
    defaults.setBoolean("quillmere.hasLaunched", true);

    std::vector<std::string> left;
    for (const auto& file : std::filesystem::directory_iterator(tree.path("config")))
        left.push_back(file.path().filename().string());
    std::sort(left.begin(), left.end());
    auto expected = kept;
    expected.push_back("settings.conf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(SettingsDefaults(path).boolean("quillmere.other"), true);
    EXPECT_EQ(SettingsDefaults(path).boolean("quillmere.hasLaunched"), true);
}

// Without a lock left behind no save was killed: every file of the copies' form is the user's.
TEST(SettingsDefaults, OpeningAfterCleanSavesRemovesNoFileOfTheUsers)
{
    testing::FixtureTree tree;
    const auto path = tree.path("config/settings.conf");
    tree.write("config/settings.conf", "[General]\nquillmere.other=true\n");
    const std::vector<std::string> mine = {"settings.conf.backup", "settings.conf.Ab12Cd"};
    for (const auto& name : mine)
        tree.write("config/" + name, "mine");

    SettingsDefaults(path).setBoolean("quillmere.hasLaunched", true);
    SettingsDefaults(path).setBoolean("quillmere.hasLaunched", false);
    for (const auto& name : mine)
        EXPECT_TRUE(std::filesystem::exists(tree.path("config/" + name))) << name;
}

SwitchPreferences somePreferences(const std::string& uid)
{
    SwitchPreferences preferences = UserDefaultsPreferencesStore::firstLaunchPreferences();
    preferences.devices.emplace_back(uid, "Speakers", DeviceTransport::usb, true);
    preferences.followSystemSounds = true;
    return preferences;
}

TEST(DevelopmentPreferencesStore, CopiesTheReleaseBuildsPreferencesOnce)
{
    InMemoryDefaults release;
    UserDefaultsPreferencesStore(release).save(somePreferences("release-speakers"));
    InMemoryDefaults own;
    int opened = 0;
    DevelopmentPreferencesStore store(own, [&] {
        ++opened;
        auto copy = std::make_unique<InMemoryDefaults>(release);
        return std::unique_ptr<Defaults>(std::move(copy));
    });

    EXPECT_EQ(store.load(), somePreferences("release-speakers"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(UserDefaultsPreferencesStore(own).load(), somePreferences("release-speakers"));

    // From now on only its own preferences count.
    store.save(somePreferences("dev-speakers"));
    EXPECT_EQ(store.load(), somePreferences("dev-speakers"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(UserDefaultsPreferencesStore(release).load(), somePreferences("release-speakers"));
}

TEST(DevelopmentPreferencesStore, StartsFreshWithoutAReleaseBuildAndPassesFailuresOn)
{
    InMemoryDefaults own;
    DevelopmentPreferencesStore fresh(own, [] { return std::unique_ptr<Defaults>(); });
    EXPECT_EQ(fresh.load(), UserDefaultsPreferencesStore::firstLaunchPreferences());
    EXPECT_TRUE(own.data(UserDefaultsPreferencesStore::key));

    InMemoryDefaults unreadable;
    unreadable.setData(UserDefaultsPreferencesStore::key, "not json");
    InMemoryDefaults empty;
    DevelopmentPreferencesStore failing(empty,
                                        [&] { return std::unique_ptr<Defaults>(new InMemoryDefaults(unreadable)); });
    EXPECT_ANY_THROW(failing.load());
    EXPECT_FALSE(empty.data(UserDefaultsPreferencesStore::key));
}

// Its own document cut short is still its own: reported and backed up, never
// replaced by a copy of the release build's.
TEST(DevelopmentPreferencesStore, ADamagedDocumentOfItsOwnIsUnreadableNotMissing)
{
    testing::FixtureTree tree;
    const auto path = tree.path("dev.conf");
    tree.write("dev.conf", "[General]\nquillmere.preferences.v2=\"@ByteArray({\\\"devices\\\":[");
    SettingsDefaults own(path);
    int opened = 0;
    DevelopmentPreferencesStore store(own, [&] {
        ++opened;
        return std::unique_ptr<Defaults>(new InMemoryDefaults());
    });

    EXPECT_THROW(store.load(), UnreadableValueError);
    EXPECT_EQ(opened, 0);
    store.save(somePreferences("dev-speakers"));
    EXPECT_EQ(SettingsDefaults(path).data(UserDefaultsPreferencesStore::unreadableBackupKey), R"({"devices":[)");
}

} // namespace
} // namespace quillmere
