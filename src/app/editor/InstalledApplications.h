#pragma once

#include "core/ProfileApplication.h"

#include <vector>

namespace quillmere {

// The desktop's applications the user can pick: running ones first, then the
// entries of every applications folder; this program's own builds left out.
// Reads the disk on every call.
std::vector<ProfileApplication> desktopInstalledApplications();

// The same without the running ones, for lists that already hold those: the
// entries of every applications folder, the earlier folder winning, sorted by
// name. Reads the folders, not the process table.
std::vector<ProfileApplication> desktopCatalogApplications();

} // namespace quillmere
