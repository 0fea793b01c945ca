#include "core/SwitcherModel.h"

#include <algorithm>

// Editing the active priority list and the two switching settings. Every
// operation edits, saves, and only then enforces.
namespace quillmere {

namespace {

std::optional<std::size_t> positionOf(const std::vector<DevicePreference>& list, const std::string& uid)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const DevicePreference& entry) { return entry.uid == uid; });
    if (found == list.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

} // namespace

void SwitcherModel::move(const std::string& uid, int offset)
{
    auto& list = mutableActiveDevicePreferences();
    const auto position = positionOf(list, uid);
    if (!position || offset == 0)
        return;
    // Hidden rows keep their places: a step goes past them to the next shown row.
    const long long direction = offset > 0 ? 1 : -1;
    auto target = static_cast<long long>(*position);
    for (int steps = offset > 0 ? offset : -offset; steps > 0;) {
        target += direction;
        if (target < 0 || target >= static_cast<long long>(list.size()))
            return;
        if (!isHidden(list[static_cast<std::size_t>(target)].uid))
            --steps;
    }
    std::swap(list[*position], list[static_cast<std::size_t>(target)]);
    notifyObservers();
    save();
    applyPriority();
}

bool SwitcherModel::moveToRankOf(const std::string& uid, const std::string& targetUID)
{
    auto& list = mutableActiveDevicePreferences();
    const auto from = positionOf(list, uid);
    const auto to = positionOf(list, targetUID);
    if (!from || !to || *from == *to)
        return false;
    auto entry = std::move(list[*from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(*to), std::move(entry));
    notifyObservers();
    save();
    applyPriority();
    return true;
}

void SwitcherModel::moveToFirst(const std::string& uid)
{
    auto& list = mutableActiveDevicePreferences();
    const auto position = positionOf(list, uid);
    if (!position || *position == 0)
        return;
    auto entry = std::move(list[*position]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
    list.insert(list.begin(), std::move(entry));
    notifyObservers();
    save();
    applyPriority();
}

void SwitcherModel::setEnabled(const std::string& uid, bool enabled)
{
    auto& list = mutableActiveDevicePreferences();
    const auto position = positionOf(list, uid);
    if (!position)
        return;
    list[*position].isEnabled = enabled;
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
    updateSilentOutput();
}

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
