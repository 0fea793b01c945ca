#pragma once

#include "audio/ServerView.h"

#include <pulse/def.h>
#include <pulse/introspect.h>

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
inline bool writeRestoreEntry(const std::string& address, const std::string& group,
                              const std::optional<std::string>& device)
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

// Ends a client as the server itself would (its connection drops). Waits for the answer.
inline bool killClient(const std::string& address, std::uint32_t client)
{
    PulseConnection::Options options;
    options.server = address;
    options.clientName = "Quillmere tests: killer";
    PulseConnection connection(options);
    PulseConnection::Lock lock(connection);
    PulseConnection::Call killing(connection);
    try {
        connection.run(killing, [&](pa_context* context) {
            return pa_context_kill_client(
                context, client,
                [](pa_context*, int success, void* userdata) {
                    static_cast<PulseConnection::Call*>(userdata)->finish(success ? 0 : PA_ERR_NOENTITY);
                },
                &killing);
        });
    } catch (const PulseError&) {
        return false;
    }
    return true;
}

} // namespace quillmere::testsupport
