/*
 * Checks how a profile name is trimmed and shortened, and the form and freshness of random UUID
 * strings. Length is counted in user-perceived characters, so the cases mix one-byte letters with
 * characters of three and eight bytes. White space goes before the cut is made, while blanks
 * inside the name stay.
 */
#include "core/ProfileName.h"
#include "core/RandomUUID.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillmere {
namespace {

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int index = 0; index < times; ++index)
        text += piece;
    return text;
}

TEST(ProfileName, TrimsAtBothEndsAndCutsToSixtyFourUserPerceivedCharacters)
{
    const std::string eAcute = "e\xCC\x81"; // e + combining acute: one character, three bytes
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"; // a flag: two code points, one character
    // Cutting before trimming would leave 54 letters of the last case, and a cut by code points
    // would leave 32 flags instead of 64. The no-break space is a literal of its own because the D
    // and e of "Desk" are hex digits and would join its escape.
    const struct {
        const char* name;
        std::string given;
        std::string expected;
    } cases[] = {
        {"plain", "Studio", "Studio"},
        {"blanks, tabs and line breaks around", " \t Late  night \r\n", "Late  night"},
        {"no-break space and line separator",
         "\xC2\xA0"
         "Desk"
         "\xE2\x80\xA8",
         "Desk"},
        {"only white space", " \n\t\xE2\x80\x83", ""},
        {"exactly sixty-four", std::string(64, 'a'), std::string(64, 'a')},
        {"seventy", std::string(70, 'a'), std::string(64, 'a')},
        {"combining marks stay with their letter", repeated(eAcute, 70), repeated(eAcute, 64)},
        {"flags are not split", repeated(flag, 65), repeated(flag, 64)},
        {"trimmed before cutting", std::string(10, ' ') + std::string(64, 'b'), std::string(64, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizedProfileName(c.given), c.expected);
    }
}

TEST(RandomUUID, IsUpperCaseVersionFourAndFresh)
{
    std::set<std::string> seen;
    for (int index = 0; index < 100; ++index) {
        const auto id = randomUUIDString();
        ASSERT_EQ(id.size(), 36u);
        // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version; index 19 opens the
        // fourth and holds the variant.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace quillmere
