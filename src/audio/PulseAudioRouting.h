#pragma once

#include "audio/ServerView.h"
#include "audio/StreamPlacer.h"
#include "core/ApplicationRoutingBackend.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Per-application routing on the sound server (PulseAudio, or PipeWire through
// pipewire-pulse): the server's playback streams are the audio processes, and
// a route is a wish the placer keeps true: the application's streams play on
// its assigned sink. Everything is read from the live view, so no call here
// waits on the server.
namespace quillmere {

class PulseAudioRouting final : public ApplicationRoutingBackend {
public:
    struct Options {
        // Variables for the helper programs used on PipeWire; they inherit ours when empty.
        std::vector<std::string> helperEnvironment;
        // Where the streams routed now are kept for the next run, should this one be killed;
        // the user's runtime folder when absent.
        std::optional<std::filesystem::path> stateFolder;
    };

    // The view is the process's one view of the server; it outlives this.
    PulseAudioRouting(ServerView& view, Options options);
    ~PulseAudioRouting() override;
    PulseAudioRouting(const PulseAudioRouting&) = delete;
    PulseAudioRouting& operator=(const PulseAudioRouting&) = delete;

    std::vector<AudioDevice> outputDevices() override;
    std::vector<PlaybackStream> playbackStreams() override;
    void setRoutes(const std::vector<RoutingRequest>& requests) override;
    RouteProgress progress(const std::string& applicationID) override;
    void retry() override;
    void setStreamsChangedHandler(std::function<void()> onChange) override;

    StreamPlacer& placer() { return *placer_; }

private:
    StreamPlacer::RouteWish wish(const RoutingRequest& request) const;

    ServerView& view_;
    std::shared_ptr<StreamPlacer> placer_;
    ServerView::ListenerID listener_ = 0;
    std::shared_ptr<std::function<void()>> streamsChanged_;
    // The placer's route of each application, and the wish it was given.
    struct Route {
        std::uint64_t id = 0;
        StreamPlacer::RouteWish wish;
    };
    std::map<std::string, Route> routes_;
};

} // namespace quillmere
