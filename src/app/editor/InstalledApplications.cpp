#include "InstalledApplications.h"

#include "desktop/ApplicationRoots.h"
#include "desktop/RunningApplications.h"

namespace quillmere {

std::vector<ProfileApplication> desktopInstalledApplications()
{
    return installedApplications(ApplicationRoots::fromEnvironment());
}

} // namespace quillmere
