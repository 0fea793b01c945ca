#pragma once

#include <string>
#include <string_view>

// Text from outside the program (sound-server names, files) need not be
// UTF-8, but every document the program writes must be.
namespace quillmere::utf8 {

// Whether text is well-formed UTF-8: no overlong forms, surrogates or values past Unicode.
bool isValid(std::string_view text);

// text with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string repaired(std::string_view text);

} // namespace quillmere::utf8
