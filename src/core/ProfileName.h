#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere {

// The longest profile name, in user-perceived characters.
inline constexpr std::size_t maximumProfileNameLength = 64;

// Trims white space and line breaks at both ends, then keeps the first 64
// user-perceived characters (grapheme clusters, so no emoji or accent is cut
// in half). Empty means the name is refused. Input must be UTF-8.
std::string normalizedProfileName(std::string_view name);

} // namespace quillmere
