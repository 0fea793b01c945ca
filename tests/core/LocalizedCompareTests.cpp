/*
 * Checks a name comparison that reads digit runs as numbers and ignores letter case, and a text
 * search that ignores case too. The comparison is judged by its sign, drives a sort through
 * localizedStandardLess, and must cope with ill-formed text and concurrent callers. The search is
 * built from the query first and then called with the text.
 */
#include "core/LocalizedCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace quillmere;

TEST(LocalizedStandardCompare, OrdersNamesTheWayAFileBrowserDoes)
{
    // Digits compare by value: 2 comes before 10 although the character 2 sorts after 1, and 007
    // equals 7. Letter case makes no difference, but accents do, with the plain spelling first.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Track 2", "Track 10", -1},
        {"Track 10", "Track 9", 1},
        {"Track 007", "Track 7", 0},
        {"desk", "Desk", 0},
        {"DESK SPEAKERS", "desk speakers", 0},
        {"apple", "Banana", -1},
        {"Banana", "apple", 1},
        {"Desk", "Mac Speakers", -1},
        {"Mac Speakers", "Zeta", -1},
        {"resume", "résumé", -1},
        {"", "a", -1},
        {"same", "same", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = localizedStandardCompare(c.a, c.b);
        // Reduces the result to its sign, since only the direction is compared: 5 gives 1 - 0 = 1
        // and -5 gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.expected);
    }
}

TEST(LocalizedStandardCompare, SortsAndSurvivesIllFormedText)
{
    std::vector<std::string> names = {"speaker 10", "Speaker 9", "HDMI 2", "hdmi 1", "\xff\xfe broken", "AirPods"};
    std::stable_sort(names.begin(), names.end(), localizedStandardLess);
    const auto position = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(position("AirPods"), position("hdmi 1"));
    EXPECT_LT(position("hdmi 1"), position("HDMI 2"));
    EXPECT_LT(position("HDMI 2"), position("Speaker 9"));
    EXPECT_LT(position("Speaker 9"), position("speaker 10"));
    EXPECT_EQ(localizedStandardCompare("\xff", "\xfe"), 0) << "ill-formed bytes compare as replacement characters";
}

TEST(LocalizedStandardCompare, GivesTheSameAnswersOnManyThreads)
{
    std::vector<std::thread> threads;
    // Each thread has its own slot in a vector that does not grow, so no lock is needed, and the
    // slots are read only after the joins.
    std::vector<int> failures(4, 0);
    for (std::size_t index = 0; index < failures.size(); ++index) {
        threads.emplace_back([&failures, index] {
            for (int round = 0; round < 2000; ++round) {
                if (localizedStandardCompare("Track 2", "track 10") >= 0 || localizedStandardCompare("b", "A") <= 0)
                    ++failures[index];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(LocalizedContains, FindsTextIgnoringLetterCase)
{
    // An empty query matches even empty text, and a blank in the query counts: " player" is not
    // found in "Player".
    const struct {
        const char* text;
        const char* query;
        bool expected;
    } cases[] = {
        {"org.gnome.Nautilus", "NAUTILUS", true},
        {"Firefox Web Browser", "web b", true},
        {"École de musique", "ÉCOLE", true},
        {"STRASSE", "strasse", true},
        {"Player", "", true},
        {"", "", true},
        {"", "a", false},
        {"Player", "Players", false},
        {"Player", " player", false},
        {"resume", "résumé", false},
        {"\xFF\xFEPlayer", "player", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        EXPECT_EQ(LocalizedContains(c.query)(c.text), c.expected);
    }
    EXPECT_TRUE(LocalizedContains("").isEmpty());
    EXPECT_FALSE(LocalizedContains(" ").isEmpty());
}
