// Settings files the program did not leave as they are: cut short, grown past
// what the program writes, holding keys of others, or not a regular file.
#include "FixtureTree.h"
#include "core/ApplicationOutputStore.h"
#include "core/DevicesJSON.h"
#include "core/PreviewHardware.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/SettingsDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace quillmere {
namespace {

const std::string preferencesKey = UserDefaultsPreferencesStore::key;
const std::string backupKey = UserDefaultsPreferencesStore::unreadableBackupKey;
const std::string unreadableMessage =
    "Saved preferences couldn't be read. Arrange your devices, then turn on automatic switching.";

// Binary mode keeps the exact bytes, so that offsets found in the result can serve as file
// lengths. A file that can't be opened gives an empty string.
std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Builds on the first-launch preferences, so the result differs from them only by the devices
// added, in the order given. For example, "speakers" becomes a USB device with that uid and the
// name "Device speakers".
SwitchPreferences ranked(std::initializer_list<const char*> uids)
{
    auto preferences = UserDefaultsPreferencesStore::firstLaunchPreferences();
    for (const char* uid : uids)
        preferences.devices.emplace_back(uid, std::string("Device ") + uid, DeviceTransport::usb, true);
    return preferences;
}

const std::vector<ApplicationOutput> someOutputs = {
    ApplicationOutput("org.example.Player", "Player", "headset", "USB Headset")};

// What the program writes: application outputs, the first-launch mark and three ranked devices.
std::string writtenFile(const testing::FixtureTree& tree)
{
    const auto path = tree.path("written.conf");
    // The file is read back while this object still exists, so the helper relies on the writes
    // having reached the disk by the time the calls return. The cut tests also need the outputs
    // and the first-launch mark to stand before the preferences' line in the file.
    SettingsDefaults defaults(path);
    ApplicationOutputStore(defaults, applicationOutputsKey(false)).save(someOutputs);
    defaults.setBoolean("quillmere.hasLaunched", true);
    UserDefaultsPreferencesStore(defaults).save(ranked({"headset", "speakers", "display"}));
    return contents(path);
}

// A file cut short anywhere on the preferences' line (a crash or a full disk) is
// unreadable, never taken for no preferences; what comes before the cut still reads.
TEST(DamagedSettingsFile, ACutInThePreferencesEntryMakesThemUnreadableAndTheFirstSaveKeepsTheRemains)
{
    testing::FixtureTree tree;
    const auto whole = writtenFile(tree);
    // Searching for the key together with its equals sign finds the start of the entry. The other
    // offsets are searched for from here on, so that an earlier entry can't match.
    const auto line = whole.find(preferencesKey + "=");
    ASSERT_NE(line, std::string::npos) << whole;
    const auto json = whole.find("{", line);
    const auto middle = whole.find("speakers", json);
    const auto lineEnd = whole.find('\n', line);
    ASSERT_LT(json, middle);
    const std::string documentStart = R"({"devices":[{"uid":"headset")";

    // The length is the number of bytes that survive. json - 4 drops the last four characters of
    // the data marker, json keeps the marker but nothing of the document, middle ends just before
    // "speakers", and lineEnd - 2 loses only the line's last two characters.
    const struct {
        const char* where;
        std::size_t length;
        // False where the cut leaves no byte of the document: there is nothing to keep then, and
        // the test expects no backup entry at all.
        bool keepsRemains; // of the document, in the backup
    } cuts[] = {
        {"inside the key", line + 12, false},
        {"after the equals sign", line + preferencesKey.size() + 1, false},
        {"inside QSettings's data marker", json - 4, false},
        {"right after the data marker", json, false},
        {"inside the document", middle, true},
        {"before the closing parenthesis", lineEnd - 2, true},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.where);
        // The length in the name gives the cuts separate files, so a backup saved for one can't be
        // found in the next.
        const auto path = tree.path(std::string("cut-") + std::to_string(cut.length) + ".conf");
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before SettingsDefaults looks at it.
        std::ofstream(path, std::ios::binary) << whole.substr(0, cut.length);

        SettingsDefaults defaults(path);
        UserDefaultsPreferencesStore store(defaults);
        EXPECT_ANY_THROW(store.load());
        const auto outputs = ApplicationOutputStore(defaults, applicationOutputsKey(false)).load();
        EXPECT_EQ(outputs.outputs, someOutputs) << "entries before the cut are whole";
        EXPECT_EQ(outputs.error, std::nullopt);
        EXPECT_EQ(defaults.boolean("quillmere.hasLaunched"), true);

        store.save(ranked({"speakers"}));
        // A second object on the same path shows what is in the file, independent of anything the
        // first one holds in memory.
        SettingsDefaults reopened(path);
        EXPECT_EQ(UserDefaultsPreferencesStore(reopened).load(), ranked({"speakers"}));
        // Only the beginning is compared, because the two cuts that keep remains end at different
        // places. value_or turns a missing backup into a failed check instead of an access to an
        // empty optional.
        if (cut.keepsRemains)
            EXPECT_TRUE(reopened.data(backupKey).value_or("").starts_with(documentStart));
        else
            EXPECT_EQ(reopened.data(backupKey), std::nullopt);
        EXPECT_EQ(ApplicationOutputStore(reopened, applicationOutputsKey(false)).load().outputs, someOutputs);
    }
}

// The whole entry is there when only the file's last line feed is missing.
TEST(DamagedSettingsFile, AFileMissingOnlyItsLastLineFeedReadsWhole)
{
    testing::FixtureTree tree;
    const auto whole = writtenFile(tree);
    // Makes sure that the byte removed below is a line feed and not part of the entry.
    ASSERT_EQ(whole.back(), '\n');
    const auto path = tree.path("no-line-feed.conf");
    std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() - 1);

    SettingsDefaults defaults(path);
    EXPECT_EQ(UserDefaultsPreferencesStore(defaults).load(), ranked({"headset", "speakers", "display"}));
}

// The engine over a cut file: the message, switching off, and the remains kept by the first save.
TEST(DamagedSettingsFile, TheModelReportsACutFileAndSwitchesNothing)
{
    testing::FixtureTree tree;
    const auto whole = writtenFile(tree);
    const auto path = tree.path("settings.conf");
    // The inner find moves the search to the preferences' key, so the cut falls inside the
    // document, after the headset and before the speakers.
    std::ofstream(path, std::ios::binary) << whole.substr(0, whole.find("speakers", whole.find(preferencesKey)));

    SettingsDefaults defaults(path);
    auto hardware = std::make_shared<PreviewHardware>();
    auto model = SwitcherModel::create(hardware, std::make_unique<UserDefaultsPreferencesStore>(defaults),
                                       std::make_shared<ManualMainQueue>());
    // The message is there before start(), so creating the model has already tried to load the
    // preferences.
    EXPECT_EQ(model->errorMessage(), unreadableMessage);
    EXPECT_FALSE(model->automaticSwitching());
    EXPECT_TRUE(model->preferences().devices.empty());

    model->start();
    EXPECT_EQ(model->errorMessage(), unreadableMessage);
    EXPECT_EQ(hardware->currentID(), PreviewHardware::headphones().id) << "nothing was switched";
    // Read through a new SettingsDefaults, so this is the state in the file. It decodes again,
    // with switching stored as off, while the cut document has moved to the backup key.
    const auto saved = decodeSwitchPreferences(*SettingsDefaults(path).data(preferencesKey));
    EXPECT_FALSE(saved.automaticSwitching);
    EXPECT_TRUE(SettingsDefaults(path).data(backupKey)->starts_with(R"({"devices":[{"uid":"headset")"));
    model->stop();
}

// Nothing the program writes grows past 1 MB: a larger file is refused unread
// and kept whole beside the new one by the first save, beside any earlier copy.
TEST(DamagedSettingsFile, AFileOverOneMegabyteIsUnreadableAndKeptAsItsBackup)
{
    testing::FixtureTree tree;
    const auto path = tree.path("settings.conf");
    {
        SettingsDefaults defaults(path);
        UserDefaultsPreferencesStore(defaults).save(ranked({"headset"}));
        defaults.setBoolean("quillmere.hasLaunched", true);
    }
    std::ofstream(path, std::ios::app) << "[Junk]\nfiller=" << std::string(2 * 1024 * 1024, 'x') << "\n";
    const auto large = contents(path);

    SettingsDefaults defaults(path);
    UserDefaultsPreferencesStore store(defaults);
    EXPECT_THROW(store.load(), UnreadableValueError);
    EXPECT_EQ(defaults.boolean("quillmere.hasLaunched"), std::nullopt);
    EXPECT_EQ(ApplicationOutputStore(defaults, applicationOutputsKey(false)).load().error,
              unreadableApplicationOutputsMessage);
    EXPECT_EQ(contents(path), large) << "loading changes nothing";

    store.save(ranked({"speakers"}));
    EXPECT_EQ(contents(SettingsDefaults::unreadableCopyPath(path)), large);
    EXPECT_LT(std::filesystem::file_size(path), 1024u);
    SettingsDefaults reopened(path);
    EXPECT_EQ(UserDefaultsPreferencesStore(reopened).load(), ranked({"speakers"}));

    // Past the limit once more: the new copy goes beside the first, never over it.
    std::ofstream(path, std::ios::app) << "[Junk]\nfiller=" << std::string(2 * 1024 * 1024, 'y') << "\n";
    const auto second = contents(path);
    SettingsDefaults again(path);
    UserDefaultsPreferencesStore(again).save(ranked({"display"}));
    EXPECT_EQ(contents(SettingsDefaults::unreadableCopyPath(path)), large);
    EXPECT_EQ(contents(SettingsDefaults::unreadableCopyPath(path, 2)), second);
    EXPECT_EQ(UserDefaultsPreferencesStore(again).load(), ranked({"display"}));
}

// Keys of others are not read, and the next write leaves them out of the file.
TEST(DamagedSettingsFile, OnlyTheProgramsOwnKeysAreReadAndWritten)
{
    testing::FixtureTree tree;
    const auto path = tree.path("settings.conf");
    tree.write("settings.conf",
               "[General]\nquillmere.hasLaunched=true\nforeign.key=\"@ByteArray(theirs)\"\n"
               "[Other]\nsetting=1\n");

    SettingsDefaults defaults(path);
    EXPECT_EQ(defaults.data("foreign.key"), std::nullopt);
    EXPECT_EQ(defaults.boolean("quillmere.hasLaunched"), true);
    // A foreign key is refused as a wrong argument, a different exception from the
    // SettingsWriteError of a failed write.
    EXPECT_THROW(defaults.setData("foreign.key", "mine"), std::invalid_argument);

    // The value need not be JSON: SettingsDefaults stores bytes, and decoding them is left to the
    // preferences store.
    defaults.setData(preferencesKey, "document");
    const auto written = contents(path);
    EXPECT_EQ(written.find("foreign"), std::string::npos) << written;
    EXPECT_EQ(written.find("Other"), std::string::npos) << written;
    SettingsDefaults reopened(path);
    EXPECT_EQ(reopened.boolean("quillmere.hasLaunched"), true);
    EXPECT_EQ(reopened.data(preferencesKey), "document");
}

// A save never replaces what a symbolic link points to, nor anything else that
// is not a regular file: the write fails and the path is left as it is. A pipe
// stands in for a device; it is never opened.
TEST(DamagedSettingsFile, ASettingsPathThatIsNotARegularFileIsASaveErrorAndLeftAsItIs)
{
    testing::FixtureTree tree;
    tree.write("target.conf", "[General]\nquillmere.hasLaunched=true\n");
    // Opening a pipe for reading normally blocks until a writer comes, so code that opened this
    // one would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
    std::filesystem::create_directories(tree.path("folder.conf"));
    std::filesystem::create_symlink(tree.path("target.conf"), tree.path("to-file.conf"));
    std::filesystem::create_symlink(tree.path("pipe"), tree.path("to-pipe.conf"));

    const struct {
        const char* path;
        // Compared with symlink_status, which doesn't follow links, so a link replaced by a
        // regular file would be noticed.
        std::filesystem::file_type type;
        // True only for the link that leads to a regular file. The link to the pipe is judged by
        // its target and refused like the pipe itself.
        bool readable;
    } cases[] = {
        {"to-file.conf", std::filesystem::file_type::symlink, true},
        {"to-pipe.conf", std::filesystem::file_type::symlink, false},
        {"pipe", std::filesystem::file_type::fifo, false},
        {"folder.conf", std::filesystem::file_type::directory, false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.path);
        const auto path = tree.path(example.path);
        SettingsDefaults defaults(path);
        if (example.readable)
            EXPECT_EQ(defaults.boolean("quillmere.hasLaunched"), true) << "reading through a link is harmless";
        else
            EXPECT_THROW(defaults.data(preferencesKey), UnreadableValueError);

        // The model starts on the same settings, so the failed save must reach the user as its
        // message. For the unreadable paths this message stands in place of the one about
        // preferences that couldn't be read.
        auto model = SwitcherModel::create(std::make_shared<PreviewHardware>(),
                                           std::make_unique<UserDefaultsPreferencesStore>(defaults),
                                           std::make_shared<ManualMainQueue>());
        model->start();
        ASSERT_TRUE(model->errorMessage().has_value());
        EXPECT_TRUE(model->errorMessage()->starts_with("Couldn't save your preferences: The settings file " + path))
            << *model->errorMessage();
        // Setting and removing both have to write the file, so both must report the failure.
        EXPECT_THROW(defaults.setBoolean("quillmere.hasLaunched", false), SettingsWriteError);
        EXPECT_THROW(defaults.remove("quillmere.hasLaunched"), SettingsWriteError);
        model->stop();

        EXPECT_EQ(std::filesystem::symlink_status(path).type(), example.type);
        // Unlike the file that is too large, these paths get no copy beside them.
        EXPECT_FALSE(std::filesystem::exists(SettingsDefaults::unreadableCopyPath(path)));
    }
    // The target is checked by its bytes, since a write through the link would leave the link
    // itself unchanged.
    EXPECT_EQ(contents(tree.path("target.conf")), "[General]\nquillmere.hasLaunched=true\n");
    EXPECT_EQ(std::filesystem::status(tree.path("pipe")).type(), std::filesystem::file_type::fifo);
}

} // namespace
} // namespace quillmere
