#include "audio/PulseAudioHardware.h"

#include "audio/ServerView.h"
#include "audio/SilentOutput.h"
#include "audio/SinkFacts.h"
#include "core/Diagnostics.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <algorithm>

namespace quillmere {

namespace {

// The hardware layer's own status for a device that went away ('!dev').
constexpr std::int32_t badDeviceStatus = 560227702;
// Where PulseAudio plays event and alert sounds.
constexpr const char* eventSoundEntry = "sink-input-by-media-role:event";

int noConnection(const ServerState& state)
{
    return state.lastError != 0 ? state.lastError : PA_ERR_CONNECTIONREFUSED;
}

} // namespace

PulseAudioHardware::PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, ServerView& view)
    : PulseAudioHardware(std::move(mainQueue), view, Options{})
{
}

PulseAudioHardware::PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, ServerView& view, Options options)
    : mainQueue_(std::move(mainQueue))
    , options_(options)
    , view_(view)
    , delivery_(std::make_shared<Delivery>())
{
    listener_ =
        view_.addListener([this](const ServerState& state, const ServerChange& change) { changed(state, change); });
    view_.inspect([this](const ServerState& state) { listDevices(state); });
}

PulseAudioHardware::~PulseAudioHardware()
{
    delivery_->handler = nullptr;
    view_.removeListener(listener_);
}

void PulseAudioHardware::awaitFirstConnection()
{
    if (awaitedFirstConnection_)
        return;
    awaitedFirstConnection_ = true;
    // Connecting and the first full read take a moment longer than a call.
    view_.settledState(std::max<Duration>(options_.timeout, std::chrono::seconds(1)));
}

std::vector<AudioDevice> PulseAudioHardware::outputDevices()
{
    awaitFirstConnection();
    std::vector<AudioDevice> devices;
    int failure = 0;
    view_.inspect([&](const ServerState& state) {
        if (state.ready)
            devices = devices_;
        else
            failure = state.lastError != 0 ? state.lastError : PA_ERR_TIMEOUT;
    });
    if (failure != 0)
        throw AudioHardwareError("Couldn't read audio devices", failure);
    return devices;
}

std::optional<std::uint32_t> PulseAudioHardware::defaultOutputID()
{
    std::optional<std::uint32_t> id;
    int failure = 0;
    view_.inspect([&](const ServerState& state) {
        if (!state.ready) {
            failure = noConnection(state);
        } else if (const auto* sink = state.defaultSink()) {
            // A sink that plays no row (one of ours, a port without a row) is no row's.
            const auto* row = rowPlayedBy(rows_, sink->index);
            id = row ? row->device.id : sink->index;
        }
    });
    if (failure != 0)
        throw AudioHardwareError("Couldn't read audio state", failure);
    return id;
}

PulseAudioHardware::ServerKind PulseAudioHardware::serverKind()
{
    awaitFirstConnection();
    bool onPipeWire = false;
    int failure = 0;
    view_.inspect([&](const ServerState& state) {
        if (state.ready)
            onPipeWire = state.server.isPipeWire();
        else
            failure = state.lastError != 0 ? state.lastError : PA_ERR_TIMEOUT;
    });
    if (failure != 0)
        throw AudioHardwareError("Couldn't read audio state", failure);
    return onPipeWire ? ServerKind::pipeWire : ServerKind::pulseAudio;
}

void PulseAudioHardware::setOutput(const AudioDevice& device, bool followSystemSounds)
{
    PulseConnection::Lock lock(view_.connection());
    const auto& state = view_.current();
    if (!state.ready)
        throw AudioHardwareError("Couldn't read audio devices", noConnection(state));
    const auto* row = rowWithUID(rows_, device.uid);
    if (!row)
        throw AudioHardwareError(device.name + " is no longer connected", badDeviceStatus);
    const auto target = *row;
    const bool onPipeWire = state.server.isPipeWire();
    const auto playsAsDefault = [this, uid = target.device.uid] {
        const auto* sink = view_.current().defaultSink();
        const auto* playing = sink ? rowPlayedBy(rows_, sink->index) : nullptr;
        return playing && playing->device.uid == uid;
    };

    // Every write goes out at once; then one wait, bounded, for the server's answers.
    struct Outcome {
        bool answered = false;
        int error = 0;
    };
    auto defaultOutcome = std::make_shared<Outcome>();
    auto soundsOutcome = std::make_shared<Outcome>();
    const auto epoch = state.epoch;
    const bool changesProfile = !target.sink;
    if (playsAsDefault()) {
        *defaultOutcome = {true, 0};
    } else if (changesProfile) {
        play(target, state);
        *defaultOutcome = {true, 0}; // the profile change's own outcome tells
    } else {
        if (!target.isActive)
            view_.setSinkPort(*target.sink, target.port);
        view_.setDefaultSink(state.sinkAt(*target.sink)->name, [defaultOutcome](int error) {
            *defaultOutcome = {true, error};
        });
    }

    // Event sounds: PipeWire plays them on the default output already, and so
    // does a PulseAudio without stream-restore, which keeps no place of their
    // own; a sink that doesn't exist yet can't be named, so they follow at the next switch.
    const auto* sink = target.sink ? state.sinkAt(*target.sink) : nullptr;
    if (followSystemSounds && !onPipeWire && state.hasRestoreEntries && sink) {
        RestoreEntry entry;
        entry.name = eventSoundEntry;
        if (const auto found = state.restoreEntries.find(eventSoundEntry); found != state.restoreEntries.end())
            entry = found->second;
        if (entry.device != sink->name)
            view_.writeRestoreEntry(entry, sink->name, true, [soundsOutcome](int error) {
                *soundsOutcome = {true, error};
            });
        else
            *soundsOutcome = {true, 0};
    } else {
        *soundsOutcome = {true, 0};
    }

    // Confirmed once the view shows it: the server reports the change after its answer
    // (PipeWire's session manager applies it a moment later still).
    const auto profileRefused = [&] { return changesProfile && profileChange_ && *profileChange_->error != 0; };
    const auto confirmed = [&] {
        return view_.current().epoch != epoch || profileRefused()
            || (defaultOutcome->answered && soundsOutcome->answered
                && (defaultOutcome->error != 0 || playsAsDefault()));
    };
    const auto timeout = changesProfile ? options_.profileChangeTimeout : options_.timeout;
    if (!unanswered_ && !view_.connection().waitUntil(confirmed, timeout)) {
        // The caller's confirming read tells the truth; until the server speaks, don't wait again.
        unanswered_ = !defaultOutcome->answered;
        diagnostics::report(diagnostics::Category::audio, "The server hasn't answered the switch to ",
                            target.device.uid);
        return;
    }
    if (view_.current().epoch != epoch)
        throw AudioHardwareError("Couldn't switch to " + target.device.name, PA_ERR_CONNECTIONTERMINATED);
    if (profileRefused()) {
        const int error = *profileChange_->error;
        profileChange_.reset();
        throw AudioHardwareError("Couldn't switch to " + target.device.name, error);
    }
    // Gone before the view heard of it: what the user is told is the same.
    if (defaultOutcome->answered && defaultOutcome->error == PA_ERR_NOENTITY)
        throw AudioHardwareError(device.name + " is no longer connected", badDeviceStatus);
    if (defaultOutcome->answered && defaultOutcome->error != 0)
        throw AudioHardwareError("Couldn't switch to " + target.device.name, defaultOutcome->error);
    if (soundsOutcome->answered && soundsOutcome->error != 0)
        throw AudioHardwareError("Audio switched, but system sounds couldn't switch", soundsOutcome->error);
}

// The silent output: each waits, at most one deadline, for the server to show what it asked for.

void PulseAudioHardware::prepareSilentOutput()
{
    PulseConnection::Lock lock(view_.connection());
    silentOutputWanted_ = true;
    if (!view_.current().ready)
        throw AudioHardwareError("Couldn't prepare the silent output", noConnection(view_.current()));
    if (silentOutputStaying(view_.current()))
        return;
    // One going away still holds the name: the new one waits for it.
    view_.connection().waitUntil([&] { return !view_.current().sinkNamed(silentOutput::sinkName()); },
                                 options_.timeout);
    auto outcome = std::make_shared<std::optional<int>>();
    if (!*silentOutputLoading_) {
        *silentOutputLoading_ = true;
        view_.loadModule("module-null-sink", silentOutput::moduleArguments(),
                         [loading = silentOutputLoading_, outcome](int error, std::uint32_t) {
                             *loading = false;
                             *outcome = error;
                         });
    }
    view_.connection().waitUntil([&] { return (*outcome && **outcome != 0) || silentOutputStaying(view_.current()); },
                                 options_.timeout);
    if (*outcome && **outcome != 0)
        throw AudioHardwareError("Couldn't prepare the silent output", **outcome);
}

void PulseAudioHardware::useSilentOutput()
{
    prepareSilentOutput();
    PulseConnection::Lock lock(view_.connection());
    // Left alone when the server fell back to it: the server then still names
    // the display as the chosen default and returns to it by itself.
    if (view_.current().server.defaultSink == silentOutput::sinkName())
        return;
    auto outcome = std::make_shared<std::optional<int>>();
    view_.setDefaultSink(silentOutput::sinkName(), [outcome](int error) { *outcome = error; });
    view_.connection().waitUntil(
        [&] { return (*outcome && **outcome != 0) || view_.current().server.defaultSink == silentOutput::sinkName(); },
        options_.timeout);
    if (*outcome && **outcome != 0)
        throw AudioHardwareError("Couldn't switch to the silent output", **outcome);
}

void PulseAudioHardware::removeSilentOutput()
{
    PulseConnection::Lock lock(view_.connection());
    silentOutputWanted_ = false;
    unloadSilentOutputs(view_.current());
}

// Every connection, to the same server run or a restarted one, sets the
// server right: a run killed while a display played left the silent output
// behind, ranked to be the fallback, and a restarted server lost the one
// still needed.
void PulseAudioHardware::keepSilentOutputAsAsked(const ServerState& state)
{
    silentOutputsUnloading_.clear();
    *silentOutputLoading_ = false; // asked on the lost connection
    if (!silentOutputWanted_)
        return;
    if (!*silentOutputWanted_) {
        unloadSilentOutputs(state);
        return;
    }
    if (state.sinkNamed(silentOutput::sinkName()))
        return;
    *silentOutputLoading_ = true;
    view_.loadModule("module-null-sink", silentOutput::moduleArguments(),
                     [loading = silentOutputLoading_](int error, std::uint32_t) {
                         *loading = false;
                         if (error != 0)
                             diagnostics::report(diagnostics::Category::audio,
                                                 "Couldn't prepare the silent output again: ", pa_strerror(error));
                     });
}

// By name: every sink of it, an earlier run's too.
void PulseAudioHardware::unloadSilentOutputs(const ServerState& state)
{
    for (const auto& [index, sink] : state.sinks) {
        if (sink.name != silentOutput::sinkName() || !sink.ownerModule
            || std::find(silentOutputsUnloading_.begin(), silentOutputsUnloading_.end(), *sink.ownerModule)
                != silentOutputsUnloading_.end())
            continue;
        silentOutputsUnloading_.push_back(*sink.ownerModule);
        view_.unloadModule(*sink.ownerModule, [](int error) {
            if (error != 0)
                diagnostics::report(diagnostics::Category::audio,
                                    "Couldn't remove the silent output: ", pa_strerror(error));
        });
    }
}

// The silent output the server holds that isn't on its way out.
const SinkFacts* PulseAudioHardware::silentOutputStaying(const ServerState& state) const
{
    const auto* sink = state.sinkNamed(silentOutput::sinkName());
    if (!sink)
        return nullptr;
    if (sink->ownerModule
        && std::find(silentOutputsUnloading_.begin(), silentOutputsUnloading_.end(), *sink->ownerModule)
            != silentOutputsUnloading_.end())
        return nullptr;
    return sink;
}

void PulseAudioHardware::startMonitoring(std::function<void(AudioChange)> onChange)
{
    stopMonitoring();
    {
        PulseConnection::Lock lock(view_.connection());
        monitoring_ = true;
        lostWhileMonitoring_ = !view_.current().ready;
        delivery_->generation = ++watchGeneration_;
    }
    delivery_->handler = std::move(onChange);
}

void PulseAudioHardware::stopMonitoring()
{
    delivery_->handler = nullptr;
    PulseConnection::Lock lock(view_.connection());
    monitoring_ = false;
    lostWhileMonitoring_ = false;
}

void PulseAudioHardware::setReplacement(Replacement replacement)
{
    PulseConnection::Lock lock(view_.connection());
    replacement_ = std::move(replacement);
}

void PulseAudioHardware::followDefault(const ServerState& state)
{
    const auto* sink = state.defaultSink();
    if (!sink)
        return; // between a removal and the server's next word, or no default at all
    if (const auto* row = rowPlayedBy(rows_, sink->index))
        defaultRow_ = DefaultRow{sink->index, sink->name, row->device};
    else if (!defaultRow_ || defaultRow_->sink != sink->index)
        defaultRow_.reset(); // one of ours, or a sink that plays no row
}

bool PulseAudioHardware::listDevices(const ServerState& state)
{
    auto rows = state.outputRows();
    if (rows != rows_)
        rows_ = std::move(rows);
    followDefault(state);
    std::vector<AudioDevice> devices;
    devices.reserve(rows_.size());
    for (const auto& row : rows_)
        if (!vanishedCardOutput_ || row.device.uid != vanishedCardOutput_->uid)
            devices.push_back(row.device);
    if (devices == devices_)
        return false;
    devices_ = std::move(devices);
    return true;
}

void PulseAudioHardware::changed(const ServerState& state, const ServerChange& change)
{
    using Kind = ServerChange::Kind;
    unanswered_ = false; // the server speaks
    switch (change.kind) {
    case Kind::ready:
        listDevices(state);
        keepSilentOutputAsAsked(state);
        if (monitoring_ && lostWhileMonitoring_) {
            lostWhileMonitoring_ = false;
            deliver(AudioChange::devices);
        }
        break;
    case Kind::lost:
        defaultRow_.reset();
        vanishedCardOutput_.reset();
        rows_.clear();
        devices_.clear();
        heldDisplay_.reset();
        profileChange_.reset();
        if (monitoring_) {
            lostWhileMonitoring_ = true;
            deliver(AudioChange::devices);
        }
        break;
    case Kind::server:
        followDefault(state);
        checkDisplayFallback(state);
        if (monitoring_)
            deliver(AudioChange::defaultOutput);
        break;
    case Kind::sink: {
        // The view has let a removed sink go, but names it the default until the server tells otherwise.
        std::optional<AudioDevice> vanished;
        if (change.removed && defaultRow_ && defaultRow_->sink == change.index
            && defaultRow_->sinkName == state.server.defaultSink) {
            vanished = defaultRow_->device;
            // Its card's record, which still offers it, is news of a moment ago.
            if (const auto* row = rowWithUID(rows_, vanished->uid); row && row->card)
                vanishedCardOutput_ = VanishedCardOutput{*row->card, row->device.uid};
        }
        // Only what decides the listing is a device change, not a volume or a play state.
        const bool listingChanged = listDevices(state);
        if (vanished) {
            defaultRow_.reset();
            replaceVanished(*vanished);
        }
        continueProfileChange(state);
        if (listingChanged && monitoring_)
            deliver(AudioChange::devices);
        break;
    }
    case Kind::card: {
        if (vanishedCardOutput_ && vanishedCardOutput_->card == change.index)
            vanishedCardOutput_.reset();
        const bool listingChanged = listDevices(state);
        continueProfileChange(state);
        if (listingChanged && monitoring_)
            deliver(AudioChange::devices);
        break;
    }
    default:
        break;
    }
}

// The server has moved the streams that followed the default to a fallback of
// its own choosing; asking for the list's choice now moves them on before they
// have played there for long.
void PulseAudioHardware::replaceVanished(const AudioDevice& vanished)
{
    if (replacement_.waitsForDisplays && vanished.transport == DeviceTransport::display) {
        // The display may come back: the silent output plays meanwhile, not the next device. It is
        // ranked to be the server's own fallback, and then the server, still naming the display
        // its chosen default, returns to it by itself the moment it is back.
        heldDisplay_ = vanished.uid;
        return;
    }
    if (profileChange_)
        return; // the card's sinks go because we asked for another profile
    for (const auto& uid : replacement_.candidates) {
        if (const auto* row = rowWithUID(rows_, uid)) {
            play(*row, view_.current());
            return;
        }
    }
}

void PulseAudioHardware::play(const OutputRow& row, const ServerState& state)
{
    if (row.sink) {
        profileChange_.reset();
        if (!row.isActive)
            view_.setSinkPort(*row.sink, row.port);
        use(state.sinkAt(*row.sink)->name);
        return;
    }
    const auto* card = row.card ? &state.cards.at(*row.card) : nullptr;
    if (!card || row.profiles.empty())
        return;
    const auto chosen = profileKeepingInput(*card, row.profiles);
    profileChange_ = ProfileChange{row.device.uid, state.epoch,
                                   std::chrono::steady_clock::now() + options_.profileChangeTimeout * 2};
    view_.setCardProfile(card->index, chosen, [refused = profileChange_->error, uid = row.device.uid](int error) {
        *refused = error;
        if (error != 0)
            diagnostics::report(diagnostics::Category::audio, "Couldn't set the profile for ", uid, ": ",
                                pa_strerror(error));
    });
}

// Not the operation's answer but the sink's arrival tells that the profile is in place.
void PulseAudioHardware::continueProfileChange(const ServerState& state)
{
    if (!profileChange_ || *profileChange_->error != 0)
        return;
    if (profileChange_->epoch != state.epoch || std::chrono::steady_clock::now() > profileChange_->deadline) {
        profileChange_.reset();
        return;
    }
    const auto* row = rowWithUID(rows_, profileChange_->uid);
    if (!row || !row->sink)
        return;
    play(*row, state); // the port, then the default; the change is done
}

// The server's first word after a held display vanished names its fallback:
// anything but the silent output is put right at once.
void PulseAudioHardware::checkDisplayFallback(const ServerState& state)
{
    if (!heldDisplay_)
        return;
    heldDisplay_.reset();
    if (state.server.defaultSink != silentOutput::sinkName() && state.sinkNamed(silentOutput::sinkName()))
        use(silentOutput::sinkName());
}

void PulseAudioHardware::use(const std::string& sink)
{
    view_.setDefaultSink(sink, [sink](int error) {
        if (error != 0)
            diagnostics::report(diagnostics::Category::audio, "Couldn't make the default output ", sink, ": ",
                                pa_strerror(error));
    });
}

void PulseAudioHardware::deliver(AudioChange change)
{
    mainQueue_->post([weak = std::weak_ptr<Delivery>(delivery_), generation = watchGeneration_, change] {
        const auto delivery = weak.lock();
        if (!delivery || delivery->generation != generation || !delivery->handler)
            return;
        const auto handler = delivery->handler; // the handler may stop monitoring
        handler(change);
    });
}

} // namespace quillmere
