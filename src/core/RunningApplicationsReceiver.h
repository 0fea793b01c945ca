#pragma once

#include <optional>
#include <set>
#include <string>

namespace quillmere {

// What the running-application monitor reports to; the switcher model implements it.
class RunningApplicationsReceiver {
public:
    virtual ~RunningApplicationsReceiver() = default;

    // The whole set of running application identifiers; an unchanged set is no change.
    virtual void updateRunningApplications(const std::set<std::string>& bundleIDs) = 0;
    // Present: the model must not change the default output, and the text says why.
    virtual void setOutputControlBlockReason(const std::optional<std::string>& reason) = 0;
};

} // namespace quillmere
