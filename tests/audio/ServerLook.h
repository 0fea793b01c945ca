#pragma once

#include "audio/ServerView.h"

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
    view.waitFor([](const ServerState& state) { return state.ready; }, std::chrono::seconds(5));
    return view.state();
}

// Sets what PulseAudio remembers for a stream group; false when the entry is missing or the write fails.
inline bool writeRestoreEntry(const std::string& address, const std::string& group,
                              const std::optional<std::string>& device)
{
    ServerView view(lookOptions(address));
    if (!view.waitFor([](const ServerState& state) { return state.ready; }, std::chrono::seconds(5)))
        return false;
    const auto error = view.await(
        [&](ServerView& view, ServerView::Done done) {
            const auto entry = view.current().restoreEntries.find(group);
            if (entry == view.current().restoreEntries.end())
                done(-1);
            else
                view.writeRestoreEntry(entry->second, device, false, std::move(done));
        },
        std::chrono::seconds(5));
    return error == 0;
}

// Ends a client as the server itself would (its connection drops). Waits for the answer.
inline bool killClient(const std::string& address, std::uint32_t client)
{
    ServerView view(lookOptions(address));
    if (!view.waitFor([](const ServerState& state) { return state.ready; }, std::chrono::seconds(5)))
        return false;
    return view.await([&](ServerView& view, ServerView::Done done) { view.killClient(client, std::move(done)); },
                      std::chrono::seconds(5))
        == 0;
}

} // namespace quillmere::testsupport
