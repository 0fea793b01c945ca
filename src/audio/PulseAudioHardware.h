#pragma once

#include "core/AudioHardware.h"
#include "core/MainQueue.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct pa_context;

namespace quillmere {

class PulseConnection;
struct SinkFacts;

// The sound server (PulseAudio, or PipeWire through pipewire-pulse) as the
// switching engine's hardware. One long-lived connection; every call waits
// for the server at most `timeout`; changes reach the handler on the main
// queue; a lost server is reported as `devices` and reconnected by itself.
// After a missed deadline calls fail at once until the server answers a
// background probe; its return is reported as `devices` too.
class PulseAudioHardware final : public AudioHardwareControlling, public SilentOutputHolding {
public:
    using Duration = std::chrono::steady_clock::duration;

    enum class ServerKind { pulseAudio, pipeWire };

    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        // The longest the main thread waits for the server in one call; under
        // 250 ms with the loop's wake-up and the caller's own work around it.
        Duration timeout = std::chrono::milliseconds(240);
        Duration firstReconnectDelay = std::chrono::milliseconds(250);
        Duration longestReconnectDelay = std::chrono::seconds(5);
    };

    explicit PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue);
    PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, Options options);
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

private:
    struct ServerInfo {
        std::string name;
        std::string defaultSink;
    };
    struct Delivery {
        std::function<void(AudioChange)> handler;
        std::uint64_t generation = 0;
    };

    // With the connection's lock held; throw PulseError.
    std::vector<SinkFacts> readSinks();
    ServerInfo readServerInfo();
    // Absent when the server has no sink of that name.
    std::optional<SinkFacts> readSink(const std::string& name);
    void waitForDefaultSink(const std::string& name);

    // Loop thread, lock held.
    void watch(pa_context* context);
    void deliver(AudioChange change);
    static std::string fingerprint(const SinkFacts& sink);

    std::shared_ptr<MainQueue> mainQueue_;
    Options options_;
    std::shared_ptr<Delivery> delivery_; // its fields: main thread only
    std::unique_ptr<PulseConnection> connection_;

    // Guarded by the connection's lock.
    bool monitoring_ = false;
    bool lostWhileMonitoring_ = false;
    bool needsWatch_ = false; // monitoring began while the server was frozen
    std::uint64_t watchGeneration_ = 0;
    bool defaultSinkKnown_ = false;
    std::string knownDefaultSink_;
    bool sinksKnown_ = false;
    std::map<std::uint32_t, std::string> knownSinks_;
    std::map<std::uint32_t, std::string> sinksArriving_;
};

} // namespace quillmere
