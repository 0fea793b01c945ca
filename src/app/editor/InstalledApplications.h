#pragma once

#include "core/ProfileApplication.h"

#include <vector>

namespace quillmere {

// The desktop's applications the user can pick: running ones first, then the
// entries of every applications folder; this program's own builds left out.
// Reads the disk on every call.
std::vector<ProfileApplication> desktopInstalledApplications();

} // namespace quillmere
