/*
 * Keeps one record per stream group: the device its restore entry first named, the values route
 * moves may write there, and a holder count. hold and adopt open records, expect adds a value
 * ahead of a move, and release lowers the count. correct and correctSoon read the server's entries
 * and write the original back wherever one shows an expected value. A record without holders is
 * erased only once a complete read, begun when it already had none, has ended. correct throws
 * nothing on a PulseError but reports it; correctSoon works through callbacks whose state lives in
 * corrections_.
 */
#include "audio/StreamRestoreGuard.h"

#include "audio/RoutingServerQueries.h"
#include "core/Diagnostics.h"

#include <pulse/def.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/operation.h>

namespace quillmere {

namespace {

std::string valueOf(const std::optional<std::string>& device)
{
    return device.value_or("");
}

} // namespace

void StreamRestoreGuard::hold(PulseConnection& connection, const std::vector<std::string>& groups)
{
    if (unavailable_)
        return;
    std::vector<RestoreEntry> entries;
    bool read = false;
    for (const auto& group : groups) {
        if (group.empty())
            continue;
        auto found = guards_.find(group);
        if (found == guards_.end()) {
            // The entries are read at most once per call, on meeting the first group without a
            // record; groups already guarded need no read.
            if (!read) {
                try {
                    entries = serverQueries::restoreEntries(connection);
                } catch (const PulseError& error) {
                    if (error.code() == PA_ERR_NOEXTENSION || error.code() == PA_ERR_NOTSUPPORTED) {
                        unavailable_ = true;
                        return;
                    }
                    throw;
                }
                read = true;
            }
            // The original stays absent both when the group has no entry and when its entry names
            // no device.
            Guard guard;
            for (const auto& entry : entries)
                if (entry.name == group)
                    guard.original = entry.device;
            // Reading may have let another holder in meanwhile: keep what it found.
            found = guards_.emplace(group, std::move(guard)).first;
        }
        // A group listed twice is counted twice, so each listing needs its own release.
        ++found->second.holders;
    }
}

void StreamRestoreGuard::expect(const std::string& group, const std::optional<std::string>& device)
{
    // The value must be known before the server reports the move; otherwise the entry would pass
    // for the user's own choice and be left alone. A group without a record is ignored.
    if (const auto found = guards_.find(group); found != guards_.end())
        found->second.ours.insert(valueOf(device));
}

void StreamRestoreGuard::adopt(const std::string& group, const std::optional<std::string>& original,
                               const std::string& ours)
{
    // An existing record keeps its original; only the value and the holder are added.
    auto [found, added] = guards_.try_emplace(group);
    if (added)
        found->second.original = original;
    found->second.ours.insert(ours);
    ++found->second.holders;
}

std::optional<std::optional<std::string>> StreamRestoreGuard::originalOf(const std::string& group) const
{
    if (const auto found = guards_.find(group); found != guards_.end())
        return found->second.original;
    return std::nullopt;
}

void StreamRestoreGuard::release(const std::string& group)
{
    if (const auto found = guards_.find(group); found != guards_.end() && found->second.holders > 0)
        --found->second.holders;
}

std::optional<std::optional<std::string>> StreamRestoreGuard::correctionFor(const std::string& group,
                                                                            const std::optional<std::string>& device) const
{
    const auto found = guards_.find(group);
    // With original "speakers" and ours holding "hdmi", an entry showing "hdmi" yields "speakers",
    // while "usb" yields nothing because no route wrote it. The original may itself be among ours,
    // so an entry already showing it is passed over first, or it would be written again at every
    // correction.
    if (found == guards_.end() || device == found->second.original || !found->second.ours.contains(valueOf(device)))
        return std::nullopt;
    return found->second.original;
}

std::set<std::string> StreamRestoreGuard::closingGroups() const
{
    std::set<std::string> closing;
    for (const auto& [group, guard] : guards_)
        if (guard.holders == 0)
            closing.insert(group);
    return closing;
}

void StreamRestoreGuard::forgetClosed(const std::set<std::string>& closing)
{
    // The count is tested again because a group may have gained a holder since the set was taken.
    for (const auto& group : closing)
        if (const auto found = guards_.find(group); found != guards_.end() && found->second.holders == 0)
            guards_.erase(found);
}

void StreamRestoreGuard::correct(PulseConnection& connection)
{
    if (guards_.empty())
        return;
    // Taken before the read: a group released while the read runs may have been listed before its
    // last move was written, so it waits for the next correction.
    const auto closing = closingGroups();
    try {
        for (const auto& entry : serverQueries::restoreEntries(connection))
            if (const auto original = correctionFor(entry.name, entry.device))
                serverQueries::writeRestoreEntry(connection, entry, *original);
    } catch (const PulseError& error) {
        diagnostics::report(diagnostics::Category::routing, "Couldn't restore the remembered outputs: ", error);
        return; // corrected at the server's next report
    }
    forgetClosed(closing);
}

void StreamRestoreGuard::correctSoon(pa_context* context)
{
    if (guards_.empty())
        return;
    // The callback gets this element's address, which a list keeps valid while other corrections
    // come and go.
    auto* correction = &corrections_.emplace_back(Correction{this, closingGroups()});
    auto* operation = pa_ext_stream_restore_read(
        context,
        [](pa_context* context, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
            auto* correction = static_cast<Correction*>(userdata);
            // The callback runs once per entry, then once more with a positive eol at the end or a
            // negative one on failure. Only a complete list lets the closing groups be forgotten.
            if (eol != 0 || !info) {
                if (eol > 0)
                    correction->guard->forgetClosed(correction->closing);
                correction->guard->finishCorrection(correction);
                return;
            }
            const auto entry = serverQueries::restoreEntry(*info);
            if (const auto original = correction->guard->correctionFor(entry.name, entry.device)) {
                // Replacing overwrites the whole entry, so channel map, volume and mute are
                // carried over and just the device differs. The pointers borrow from locals, which
                // need to last only for the call.
                pa_ext_stream_restore_info fixed{};
                fixed.name = entry.name.c_str();
                fixed.channel_map = entry.channelMap;
                fixed.volume = entry.volume;
                fixed.device = *original ? (*original)->c_str() : nullptr;
                fixed.mute = entry.mute;
                if (auto* write = pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &fixed, 1, 0, nullptr, nullptr))
                    pa_operation_unref(write);
            }
        },
        correction);
    // Without an operation the callback will never run, so the correction is dropped here.
    if (operation)
        pa_operation_unref(operation);
    else
        finishCorrection(correction);
}

void StreamRestoreGuard::finishCorrection(const Correction* correction)
{
    corrections_.remove_if([&](const Correction& each) { return &each == correction; });
}

} // namespace quillmere
