/*
 * Checks that diagnostics reach an installed sink for the categories it enables, and go nowhere
 * when there is none. The parts given to report arrive at the sink joined into one message.
 * install sets a sink that later calls to enabled and report consult, so it is state the tests
 * share and have to clear.
 */
#include "core/Diagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::diagnostics {
namespace {

class RecordingSink : public Sink {
public:
    explicit RecordingSink(Category on)
        : on_(on)
    {
    }
    bool enabled(Category category) const override
    {
        // Counts the questions, in a const method and hence mutable, so a test can tell whether
        // report consulted the sink at all.
        ++asked;
        return category == on_;
    }
    void report(Category category, std::string_view message) override { reports.emplace_back(category, message); }

    mutable int asked = 0;
    std::vector<std::pair<Category, std::string>> reports;

private:
    Category on_;
};

class DiagnosticsTest : public ::testing::Test {
protected:
    // Runs after a failed test too, so a later test does not report into a sink that lived on an
    // earlier test's stack.
    void TearDown() override { install(nullptr); }
};

TEST_F(DiagnosticsTest, SilentWithoutASink)
{
    for (const auto category : {Category::audio, Category::routing, Category::switching, Category::desktop}) {
        EXPECT_FALSE(enabled(category));
        report(category, "nobody hears this");
        report(category, "nor ", 42, " parts");
    }
}

TEST_F(DiagnosticsTest, ReportsOnlyTheEnabledCategoriesWithTheirPartsJoined)
{
    RecordingSink sink(Category::routing);
    install(&sink);
    EXPECT_TRUE(enabled(Category::routing));
    EXPECT_FALSE(enabled(Category::audio));

    report(Category::audio, "off");
    report(Category::switching, "also ", -1, " off");
    report(Category::routing, "Couldn't unload module ", 17u, ": ", std::string("Connection refused"));
    report(Category::routing, std::string_view("plain"));
    report(Category::routing, "Couldn't save: ", std::runtime_error("disk full"));

    const std::vector<std::pair<Category, std::string>> expected{
        {Category::routing, "Couldn't unload module 17: Connection refused"},
        {Category::routing, "plain"},
        {Category::routing, "Couldn't save: disk full"},
    };
    EXPECT_EQ(sink.reports, expected);

    install(nullptr);
    // A sink that was merely muted would still be asked; once uninstalled, its count must stand
    // still.
    const int askedBefore = sink.asked;
    report(Category::routing, "after ", 1, " uninstall");
    EXPECT_EQ(sink.asked, askedBefore);
    EXPECT_EQ(sink.reports.size(), 3u);
}

} // namespace
} // namespace quillmere::diagnostics
