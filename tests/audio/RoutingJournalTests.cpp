// The journal of routed streams trusts only a private folder of this user's own.
#include "audio/RoutingJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <stdlib.h>
#include <sys/stat.h>

using namespace quillmere;

namespace {

class RoutingJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the six X characters in place, so the path has to be a writable string,
        // and root takes it only after the call.
        std::string folder = (std::filesystem::temp_directory_path() / "quillmere-journal-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        root = folder;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
    const std::vector<JournalStream> streams{{7, 1234, "42", "headset", std::nullopt, "", std::nullopt}};
};

} // namespace

TEST_F(RoutingJournalTest, APrivateFolderKeepsTheStreamsForTheNextRun)
{
    // Nothing creates this folder beforehand, so write has to make it, and the mode check below
    // sees the permissions it chose.
    const auto folder = root / "state";
    RoutingJournal writer(RoutingJournal::fileFor(folder, "unix:/server"));
    ASSERT_TRUE(writer.write(99, streams));
    struct stat status { };
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The writer's run ends: its file names an owner that no longer runs.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto owner = text.find("owner\t");
        // Only the text up to the line break is replaced, so the other lines stay as written.
        // 999999999 is above the highest process ID Linux gives out (4194304), so no running
        // process can match it.
        text.replace(owner, text.find('\n', owner) - owner, "owner\t999999999\t1");
        std::ofstream(entry.path(), std::ios::trunc) << text;
    }
    RoutingJournal reader(RoutingJournal::fileFor(folder, "unix:/server"));
    EXPECT_EQ(reader.read(99), streams);
    EXPECT_TRUE(reader.read(98).empty()) << "another server run";
}

TEST_F(RoutingJournalTest, AFolderOthersCanWriteOrALinkIsNeitherReadNorWritten)
{
    const auto open = root / "open";
    std::filesystem::create_directory(open);
    // Set in a second step because the umask would strip write permission for group and others
    // from a newly created folder.
    std::filesystem::permissions(open,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_all
                                     | std::filesystem::perms::others_all);
    const auto real = root / "real";
    // The journal is first written through the real path, so an empty read through the link comes
    // from refusing the link and not from a missing journal.
    ASSERT_TRUE(RoutingJournal(RoutingJournal::fileFor(real, "unix:/server")).write(99, streams));
    const auto link = root / "link";
    std::filesystem::create_directory_symlink(real, link);

    for (const auto& folder : {open, link}) {
        SCOPED_TRACE(folder.filename().string());
        RoutingJournal journal(RoutingJournal::fileFor(folder, "unix:/server"));
        EXPECT_TRUE(journal.read(99).empty());
        EXPECT_FALSE(journal.write(99, streams));
    }
    // A refused write must not leave even a partial file behind.
    EXPECT_TRUE(std::filesystem::is_empty(open));
}
