#pragma once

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

} // namespace quillmere
