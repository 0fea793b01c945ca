// Telling the user when automatic switching moved the default output
// (SettlingNotice), together with the input when it moved in the same burst.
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
    settlingNotice_.noteDeviceChange(isSettling(), currentDevice(), devices_);
}

void SwitcherModel::noteSwitch()
{
    if (!switchesAutomatically_)
        settlingNotice_.forget();
}

void SwitcherModel::followOutputChange()
{
    if (!settlingNotice_.isFollowing())
        return;
    const SettlingNotice::Now now{preferences_.automaticSwitching && !outputControlBlockReason_,
                                  isSettling(),
                                  currentDevice(),
                                  preferredDevice(),
                                  devices_,
                                  [this](const AudioDevice& device) { return shownName(device); }};
    if (auto change = settlingNotice_.follow(now, toldOutputChange_))
        publishOutputChange(std::move(*change));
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
    inputNoticeStandsAlone_ = !toldOutputChange_ && notice;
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
