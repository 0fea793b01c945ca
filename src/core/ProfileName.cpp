/*
 * Turns a typed profile name into the form that is kept. The text is first trimmed by code point,
 * then cut at a grapheme boundary found by ICU's character break iterator. If ICU can't supply
 * one, the cut counts code points instead.
 */
#include "core/ProfileName.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace quillmere {

namespace {

// Returns a view into the caller's bytes, with no copy. "  Desk \n" gives start 2 and end 6, so
// "Desk". Malformed UTF-8 decodes as a negative character and stops the trimming there.
std::string_view trimmed(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());

    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 character = 0;
        U8_NEXT(bytes, next, length, character);
        if (character < 0 || !u_isUWhiteSpace(character))
            break;
        start = next;
    }
    std::int32_t end = length;
    // Stops at start, so text that is all white space, already consumed by the first loop, gives
    // an empty view.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 character = 0;
        U8_PREV(bytes, start, previous, character);
        if (character < 0 || !u_isUWhiteSpace(character))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// unique_ptr skips its deleter for null, so a failed open closes nothing.
struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

} // namespace

std::string normalizedProfileName(std::string_view name)
{
    const auto text = trimmed(name);
    if (text.empty())
        return {};

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_SUCCESS(status))
        ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        // Without break data, cut by code points so no character is split.
        std::int32_t offset = 0;
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::size_t count = 0; count < maximumProfileNameLength && offset < length; ++count)
            U8_FWD_1(text.data(), offset, length);
        return std::string(text.substr(0, static_cast<std::size_t>(offset)));
    }

    // Offsets are in UTF-8 bytes, so they can cut the text directly. With 70 clusters, end stops
    // after the 64th; with 3, UBRK_DONE leaves it at the text's end.
    std::int32_t end = ubrk_first(breaks.get());
    for (std::size_t count = 0; count < maximumProfileNameLength; ++count) {
        const auto next = ubrk_next(breaks.get());
        if (next == UBRK_DONE)
            break;
        end = next;
    }
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

} // namespace quillmere
