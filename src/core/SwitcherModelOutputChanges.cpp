// Telling the user when automatic switching moved the default output. One
// device change sets off several refreshes, and devices that come and go in
// a burst set off more: what is told is the settled outcome, measured from
// where the output was before the first change.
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
    if (!isSettling() || !settlingStart_)
        settlingStart_ = SettlingStart{currentDevice(), devices_};
}

void SwitcherModel::noteSwitch()
{
    // A switch the user asked for is theirs: the settling it falls in tells nothing.
    if (!switchesAutomatically_)
        settlingStart_.reset();
}

void SwitcherModel::finishSettlingIfDone()
{
    if (!settlingStart_ || isSettling())
        return;
    const SettlingStart start = std::move(*settlingStart_);
    settlingStart_.reset();
    if (!preferences_.automaticSwitching || outputControlBlockReason_)
        return;
    const auto now = currentDevice();
    // Nothing to tell while there is no output, nor on the way back from a lost server.
    if (!start.current || !now)
        return;
    if (now->uid == start.current->uid || (!now->identity.empty() && now->identity == start.current->identity))
        return;
    // The server's own fallback counts when it is what the list chose.
    const auto preferred = preferredDevice();
    if (!preferred || preferred->uid != now->uid)
        return;
    lastOutputChange_ = describeOutputChange(*start.current, start.devices, *now, devices_,
                                             [this](const AudioDevice& device) { return shownName(device); });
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
