#pragma once

#include "audio/DeviceRows.h"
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
// and the default: the switch waits `profileChangeTimeout` for that. Inputs
// (sources but the monitors of sinks, and cards' input rows) follow the same
// rules, keeping the card's output where a profile changes for an input; an
// input whose profile would end the card's output in use (the default output,
// or one a stream plays on) is not listed, and switching to it is refused.
class PulseAudioHardware final : public AudioHardwareControlling,
                                 public AudioInputControlling,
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

    std::vector<AudioDevice> inputDevices() override;
    std::optional<std::uint32_t> defaultInputID() override;
    void setInput(const AudioDevice& device) override;
    void setInputReplacement(Replacement replacement) override;

    // Which server answers. Throws AudioHardwareError.
    ServerKind serverKind();

private:
    struct Delivery {
        std::function<void(AudioChange)> handler;
        std::uint64_t generation = 0;
    };

    struct ProfileChange {
        std::string uid; // the row it plays
        std::uint64_t epoch = 0;
        std::chrono::steady_clock::time_point deadline;
        // The server's refusal, told to the request's callback, which may outlive this object.
        std::shared_ptr<int> error = std::make_shared<int>(0);
    };
    // The row the default node carried last: a port that becomes unavailable
    // leaves the listing before its node goes.
    struct DefaultRow {
        std::uint32_t node = 0;
        std::string nodeName;
        AudioDevice device;
    };
    // A card's device whose node went while it was the default: unlisted until
    // the card's next record says whether it can still be used, so that nobody
    // takes it for connected meanwhile.
    struct VanishedCardDevice {
        std::uint32_t card = 0;
        std::string uid;
    };
    // What the hardware keeps for one direction; guarded by the view's lock.
    struct Side {
        std::vector<DeviceRow> rows; // the listing of the view's nodes and cards
        std::vector<AudioDevice> devices; // rows' devices
        std::optional<ProfileChange> profileChange;
        std::optional<DefaultRow> defaultRow;
        Replacement replacement;
        std::string seenDefault; // the default node's name the handler last heard of
        std::optional<VanishedCardDevice> vanishedCardDevice;
    };
    // A switch's write of the default, and the server's answer to it.
    struct SwitchOutcome {
        bool answered = false;
        int error = 0;
    };

    // A view that never connected yet is waited for once, bounded: right after start the server is a moment away.
    void awaitFirstConnection();
    void changed(const ServerState& state, const ServerChange& change); // loop thread
    Side& side(Direction direction) { return direction == Direction::output ? outputs_ : inputs_; }
    const Side& side(Direction direction) const { return direction == Direction::output ? outputs_ : inputs_; }
    // What recording from a card's input row takes: the profile to set, the first
    // that keeps the card's outputs in use (the default output, and any a stream
    // plays on); where every profile of the row would end one, no profile but that output.
    struct InputProfile {
        std::string profile;
        const SinkFacts* endedOutput = nullptr;
    };
    InputProfile inputProfileFor(const DeviceRow& row, const ServerState& state) const;
    // Whether choosing the row would end its card's output in use. Loop thread, or with the lock held.
    bool endsOutputInUse(Direction direction, const DeviceRow& row, const ServerState& state) const;
    // Works a direction's listing out again; returns whether its devices changed. Loop thread, or with the lock held.
    bool listDevices(Direction direction, const ServerState& state);
    // The devices of the listed rows that can be chosen now; returns whether they changed. The same threads.
    bool listChoosableDevices(Direction direction, const ServerState& state);
    std::vector<AudioDevice> listedDevices(Direction direction);
    // The default node of a direction `vanished` went: its replacement is asked for at once. Loop thread.
    void replaceVanished(Direction direction, const AudioDevice& vanished);
    void checkDisplayFallback(const ServerState& state); // loop thread
    // Remembers the row the default node carries, for when the node goes. Loop thread.
    void followDefault(Direction direction, const ServerState& state);
    // Whether the row of this uid is what the default node carries now. With the lock held.
    bool isDefault(Direction direction, const std::string& uid) const;
    // Makes the row the default, without waiting: its port, and first its card's
    // profile when no active one contains it. Loop thread, or with the lock held.
    void play(Direction direction, const DeviceRow& row, const ServerState& state,
              std::shared_ptr<SwitchOutcome> outcome = {});
    // A profile change's node arrived: its port and the default follow. Loop thread.
    void continueProfileChange(Direction direction, const ServerState& state);
    // Starts a switch to the row and waits, bounded, until the view shows it or
    // the server refused; throws what it refused. `alsoDone` holds once the
    // switch's other writes are answered. Returns whether the wait ended in time.
    // With the lock held.
    bool switchTo(Direction direction, const AudioDevice& device, const std::function<bool()>& alsoDone);
    // Makes the server hold the silent output as last asked, whichever run made what it holds.
    // Loop thread, or with the lock held.
    void keepSilentOutputAsAsked(const ServerState& state);
    void unloadSilentOutputs(const ServerState& state);
    const SinkFacts* silentOutputStaying(const ServerState& state) const;
    // Makes the node the default, without waiting; loop thread, or with the lock held.
    void use(Direction direction, const std::string& node, std::shared_ptr<SwitchOutcome> outcome = {});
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
    Side outputs_;
    Side inputs_;
    std::optional<std::string> heldDisplay_; // vanished and waited for, until the server names its fallback
    // Whether the model wants the silent output; absent until it said, so a
    // view read by another process (--diagnose) leaves a running program's alone.
    std::optional<bool> silentOutputWanted_;
    std::shared_ptr<bool> silentOutputLoading_ = std::make_shared<bool>(false); // shared with the server's answer
    std::vector<std::uint32_t> silentOutputsUnloading_; // modules, on this connection
};

} // namespace quillmere
