/*
 * Builds application lists from the folders the environment names, which are looked up again on
 * each call.
 */
#include "InstalledApplications.h"

#include "core/BuildInfo.h"
#include "core/LocalizedCompare.h"
#include "desktop/ApplicationRoots.h"
#include "desktop/DesktopEntryCatalog.h"
#include "desktop/RunningApplications.h"

#include <algorithm>

namespace quillmere {

std::vector<ProfileApplication> desktopInstalledApplications()
{
    return installedApplications(ApplicationRoots::fromEnvironment());
}

std::vector<ProfileApplication> desktopCatalogApplications()
{
    const auto catalog = DesktopEntryCatalog::load(ApplicationRoots::fromEnvironment());
    // The closing dot limits the match to whole name parts: org.example. matches org.example.tool
    // but not org.example2.tool.
    const auto ownPrefix = buildInfo::organisationPrefix() + ".";
    std::vector<ProfileApplication> applications;
    for (const auto& entry : catalog.entries()) {
        if (entry.isShownInMenus && !entry.id.starts_with(ownPrefix))
            applications.push_back({entry.id, entry.name, entry.path});
    }
    // A stable sort keeps applications with equal names in catalogue order.
    std::stable_sort(
        applications.begin(), applications.end(),
        [](const ProfileApplication& a, const ProfileApplication& b) { return localizedStandardLess(a.name, b.name); });
    return applications;
}

} // namespace quillmere
