// Telling the user when automatic switching moved the default output. One
// device change sets off several refreshes, and devices that come and go in
// a burst set off more: what is told is the outcome so far, measured from
// where the output was before the first change. It is told as soon as the
// output moves, replaced when it moves on, and withdrawn when the burst ends
// where it began.
#include "core/SwitcherModel.h"

#include <algorithm>

namespace quillmere {

void SwitcherModel::setNotifiesOutputChanges(bool on)
{
    if (notifiesOutputChanges_ == on)
        return;
    notifiesOutputChanges_ = on;
    notifyObservers();
}

void SwitcherModel::noteDeviceChange()
{
    // A change within a settling belongs to it; the first one after it starts a new one.
    if (!isSettling() || !settling_)
        settling_ = Settling{currentDevice(), devices_, false};
}

void SwitcherModel::noteSwitch()
{
    // A switch the user asked for is theirs: the settling it falls in tells nothing more.
    if (!switchesAutomatically_)
        settling_.reset();
}

void SwitcherModel::followOutputChange()
{
    if (!settling_)
        return;
    const auto now = currentDevice();
    const auto& start = settling_->current;
    // Nothing to tell while there is no output (the silent one while a display is
    // waited for, the server's own fallback on its way), nor on the way back from a lost server.
    if (preferences_.automaticSwitching && !outputControlBlockReason_ && start && now) {
        const bool back = now->uid == start->uid || (!now->identity.empty() && now->identity == start->identity);
        if (back) {
            // Withdrawn once the burst is over: until then the output may move on, and one notice serves it.
            if (settling_->told && !isSettling()) {
                settling_->told = false;
                publishOutputChange(std::nullopt);
            }
        } else if (const auto preferred = preferredDevice(); preferred && preferred->uid == now->uid) {
            auto notice = describeOutputChange(*start, settling_->devices, *now, devices_,
                                               [this](const AudioDevice& device) { return shownName(device); });
            if (!settling_->told || toldOutputChange_ != notice) {
                settling_->told = true;
                publishOutputChange(std::move(notice));
            }
        }
    }
    if (!isSettling())
        settling_.reset();
}

void SwitcherModel::publishOutputChange(std::optional<OutputChangeNotice> notice)
{
    toldOutputChange_ = notice;
    // The input moved in the same burst (a headset's both halves): one notice tells both.
    if (const auto& input = inputs_->lastChange(); input && inputs_->isSettling()) {
        if (notice)
            notice->body += " \u00b7 microphone " + input->title;
        else
            notice = input;
    }
    lastOutputChange_ = std::move(notice);
    ++outputChangeCount_;
    notifyObservers();
}

// The name the list shows for the device: the user's own name for it first.
std::string SwitcherModel::shownName(const AudioDevice& device) const
{
    if (const auto custom = preferences_.customNames.find(device.uid); custom != preferences_.customNames.end())
        return custom->second;
    const auto& list = activeDevicePreferences();
    const auto entry =
        std::find_if(list.begin(), list.end(), [&](const DevicePreference& each) { return each.uid == device.uid; });
    return entry != list.end() ? entry->name : device.name;
}

} // namespace quillmere
