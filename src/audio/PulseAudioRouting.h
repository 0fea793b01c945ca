#pragma once

#include "audio/ServerView.h"
#include "audio/StreamPlacer.h"
#include "core/ApplicationRoutingBackend.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Per-application routing on the sound server (PulseAudio, or PipeWire through
// pipewire-pulse): the server's playback streams are the audio processes, and
// a route is a wish the placer keeps true: the application's streams play on
// its assigned sink. Everything is read from the live view, so no call here
// waits on the server. A stream plays "to" the output it would use without any
// route: for a stream a route holds, its own placement, so a route's own moves
// never change what a refresh reports.
namespace quillmere {

class PulseAudioRouting final : public ApplicationRoutingBackend {
public:
    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        // Variables for the helper programs used on PipeWire; they inherit ours when empty.
        std::vector<std::string> helperEnvironment;
        // Where the streams routed now are kept for the next run, should this one be killed;
        // the user's runtime folder when absent.
        std::optional<std::filesystem::path> stateFolder;
        // The clock routes note their start with.
        std::function<MainQueue::Clock::time_point()> now = [] { return MainQueue::Clock::now(); };
    };

    PulseAudioRouting();
    explicit PulseAudioRouting(Options options);
    // Shares the process's view of the server.
    PulseAudioRouting(std::shared_ptr<ServerView> view, Options options);
    ~PulseAudioRouting() override;

    std::vector<AudioDevice> outputDevices() override;
    std::vector<PlaybackStream> playbackStreams() override;
    std::shared_ptr<ApplicationRoute> makeRoute(const RoutingRequest& request) override;
    void setStreamsChangedHandler(std::function<void()> onChange) override;
    // Its reads are the server view's, which changes only by the server's events.
    bool reportsEveryChange() const override { return true; }

    StreamPlacer& placer() { return *placer_; }

private:
    Options options_;
    std::shared_ptr<ServerView> view_;
    std::shared_ptr<StreamPlacer> placer_;
    ServerView::ListenerID listener_ = 0;
    std::shared_ptr<std::function<void()>> streamsChanged_;
};

} // namespace quillmere
