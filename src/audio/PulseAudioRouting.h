#pragma once

#include "audio/PulseRoutingSession.h"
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
// a route moves an application's streams to its assigned sink. A stream plays
// "to" the output it would use without any route: for a stream a route holds,
// its own placement (see PulseRoutingSession), resolved against the same look
// at the server, so a route's own moves never change what a refresh reports
// and an origin that went away is simply the default.
namespace quillmere {

class PulseAudioRouting final : public ApplicationRoutingBackend {
public:
    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        std::chrono::steady_clock::duration timeout = std::chrono::seconds(3);
        // How often a release the server didn't answer is tried again.
        std::chrono::steady_clock::duration retryInterval = std::chrono::milliseconds(250);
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
    ~PulseAudioRouting() override;

    std::vector<AudioDevice> outputDevices() override;
    std::vector<AudioProcess> audioProcesses() override;
    double nominalSampleRate(std::uint32_t deviceID) override;
    std::shared_ptr<ApplicationRoute> makeRoute(const RoutingRequest& request) override;
    void setStreamsChangedHandler(std::function<void()> onChange) override;

private:
    Options options_;
    std::shared_ptr<PulseRoutingSession> session_;
    // The server as the last outputDevices() and audioProcesses() saw it: a refresh reads
    // the rates from here rather than asking the server again. Routing queue.
    std::optional<PulseRoutingSession::Snapshot> devicesSeen_;
    std::optional<PulseRoutingSession::Snapshot> streamsSeen_;
};

} // namespace quillmere
