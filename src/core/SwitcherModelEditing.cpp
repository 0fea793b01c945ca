#include "core/PriorityListEditing.h"
#include "core/SwitcherModel.h"

#include <algorithm>

// Editing the active priority list and the two switching settings. Every
// operation edits, saves, and only then enforces.
namespace quillmere {

void SwitcherModel::move(const std::string& uid, int offset)
{
    if (!priorityList::move(mutableActiveDevicePreferences(), uid, offset, preferences_.hiddenUIDs))
        return;
    notifyObservers();
    save();
    applyPriority();
}

bool SwitcherModel::moveToRankOf(const std::string& uid, const std::string& targetUID)
{
    if (!priorityList::moveToRankOf(mutableActiveDevicePreferences(), uid, targetUID))
        return false;
    notifyObservers();
    save();
    applyPriority();
    return true;
}

void SwitcherModel::moveToFirst(const std::string& uid)
{
    if (!priorityList::moveToFirst(mutableActiveDevicePreferences(), uid))
        return;
    notifyObservers();
    save();
    applyPriority();
}

void SwitcherModel::setEnabled(const std::string& uid, bool enabled)
{
    if (!priorityList::setEnabled(mutableActiveDevicePreferences(), uid, enabled))
        return;
    notifyObservers();
    save();
    applyPriority();
}

void SwitcherModel::forget(const std::string& uid)
{
    // Only a disconnected device can be forgotten; a connected one would come straight back.
    if (std::any_of(devices_.begin(), devices_.end(), [&](const AudioDevice& device) { return device.uid == uid; }))
        return;
    auto& list = mutableActiveDevicePreferences();
    std::erase_if(list, [&](const DevicePreference& entry) { return entry.uid == uid; });
    dropCustomisationsOfUnlisted(uid);
    notifyObservers();
    save();
    if (sleepingDisplayUID_)
        applyPriority(); // a forgotten display is waited for no longer
}

void SwitcherModel::useNow(const std::string& uid)
{
    if (outputControlBlockReason_)
        return;
    const auto device = std::find_if(devices_.begin(), devices_.end(),
                                     [&](const AudioDevice& candidate) { return candidate.uid == uid; });
    if (device == devices_.end())
        return;
    // Copied: observers may run before the switch and the list may be re-read.
    const AudioDevice chosen = *device;
    endDisplayWait();
    preferences_.automaticSwitching = false;
    notifyObservers();
    setErrorMessage(std::nullopt);
    save();
    switchOutput(chosen);
    // With automatic switching off no display is waited for, so this takes away a silent output
    // that was prepared.
    updateSilentOutput();
}

// Turning it on is refused while output control is blocked; turning it off always works. On leads
// to a full refresh, off ends a running display wait and then removes the silent output.
void SwitcherModel::setAutomaticSwitching(bool on)
{
    if (on && outputControlBlockReason_)
        return;
    preferences_.automaticSwitching = on;
    if (!on)
        endDisplayWait();
    notifyObservers();
    setErrorMessage(std::nullopt);
    save();
    if (on)
        refresh(true);
    else
        updateSilentOutput();
}

// Belongs to the active profile if there is one, otherwise to the shared preferences.
void SwitcherModel::setFollowSystemSounds(bool value)
{
    if (const auto index = activeProfileIndex())
        preferences_.profiles[*index].followSystemSounds = value;
    else
        preferences_.followSystemSounds = value;
    notifyObservers();
    save();
    if (preferences_.automaticSwitching)
        applyPriority();
}

} // namespace quillmere
