/*
 * Keeps, for each group, the device it named before any route and the values this program's moves
 * can make it name. An entry is opened by guard or adopt; correction then tells whether a reported
 * device is the original, one of ours or somebody else's, and answers what to write back. Once a
 * group has been unused for the grace period, forgetUnused drops it. No locking is done here.
 */
#include "audio/RestoreGuards.h"

namespace quillmere {

namespace {

std::string valueOf(const std::optional<std::string>& device)
{
    return device.value_or("");
}

} // namespace

void RestoreGuards::guard(const std::string& group, const std::optional<std::string>& current,
                          const std::optional<std::string>& ours)
{
    if (group.empty())
        return;
    // Only the first call sets the original: with "hdmi" kept, a second route guarding while the
    // group names "usb" must not record "usb" as the value to restore.
    auto [found, added] = guards_.try_emplace(group);
    if (added)
        found->second.original = current;
    found->second.ours.insert(valueOf(ours));
    found->second.ours.insert(""); // a return to the default names no device
}

void RestoreGuards::adopt(const std::string& group, const std::optional<std::string>& original, const std::string& ours)
{
    if (group.empty())
        return;
    auto [found, added] = guards_.try_emplace(group);
    if (added)
        found->second.original = original;
    found->second.ours.insert(ours);
    found->second.ours.insert("");
}

std::optional<std::optional<std::string>> RestoreGuards::correction(const std::string& group,
                                                                    const std::optional<std::string>& device)
{
    // An empty outer result means nothing to write; an empty inner one means writing back no
    // device. With original A and ours {B}, a report of B yields A, while C becomes the new
    // original, so a later B yields C.
    const auto found = guards_.find(group);
    if (found == guards_.end() || device == found->second.original)
        return std::nullopt;
    if (!found->second.ours.contains(valueOf(device))) {
        found->second.original = device;
        return std::nullopt;
    }
    return found->second.original;
}

void RestoreGuards::chosen(const std::string& group, const std::optional<std::string>& device)
{
    if (const auto found = guards_.find(group); found != guards_.end())
        found->second.original = device;
}

std::optional<std::string> RestoreGuards::original(const std::string& group) const
{
    const auto found = guards_.find(group);
    return found == guards_.end() ? std::nullopt : found->second.original;
}

std::set<std::string> RestoreGuards::groups() const
{
    std::set<std::string> groups;
    for (const auto& [group, guarded] : guards_)
        groups.insert(group);
    return groups;
}

std::optional<RestoreGuards::Clock::time_point> RestoreGuards::forgetUnused(const std::set<std::string>& inUse,
                                                                            Clock::time_point now)
{
    // The grace runs from the first call that finds a group unused, and renewed use resets it.
    // With groups due at 1500 and 1700 ms, 1500 is returned.
    std::optional<Clock::time_point> next;
    for (auto it = guards_.begin(); it != guards_.end();) {
        auto& [group, guarded] = *it;
        if (inUse.contains(group)) {
            guarded.idleSince.reset();
            ++it;
            continue;
        }
        if (!guarded.idleSince)
            guarded.idleSince = now;
        if (now - *guarded.idleSince < grace) {
            const auto due = *guarded.idleSince + grace;
            next = next ? std::min(*next, due) : due;
            ++it;
            continue;
        }
        it = guards_.erase(it);
    }
    return next;
}

} // namespace quillmere
