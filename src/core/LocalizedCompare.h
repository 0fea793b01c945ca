#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The order a file browser uses for names: case-insensitive, following the
// user's locale, runs of digits compared by value ("Track 2" < "Track 10").
// Returns <0, 0 or >0. Thread-safe.
int localizedStandardCompare(std::string_view a, std::string_view b);

inline bool localizedStandardLess(std::string_view a, std::string_view b)
{
    return localizedStandardCompare(a, b) < 0;
}

// Whether a text holds a query, letter case ignored under the user's locale
// (so a Turkish "I" finds "ı"). The query is folded once; each test folds
// only the text. An empty query is found in every text.
class LocalizedContains {
public:
    explicit LocalizedContains(std::string_view query);
    bool operator()(std::string_view text) const;
    bool isEmpty() const { return query_.empty(); }

private:
    std::u16string query_;
};

} // namespace quillmere
