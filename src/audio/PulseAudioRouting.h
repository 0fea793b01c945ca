#pragma once

#include "core/ApplicationRoutingBackend.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Per-application routing on the sound server (PulseAudio, or PipeWire through
// pipewire-pulse): the server's playback streams are the audio processes, and
// a route moves an application's streams to its assigned sink.
namespace quillmere {

class PulseRoutingSession;

class PulseAudioRouting final : public ApplicationRoutingBackend {
public:
    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        std::chrono::steady_clock::duration timeout = std::chrono::seconds(3);
        // Variables for the helper programs used on PipeWire; they inherit ours when empty.
        std::vector<std::string> helperEnvironment;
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
    // The sinks as the last outputDevices() read them: a refresh reads the rates and the
    // routes' outputs from here rather than asking the server again. Main thread.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lastSinkRates_;
};

} // namespace quillmere
