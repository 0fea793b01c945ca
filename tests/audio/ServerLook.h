#pragma once

#include "audio/ServerView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

// One look at a server through a view of the tests' own, for checking what the
// server reports and remembers, and writing what a user's tool would write.
namespace quillmere::testsupport {

inline ServerView::Options lookOptions(const std::string& address)
{
    ServerView::Options options;
    options.server = address;
    options.clientName = "Quillmere tests";
    return options;
}

// The server as it is now; empty (not ready) when it doesn't answer within 5 s.
inline ServerState lookAt(const std::string& address)
{
    ServerView view(lookOptions(address));
    PulseConnection::Lock lock(view.connection());
    view.connection().waitUntil([&] { return view.current().ready; }, std::chrono::seconds(5));
    return view.current();
}

// Sets what PulseAudio remembers for a stream group; false when the entry is missing or the write fails.
inline bool writeRestoreEntry(const std::string& address, const std::string& group, const std::optional<std::string>& device)
{
    ServerView view(lookOptions(address));
    PulseConnection::Lock lock(view.connection());
    if (!view.connection().waitUntil([&] { return view.current().ready; }, std::chrono::seconds(5)))
        return false;
    const auto entry = view.current().restoreEntries.find(group);
    if (entry == view.current().restoreEntries.end())
        return false;
    std::optional<int> outcome;
    view.writeRestoreEntry(entry->second, device, false, [&](int error) { outcome = error; });
    view.connection().waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(5));
    return outcome == 0;
}

} // namespace quillmere::testsupport
