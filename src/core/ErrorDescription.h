#pragma once

#include <exception>
#include <string>

namespace quillmere {

// The user-facing text of a failure: a hardware error's description, otherwise what().
std::string errorDescription(const std::exception& error);

} // namespace quillmere
