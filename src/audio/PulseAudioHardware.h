#pragma once

#include "core/AudioHardware.h"
#include "core/MainQueue.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillmere {

class ServerView;
struct ServerState;
struct ServerChange;

// The sound server (PulseAudio, or PipeWire through pipewire-pulse) as the
// switching engine's hardware, read from the live view of the server: reads
// never wait on it. Changes reach the handler on the main queue; a lost
// server is reported as `devices`, and so is its return, however late it
// comes. A switch waits, at most `timeout`, for the server to confirm it; a
// server that left a switch unanswered is not waited for again until it
// answers.
class PulseAudioHardware final : public AudioHardwareControlling, public SilentOutputHolding {
public:
    using Duration = std::chrono::steady_clock::duration;

    enum class ServerKind { pulseAudio, pipeWire };

    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        // The longest the main thread waits for the server in one call.
        Duration timeout = std::chrono::milliseconds(240);
        Duration firstReconnectDelay = std::chrono::milliseconds(250);
        // A server that starts after the program is found within a second.
        Duration longestReconnectDelay = std::chrono::seconds(1);
    };

    explicit PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue);
    PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, Options options);
    // Reads the process's shared view; options.server and the reconnect delays are the view's.
    PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<ServerView> view, Options options);
    ~PulseAudioHardware() override;

    std::vector<AudioDevice> outputDevices() override;
    std::optional<std::uint32_t> defaultOutputID() override;
    void setOutput(const AudioDevice& device, bool followSystemSounds) override;
    void startMonitoring(std::function<void(AudioChange)> onChange) override;
    void stopMonitoring() override;

    void prepareSilentOutput() override;
    void useSilentOutput() override;
    void removeSilentOutput() override;

    // Which server answers. Throws AudioHardwareError.
    ServerKind serverKind();
    const std::shared_ptr<ServerView>& view() const { return view_; }

private:
    struct Delivery {
        std::function<void(AudioChange)> handler;
        std::uint64_t generation = 0;
    };

    // The view, once it was ready: the first look waits for the connection, bounded.
    ServerState readyState(const char* failure);
    void changed(const ServerState& state, const ServerChange& change); // loop thread
    void deliver(AudioChange change); // loop thread
    void rememberSinks(const ServerState& state); // loop thread

    std::shared_ptr<MainQueue> mainQueue_;
    Options options_;
    std::shared_ptr<ServerView> view_;
    std::shared_ptr<Delivery> delivery_; // its fields: main thread only
    std::uint64_t listener_ = 0;

    // Guarded by the view's lock.
    bool monitoring_ = false;
    bool lostWhileMonitoring_ = false;
    bool unanswered_ = false; // a switch went unanswered and the server said nothing since
    std::uint64_t watchGeneration_ = 0;
    std::map<std::uint32_t, std::string> knownSinks_;
};

} // namespace quillmere
