#include "core/SettlingNotice.h"

namespace quillmere {

void SettlingNotice::noteDeviceChange(bool settling, std::optional<AudioDevice> current,
                                      const std::vector<AudioDevice>& devices)
{
    if (!settling || !settling_)
        settling_ = Settling{std::move(current), devices, false};
}

std::optional<std::optional<OutputChangeNotice>> SettlingNotice::follow(const Now& now,
                                                                        const std::optional<OutputChangeNotice>& told)
{
    if (!settling_)
        return std::nullopt;
    std::optional<std::optional<OutputChangeNotice>> publish;
    const auto& start = settling_->current;
    // Nothing to tell while there is no default (a silent output while a display is
    // waited for, the server's own fallback on its way), nor on the way back from a lost server.
    if (now.mayTell && start && now.current) {
        const auto& current = *now.current;
        const bool back =
            current.uid == start->uid || (!current.identity.empty() && current.identity == start->identity);
        if (back) {
            // Withdrawn once the burst is over: until then the default may move on, and one notice serves it.
            if (settling_->told && !now.settling) {
                settling_->told = false;
                publish.emplace(std::nullopt);
            }
        } else if (now.preferred && now.preferred->uid == current.uid) {
            auto notice = describeOutputChange(*start, settling_->devices, current, now.devices, now.shownName);
            if (!settling_->told || told != notice) {
                settling_->told = true;
                publish.emplace(std::move(notice));
            }
        }
    }
    if (!now.settling)
        settling_.reset();
    return publish;
}

} // namespace quillmere
