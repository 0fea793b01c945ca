#pragma once

#include "audio/OutputRows.h"
#include "core/AudioHardware.h"
#include "core/MainQueue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

class ServerView;
struct ServerState;
struct SinkFacts;
struct ServerChange;

// The sound server (PulseAudio, or PipeWire through pipewire-pulse) as the
// switching engine's hardware, read from the live view of the server: reads
// never wait on it. The listed devices are worked out on the view's loop
// thread as sinks and cards change, so a read copies the list and nothing
// else. Changes reach the handler on the main queue; a lost server is
// reported as `devices`, and so is its return, however late it comes. A
// default output that vanishes is replaced in the same loop turn with what
// the model told. A switch waits, at most `timeout`, for the server to
// confirm it; a server that left a switch unanswered is not waited for again
// until it answers. A card's output on a profile that is not active is played
// by setting the profile, then, once the server announces the sink, its port
// and the default: the switch waits `profileChangeTimeout` for that.
class PulseAudioHardware final : public AudioHardwareControlling,
                                 public SilentOutputHolding,
                                 public VanishedOutputReplacing {
public:
    using Duration = std::chrono::steady_clock::duration;

    enum class ServerKind { pulseAudio, pipeWire };

    struct Options {
        // The longest the main thread waits for the server in one call.
        Duration timeout = std::chrono::milliseconds(240);
        // The longest it waits for a card's new profile to bring the chosen output's sink.
        Duration profileChangeTimeout = std::chrono::milliseconds(1500);
    };

    // The view is its owner's and must outlive this object.
    PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, ServerView& view);
    PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, ServerView& view, Options options);
    ~PulseAudioHardware() override;

    std::vector<AudioDevice> outputDevices() override;
    std::optional<std::uint32_t> defaultOutputID() override;
    void setOutput(const AudioDevice& device, bool followSystemSounds) override;
    void startMonitoring(std::function<void(AudioChange)> onChange) override;
    void stopMonitoring() override;

    void prepareSilentOutput() override;
    void useSilentOutput() override;
    void removeSilentOutput() override;

    void setReplacement(Replacement replacement) override;

    // Which server answers. Throws AudioHardwareError.
    ServerKind serverKind();

private:
    struct Delivery {
        std::function<void(AudioChange)> handler;
        std::uint64_t generation = 0;
    };

    // A view that never connected yet is waited for once, bounded: right after start the server is a moment away.
    void awaitFirstConnection();
    void changed(const ServerState& state, const ServerChange& change); // loop thread
    // Works the listing out again; returns whether it changed. Loop thread, or with the lock held.
    bool listDevices(const ServerState& state);
    // The default output `vanished` went: its replacement is asked for at once. Loop thread.
    void replaceVanished(const AudioDevice& vanished);
    void checkDisplayFallback(const ServerState& state); // loop thread
    // Remembers the row the default sink plays, for when the sink goes. Loop thread.
    void followDefault(const ServerState& state);
    // Makes the row the default output, without waiting: its port, and first its
    // card's profile when no active one contains it. Loop thread, or with the lock held.
    void play(const OutputRow& row, const ServerState& state);
    // A profile change's sink arrived: its port and the default follow. Loop thread.
    void continueProfileChange(const ServerState& state);
    // Makes the server hold the silent output as last asked, whichever run made what it holds.
    // Loop thread, or with the lock held.
    void keepSilentOutputAsAsked(const ServerState& state);
    void unloadSilentOutputs(const ServerState& state);
    const SinkFacts* silentOutputStaying(const ServerState& state) const;
    void use(const std::string& sink); // makes it the default, without waiting; loop thread
    void deliver(AudioChange change); // loop thread

    std::shared_ptr<MainQueue> mainQueue_;
    Options options_;
    ServerView& view_;
    std::shared_ptr<Delivery> delivery_; // its fields: main thread only
    std::uint64_t listener_ = 0;
    bool awaitedFirstConnection_ = false; // main thread

    // Guarded by the view's lock.
    bool monitoring_ = false;
    bool lostWhileMonitoring_ = false;
    bool unanswered_ = false; // a switch went unanswered and the server said nothing since
    std::uint64_t watchGeneration_ = 0;
    std::vector<OutputRow> rows_; // the listing of the view's sinks and cards
    std::vector<AudioDevice> devices_; // rows_' devices
    struct ProfileChange {
        std::string uid; // the row it plays
        std::uint64_t epoch = 0;
        std::chrono::steady_clock::time_point deadline;
        // The server's refusal, told to the request's callback, which may outlive this object.
        std::shared_ptr<int> error = std::make_shared<int>(0);
    };
    std::optional<ProfileChange> profileChange_;
    // The row the default sink played last: a port that becomes unavailable
    // leaves the listing before its sink goes.
    struct DefaultRow {
        std::uint32_t sink = 0;
        std::string sinkName;
        AudioDevice device;
    };
    std::optional<DefaultRow> defaultRow_;
    // A card's output whose sink went while it played: unlisted until the card's
    // next record says whether it can still be played, so that nobody takes it
    // for connected meanwhile.
    struct VanishedCardOutput {
        std::uint32_t card = 0;
        std::string uid;
    };
    std::optional<VanishedCardOutput> vanishedCardOutput_;
    Replacement replacement_;
    std::optional<std::string> heldDisplay_; // vanished and waited for, until the server names its fallback
    // Whether the model wants the silent output; absent until it said, so a
    // view read by another process (--diagnose) leaves a running program's alone.
    std::optional<bool> silentOutputWanted_;
    std::shared_ptr<bool> silentOutputLoading_ = std::make_shared<bool>(false); // shared with the server's answer
    std::vector<std::uint32_t> silentOutputsUnloading_; // modules, on this connection
};

} // namespace quillmere
