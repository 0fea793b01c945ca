/*
 * Orders and searches names by the user's locale through ICU. Comparison uses a collator set up
 * once from LC_COLLATE and cloned per thread, with byte order as the fallback. Searching is
 * separate: it lowercases both sides under LC_CTYPE and looks for a plain substring, so it needs
 * no collator. Both locales are read from the environment on first use and then stay fixed.
 */
#include "core/LocalizedCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace quillmere {

namespace {

// The locale the C library would pick for a category: LC_ALL, then the category's own variable, then LANG.
icu::Locale localeFromEnvironment(const char* categoryVariable)
{
    // The first variable that is set and not empty decides, even if its value is unusable. With
    // LC_ALL=C and LANG=de_DE.UTF-8 the result is the root locale, not German.
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        const std::string name(value);
        if (name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX."))
            break;
        // Turns "de_DE.UTF-8" or "sr_RS@latin" into ICU's form.
        const icu::Locale locale = icu::Locale::createCanonical(name.c_str());
        if (!locale.isBogus())
            return locale;
        break;
    }
    return icu::Locale::getRoot();
}

std::unique_ptr<icu::Collator> makeCollator(const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    // Secondary strength: letter case (and width) make no difference, accents do.
    collator->setStrength(icu::Collator::SECONDARY);
    // Compares digit runs as numbers: 2 sorts before 10, though the character '1' comes before
    // '2'.
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status))
        return nullptr;
    return collator;
}

const icu::Collator* sharedCollator()
{
    static const std::unique_ptr<icu::Collator> collator = [] {
        auto made = makeCollator(localeFromEnvironment("LC_COLLATE"));
        // A locale whose collator can't be made falls back to root rules. If that fails too, the
        // null is kept and later comparisons use byte order.
        return made ? std::move(made) : makeCollator(icu::Locale::getRoot());
    }();
    return collator.get();
}

// Each thread compares with its own copy; the shared one is only cloned.
const icu::Collator* threadCollator()
{
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        const icu::Collator* shared = sharedCollator();
        return std::unique_ptr<icu::Collator>(shared ? shared->clone() : nullptr);
    }();
    return collator.get();
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Letter case follows LC_CTYPE.
const icu::Locale& caseLocale()
{
    static const icu::Locale locale = localeFromEnvironment("LC_CTYPE");
    return locale;
}

icu::UnicodeString lowered(std::string_view text)
{
    // ICU lengths are int32_t, so longer text is cut. A character split by the cut becomes U+FFFD.
    constexpr std::size_t longest = std::numeric_limits<int32_t>::max();
    if (text.size() > longest)
        text = text.substr(0, longest);
    icu::UnicodeString string =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    string.toLower(caseLocale());
    return string;
}

} // namespace

LocalizedContains::LocalizedContains(std::string_view query)
{
    const icu::UnicodeString folded = lowered(query);
    query_.assign(reinterpret_cast<const char16_t*>(folded.getBuffer()), static_cast<std::size_t>(folded.length()));
}

bool LocalizedContains::operator()(std::string_view text) const
{
    // Needed because ICU's indexOf returns -1 for an empty search string, which would otherwise
    // match nothing.
    if (query_.empty())
        return true;
    const icu::UnicodeString folded = lowered(text);
    // Matches code units, so accents count and a precomposed letter doesn't find its decomposed
    // form. A match at the very start gives 0, hence >= 0.
    return folded.indexOf(reinterpret_cast<const UChar*>(query_.data()), static_cast<int32_t>(query_.size()), 0) >= 0;
}

int localizedStandardCompare(std::string_view a, std::string_view b)
{
    // Text too long for ICU's int32_t lengths is compared by bytes rather than cut, as cutting
    // could make different names equal.
    constexpr std::size_t longest = std::numeric_limits<int32_t>::max();
    const icu::Collator* collator = threadCollator();
    if (collator != nullptr && a.size() <= longest && b.size() <= longest) {
        UErrorCode status = U_ZERO_ERROR;
        // Ill-formed UTF-8 compares as U+FFFD.
        const UCollationResult result =
            collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                  icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status))
            return static_cast<int>(result);
    }
    // Without collation data, byte order still gives a stable, total order.
    return sign(a.compare(b));
}

} // namespace quillmere
