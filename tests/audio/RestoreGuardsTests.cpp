#include "audio/RestoreGuards.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

using Value = std::optional<std::string>;
const std::string group = "sink-input-by-media-role:music";

} // namespace

// What a guarded group's memory is put back to, for each value the server may write.
TEST(RestoreGuards, PutsBackOnlyWhatThisProgramsMovesMadeTheGroupName)
{
    struct Case {
        const char* what;
        Value before; // what the group named before any route
        Value now; // what it names now
        std::optional<Value> written; // what goes back; absent: nothing
        Value after; // its value before any route from then on
    };
    const Case cases[] = {
        {"the route's sink, over the default", std::nullopt, "headset", Value(std::nullopt), std::nullopt},
        {"the route's sink, over a user's choice", "display", "headset", Value("display"), "display"},
        {"no device, by a return to the default", "display", std::nullopt, Value("display"), "display"},
        {"unchanged", "display", "display", std::nullopt, "display"},
        {"another sink: somebody else's choice", std::nullopt, "spare", std::nullopt, "spare"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreGuards guards;
        guards.guard(group, c.before, "headset");
        EXPECT_EQ(guards.correction(group, c.now), c.written);
        EXPECT_EQ(guards.original(group), c.after);
    }
}

TEST(RestoreGuards, KeepsTheFirstValueAndWhatThisProgramChose)
{
    RestoreGuards guards;
    guards.guard(group, "display", "headset");
    guards.guard(group, "headset", "parking"); // the entry already names the route's sink
    EXPECT_EQ(guards.original(group), "display");
    EXPECT_EQ(guards.correction(group, Value("parking")), std::optional<Value>("display"));

    guards.chosen(group, "speakers"); // system sounds follow the default
    EXPECT_EQ(guards.correction(group, Value("headset")), std::optional<Value>("speakers"));

    // A killed run's groups: its route's sink goes back to what the group named before.
    guards.adopt("sink-input-by-application-id:one", std::nullopt, "headset");
    EXPECT_EQ(guards.correction("sink-input-by-application-id:one", Value("headset")), std::optional<Value>(Value()));
    EXPECT_FALSE(guards.correction("unguarded", Value("headset")));
}

TEST(RestoreGuards, ForgetsAGroupAMomentAfterItsLastStream)
{
    RestoreGuards guards;
    guards.guard(group, std::nullopt, "headset");
    const RestoreGuards::Clock::time_point start{};
    EXPECT_FALSE(guards.forgetUnused({group}, start)) << "in use: nothing to look at later";
    const auto due = guards.forgetUnused({}, start + std::chrono::seconds(1));
    ASSERT_TRUE(due);
    EXPECT_EQ(*due, start + std::chrono::seconds(1) + RestoreGuards::grace);
    EXPECT_TRUE(guards.contains(group)) << "the server writes its memory a moment after the move";
    EXPECT_FALSE(guards.forgetUnused({}, *due));
    EXPECT_FALSE(guards.contains(group));
}
