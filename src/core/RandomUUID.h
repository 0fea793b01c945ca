#pragma once

#include <string>

namespace quillmere {

// A fresh random (version 4) UUID in upper-case canonical form,
// 36 characters with hyphens, such as "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string randomUUIDString();

} // namespace quillmere
