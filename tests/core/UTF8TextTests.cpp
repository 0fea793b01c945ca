/*
 * Runs a table of byte strings through utf8::repaired and utf8::isValid and checks the two
 * functions against each other. Well-formed input must come back unchanged, while damaged input
 * must give exactly the text in its row.
 */
#include "core/UTF8Text.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

struct RepairCase {
    const char* what;
    std::string text;
    std::string repaired;
};

TEST(UTF8Text, ReplacesEveryByteOutsideAWellFormedSequence)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // One replacement character stands for each bad byte, not for each bad sequence. The surrogate
    // ED A0 80 becomes three of them, while in C3 ( x only C3 is replaced and the ASCII after it
    // survives.
    const std::vector<RepairCase> cases = {
        {"plain ASCII", "Speakers", "Speakers"},
        {"two, three and four bytes", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xA7",
         "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xA7"},
        {"a Latin-1 byte", "Caf\xE9 Speaker", "Caf" + replacement + " Speaker"},
        {"a lone continuation byte", "a\x80z", "a" + replacement + "z"},
        {"a sequence cut at the end", "ab\xE2\x80", "ab" + replacement + replacement},
        {"a sequence cut by ASCII", "\xC3(x", replacement + "(x"},
        {"an overlong slash", "\xC0\xAF", replacement + replacement},
        {"a surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"past U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"bytes never in UTF-8", "\xFE\xFF", replacement + replacement},
        {"the replacement character itself", replacement, replacement},
        {"nothing", "", ""},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        const auto result = utf8::repaired(example.text);
        EXPECT_EQ(result, example.repaired);
        EXPECT_TRUE(utf8::isValid(result));
        // Input counts as valid exactly when repairing it changes nothing.
        EXPECT_EQ(utf8::isValid(example.text), example.text == example.repaired);
    }
}

} // namespace
} // namespace quillmere
