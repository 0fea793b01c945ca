#pragma once

#include "audio/ServerView.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Every sink a stream played on, as the server reported it, event by event: a
// stream that visits another sink for a millisecond is seen, which a look now
// and then would miss. Streams are known by their application.name.
namespace quillmere::testsupport {

class StreamWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Visit {
        Clock::time_point at;
        std::string sink; // empty while it plays on no sink
    };

    explicit StreamWatch(const std::string& address)
    {
        ServerView::Options options;
        options.server = address;
        options.clientName = "Quillmere tests: stream watch";
        view_ = std::make_unique<ServerView>(options);
        view_->addListener([this](const ServerState& state, const ServerChange& change) {
            if (change.kind != ServerChange::Kind::stream && change.kind != ServerChange::Kind::ready)
                return;
            std::lock_guard lock(mutex_);
            for (const auto& [index, stream] : state.streams) {
                const auto* sink = state.sinkAt(stream.sink);
                auto& visits = visits_[stream.applicationName];
                const auto name = sink ? sink->name : std::string();
                if (visits.empty() || visits.back().sink != name)
                    visits.push_back({Clock::now(), name});
            }
        });
        view_->waitFor([](const ServerState& state) { return state.ready; }, std::chrono::seconds(5));
    }

    std::vector<Visit> visits(const std::string& stream)
    {
        std::lock_guard lock(mutex_);
        return visits_[stream];
    }
    // Whether the stream plays on `sink`, as far as the server said last.
    bool playsOn(const std::string& stream, const std::string& sink)
    {
        const auto seen = visits(stream);
        return !seen.empty() && seen.back().sink == sink;
    }
    // The sinks other than `sink` the stream played on since `since`.
    std::vector<Visit> visitsElsewhere(const std::string& stream, const std::string& sink, Clock::time_point since)
    {
        std::vector<Visit> elsewhere;
        for (const auto& visit : visits(stream))
            if (visit.at >= since && visit.sink != sink)
                elsewhere.push_back(visit);
        return elsewhere;
    }
    ServerState state() const { return view_->state(); }

private:
    std::unique_ptr<ServerView> view_;
    std::mutex mutex_;
    std::map<std::string, std::vector<Visit>> visits_;
};

} // namespace quillmere::testsupport
