#pragma once

#include <cstddef>
#include <string>

namespace quillmere {

// Reads from an open descriptor until end of file or `limit` bytes, retrying
// interrupted reads. Leaves the descriptor open.
std::string readAtMost(int descriptor, std::size_t limit);

} // namespace quillmere
