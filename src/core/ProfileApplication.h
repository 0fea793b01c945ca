#pragma once

#include <string>

namespace quillmere {

// An application the user can pick: its desktop-entry identifier (without
// ".desktop"), display name, and the location of its desktop entry.
struct ProfileApplication {
    std::string id;
    std::string name;
    std::string url;

    bool operator==(const ProfileApplication&) const = default;
};

} // namespace quillmere
