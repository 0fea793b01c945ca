#include "audio/PulseAudioHardware.h"

#include "audio/ServerView.h"
#include "audio/SilentOutput.h"
#include "core/Diagnostics.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <algorithm>
#include <utility>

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
    view_.inspect([this](const ServerState& state) {
        listDevices(Direction::output, state);
        listDevices(Direction::input, state);
    });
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

std::vector<AudioDevice> PulseAudioHardware::listedDevices(Direction direction)
{
    awaitFirstConnection();
    std::vector<AudioDevice> devices;
    int failure = 0;
    view_.inspect([&](const ServerState& state) {
        if (state.ready)
            devices = side(direction).devices;
        else
            failure = state.lastError != 0 ? state.lastError : PA_ERR_TIMEOUT;
    });
    if (failure != 0)
        throw AudioHardwareError("Couldn't read audio devices", failure);
    return devices;
}

std::vector<AudioDevice> PulseAudioHardware::outputDevices()
{
    return listedDevices(Direction::output);
}

std::vector<AudioDevice> PulseAudioHardware::inputDevices()
{
    return listedDevices(Direction::input);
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
            const auto* row = rowPlayedBy(outputs_.rows, sink->index);
            id = row ? row->device.id : sink->index;
        }
    });
    if (failure != 0)
        throw AudioHardwareError("Couldn't read audio state", failure);
    return id;
}

std::optional<std::uint32_t> PulseAudioHardware::defaultInputID()
{
    std::optional<std::uint32_t> id;
    int failure = 0;
    view_.inspect([&](const ServerState& state) {
        if (!state.ready) {
            failure = noConnection(state);
        } else if (const auto* source = state.defaultSource(); source && !isSinkMonitor(*source)) {
            const auto* row = rowCarriedBy(inputs_.rows, source->index);
            id = row ? row->device.id : source->index;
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

bool PulseAudioHardware::isDefault(Direction direction, const std::string& uid) const
{
    const auto& state = view_.current();
    const auto* node = direction == Direction::output ? state.defaultSink() : state.defaultSource();
    const auto* carried = node ? rowCarriedBy(side(direction).rows, node->index) : nullptr;
    return carried && carried->device.uid == uid;
}

bool PulseAudioHardware::switchTo(Direction direction, const AudioDevice& device, const std::function<bool()>& alsoDone)
{
    const auto& state = view_.current();
    if (!state.ready)
        throw AudioHardwareError("Couldn't read audio devices", noConnection(state));
    auto& chosen = side(direction);
    const auto* row = rowWithUID(chosen.rows, device.uid);
    if (!row)
        throw AudioHardwareError(device.name + " is no longer connected", badDeviceStatus);
    const auto target = *row;
    if (direction == Direction::input && !target.node) {
        if (const auto* ended = inputProfileFor(target, state).endedOutput) {
            const auto* played = rowCarriedBy(outputs_.rows, ended->index);
            throw AudioHardwareError("Couldn't switch to " + target.device.name + ": it would end "
                                         + (played ? played->device.name : ended->description) + ", which is playing",
                                     PA_ERR_BUSY);
        }
    }

    // Every write goes out at once; then one wait, bounded, for the server's answers.
    auto defaultOutcome = std::make_shared<SwitchOutcome>();
    const auto epoch = state.epoch;
    const bool changesProfile = !target.node;
    if (isDefault(direction, target.device.uid)) {
        *defaultOutcome = {true, 0};
    } else if (changesProfile) {
        play(direction, target, state);
        *defaultOutcome = {true, 0}; // the profile change's own outcome tells
    } else {
        play(direction, target, state, defaultOutcome);
    }

    // Confirmed once the view shows it: the server reports the change after its answer
    // (PipeWire's session manager applies it a moment later still).
    const auto profileRefused = [&] {
        return changesProfile && chosen.profileChange && *chosen.profileChange->error != 0;
    };
    const auto confirmed = [&] {
        return view_.current().epoch != epoch || profileRefused()
            || (defaultOutcome->answered && alsoDone()
                && (defaultOutcome->error != 0 || isDefault(direction, target.device.uid)));
    };
    const auto timeout = changesProfile ? options_.profileChangeTimeout : options_.timeout;
    if (!unanswered_ && !view_.connection().waitUntil(confirmed, timeout)) {
        // The caller's confirming read tells the truth; until the server speaks, don't wait again.
        unanswered_ = !defaultOutcome->answered;
        diagnostics::report(diagnostics::Category::audio, "The server hasn't answered the switch to ",
                            target.device.uid);
        return false;
    }
    if (view_.current().epoch != epoch)
        throw AudioHardwareError("Couldn't switch to " + target.device.name, PA_ERR_CONNECTIONTERMINATED);
    if (profileRefused()) {
        const int error = *chosen.profileChange->error;
        chosen.profileChange.reset();
        throw AudioHardwareError("Couldn't switch to " + target.device.name, error);
    }
    // Gone before the view heard of it: what the user is told is the same.
    if (defaultOutcome->answered && defaultOutcome->error == PA_ERR_NOENTITY)
        throw AudioHardwareError(device.name + " is no longer connected", badDeviceStatus);
    if (defaultOutcome->answered && defaultOutcome->error != 0)
        throw AudioHardwareError("Couldn't switch to " + target.device.name, defaultOutcome->error);
    return true;
}

void PulseAudioHardware::setOutput(const AudioDevice& device, bool followSystemSounds)
{
    PulseConnection::Lock lock(view_.connection());
    const auto& state = view_.current();
    // Event sounds: PipeWire plays them on the default output already, and so
    // does a PulseAudio without stream-restore, which keeps no place of their
    // own; a sink that doesn't exist yet can't be named, so they follow at the next switch.
    auto soundsOutcome = std::make_shared<SwitchOutcome>(SwitchOutcome{true, 0});
    const auto* row = state.ready ? rowWithUID(outputs_.rows, device.uid) : nullptr;
    const auto* sink = row && row->node ? state.sinkAt(*row->node) : nullptr;
    if (followSystemSounds && !state.server.isPipeWire() && state.hasRestoreEntries && sink) {
        RestoreEntry entry;
        entry.name = eventSoundEntry;
        if (const auto found = state.restoreEntries.find(eventSoundEntry); found != state.restoreEntries.end())
            entry = found->second;
        if (entry.device != sink->name) {
            *soundsOutcome = {};
            view_.writeRestoreEntry(entry, sink->name, true, [soundsOutcome](int error) {
                *soundsOutcome = {true, error};
            });
        }
    }
    if (!switchTo(Direction::output, device, [&] { return soundsOutcome->answered; }))
        return;
    if (soundsOutcome->answered && soundsOutcome->error != 0)
        throw AudioHardwareError("Audio switched, but system sounds couldn't switch", soundsOutcome->error);
}

void PulseAudioHardware::setInput(const AudioDevice& device)
{
    PulseConnection::Lock lock(view_.connection());
    switchTo(Direction::input, device, [] { return true; });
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
    outputs_.replacement = std::move(replacement);
}

void PulseAudioHardware::setInputReplacement(Replacement replacement)
{
    PulseConnection::Lock lock(view_.connection());
    inputs_.replacement = std::move(replacement);
}

void PulseAudioHardware::followDefault(Direction direction, const ServerState& state)
{
    auto& followed = side(direction);
    const auto* node = direction == Direction::output ? state.defaultSink() : state.defaultSource();
    if (!node)
        return; // between a removal and the server's next word, or no default at all
    if (const auto* row = rowCarriedBy(followed.rows, node->index))
        followed.defaultRow = DefaultRow{node->index, node->name, row->device};
    else if (!followed.defaultRow || followed.defaultRow->node != node->index)
        followed.defaultRow.reset(); // one of ours, a monitor, or a node that carries no row
}

bool PulseAudioHardware::listDevices(Direction direction, const ServerState& state)
{
    auto& listed = side(direction);
    auto rows = direction == Direction::output ? state.outputRows() : state.inputRows();
    if (rows != listed.rows)
        listed.rows = std::move(rows);
    followDefault(direction, state);
    return listChoosableDevices(direction, state);
}

bool PulseAudioHardware::listChoosableDevices(Direction direction, const ServerState& state)
{
    auto& listed = side(direction);
    std::vector<AudioDevice> devices;
    devices.reserve(listed.rows.size());
    for (const auto& row : listed.rows)
        if ((!listed.vanishedCardDevice || row.device.uid != listed.vanishedCardDevice->uid)
            && !endsOutputInUse(direction, row, state))
            devices.push_back(row.device);
    if (devices == listed.devices)
        return false;
    listed.devices = std::move(devices);
    return true;
}

// A microphone is never worth the sound the user hears; once the output is idle it may end for an input.
bool PulseAudioHardware::endsOutputInUse(Direction direction, const DeviceRow& row, const ServerState& state) const
{
    return direction == Direction::input && !row.node && inputProfileFor(row, state).endedOutput;
}

PulseAudioHardware::InputProfile PulseAudioHardware::inputProfileFor(const DeviceRow& row,
                                                                     const ServerState& state) const
{
    const auto found = row.card ? state.cards.find(*row.card) : state.cards.end();
    if (found == state.cards.end() || row.profiles.empty())
        return {};
    const auto& card = found->second;
    // The card's outputs in use, the default first.
    std::vector<const SinkFacts*> inUse;
    for (const auto& [index, sink] : state.sinks) {
        if (sink.card != card.index)
            continue;
        if (sink.name == state.server.defaultSink)
            inUse.insert(inUse.begin(), &sink);
        else if (std::any_of(state.streams.begin(), state.streams.end(),
                             [&](const auto& each) { return each.second.sink == index && !each.second.corked; }))
            inUse.push_back(&sink);
    }
    if (auto profile = profileKeepingPlayingOutputs(card, row.profiles, inUse); !profile.empty())
        return {std::move(profile)};
    // Told by the output the usual choice would end, the default before any other.
    const auto preferred = profileKeepingOutput(card, row.profiles);
    const auto ended = std::find_if(inUse.begin(), inUse.end(), [&](const SinkFacts* sink) {
        return !profileKeeps(Direction::output, card, *sink, preferred);
    });
    return {{}, ended == inUse.end() ? inUse.front() : *ended};
}

void PulseAudioHardware::changed(const ServerState& state, const ServerChange& change)
{
    using Kind = ServerChange::Kind;
    const auto tell = [this](bool told, AudioChange change) {
        if (told && monitoring_)
            deliver(change);
    };
    // The server speaks: what it was asked while it said nothing may land after the
    // model last looked, so the model looks again, as after any device change.
    if (std::exchange(unanswered_, false)) {
        tell(true, AudioChange::devices);
        tell(true, AudioChange::inputDevices);
    }
    switch (change.kind) {
    case Kind::ready:
        listDevices(Direction::output, state);
        listDevices(Direction::input, state);
        outputs_.seenDefault = state.server.defaultSink;
        inputs_.seenDefault = state.server.defaultSource;
        keepSilentOutputAsAsked(state);
        if (monitoring_ && lostWhileMonitoring_) {
            lostWhileMonitoring_ = false;
            deliver(AudioChange::devices);
            deliver(AudioChange::inputDevices);
        }
        break;
    case Kind::lost:
        outputs_ = Side{{}, {}, {}, {}, std::move(outputs_.replacement), {}, {}};
        inputs_ = Side{{}, {}, {}, {}, std::move(inputs_.replacement), {}, {}};
        heldDisplay_.reset();
        if (monitoring_) {
            lostWhileMonitoring_ = true;
            deliver(AudioChange::devices);
            deliver(AudioChange::inputDevices);
        }
        break;
    case Kind::server: {
        followDefault(Direction::output, state);
        followDefault(Direction::input, state);
        // Anything but a new default source (the server's name, its restart) is the outputs' concern, as ever.
        const bool inputChanged = state.server.defaultSource != inputs_.seenDefault;
        const bool outputChanged = state.server.defaultSink != outputs_.seenDefault || !inputChanged;
        if (outputChanged)
            checkDisplayFallback(state);
        outputs_.seenDefault = state.server.defaultSink;
        inputs_.seenDefault = state.server.defaultSource;
        tell(outputChanged, AudioChange::defaultOutput);
        tell(inputChanged, AudioChange::defaultInput);
        tell(listChoosableDevices(Direction::input, state), AudioChange::inputDevices); // the card's output in use
        break;
    }
    case Kind::sink:
    case Kind::source: {
        const auto direction = change.kind == Kind::sink ? Direction::output : Direction::input;
        auto& changedSide = side(direction);
        const auto& defaultName =
            direction == Direction::output ? state.server.defaultSink : state.server.defaultSource;
        // The view has let a removed node go, but names it the default until the server tells otherwise.
        std::optional<AudioDevice> vanished;
        if (change.removed && changedSide.defaultRow && changedSide.defaultRow->node == change.index
            && changedSide.defaultRow->nodeName == defaultName) {
            vanished = changedSide.defaultRow->device;
            // Its card's record, which still offers it, is news of a moment ago.
            if (const auto* row = rowWithUID(changedSide.rows, vanished->uid); row && row->card)
                changedSide.vanishedCardDevice = VanishedCardDevice{*row->card, row->device.uid};
        }
        // Only what decides the listing is a device change, not a volume or a play state.
        const bool listingChanged = listDevices(direction, state);
        const bool inputsChanged = direction == Direction::output && listChoosableDevices(Direction::input, state);
        if (vanished) {
            changedSide.defaultRow.reset();
            replaceVanished(direction, *vanished);
        }
        continueProfileChange(Direction::output, state);
        continueProfileChange(Direction::input, state);
        tell(listingChanged, direction == Direction::output ? AudioChange::devices : AudioChange::inputDevices);
        tell(inputsChanged, AudioChange::inputDevices);
        break;
    }
    case Kind::stream:
        // A stream that starts or stops playing on a card's output decides which of its inputs can be chosen.
        tell(listChoosableDevices(Direction::input, state), AudioChange::inputDevices);
        break;
    case Kind::card: {
        for (auto* each : {&outputs_, &inputs_})
            if (each->vanishedCardDevice && each->vanishedCardDevice->card == change.index)
                each->vanishedCardDevice.reset();
        const bool outputsChanged = listDevices(Direction::output, state);
        const bool inputsChanged = listDevices(Direction::input, state);
        continueProfileChange(Direction::output, state);
        continueProfileChange(Direction::input, state);
        tell(outputsChanged, AudioChange::devices);
        tell(inputsChanged, AudioChange::inputDevices);
        break;
    }
    default:
        break;
    }
}

// The server has moved the streams that followed the default to a fallback of
// its own choosing; asking for the list's choice now moves them on before they
// have played (or recorded) there for long.
void PulseAudioHardware::replaceVanished(Direction direction, const AudioDevice& vanished)
{
    const auto& replaced = side(direction);
    if (direction == Direction::output && replaced.replacement.waitsForDisplays
        && vanished.transport == DeviceTransport::display) {
        // The display may come back: the silent output plays meanwhile, not the next device. It is
        // ranked to be the server's own fallback, and then the server, still naming the display
        // its chosen default, returns to it by itself the moment it is back.
        heldDisplay_ = vanished.uid;
        return;
    }
    // A profile change recreates every node of its card, of both directions, because we asked for it.
    if (outputs_.profileChange || inputs_.profileChange)
        return;
    for (const auto& uid : replaced.replacement.candidates) {
        if (const auto* row = rowWithUID(replaced.rows, uid);
            row && !endsOutputInUse(direction, *row, view_.current())) {
            play(direction, *row, view_.current());
            return;
        }
    }
}

void PulseAudioHardware::play(Direction direction, const DeviceRow& row, const ServerState& state,
                              std::shared_ptr<SwitchOutcome> outcome)
{
    auto& played = side(direction);
    if (row.node) {
        played.profileChange.reset();
        if (direction == Direction::output) {
            if (!row.isActive)
                view_.setSinkPort(*row.node, row.port);
            use(direction, state.sinkAt(*row.node)->name, std::move(outcome));
        } else {
            if (!row.isActive)
                view_.setSourcePort(*row.node, row.port);
            use(direction, state.sourceAt(*row.node)->name, std::move(outcome));
        }
        return;
    }
    const auto* card = row.card ? &state.cards.at(*row.card) : nullptr;
    if (!card || row.profiles.empty())
        return;
    const auto chosen =
        direction == Direction::output ? profileKeepingInput(*card, row.profiles) : inputProfileFor(row, state).profile;
    if (chosen.empty())
        return; // it would end an output in use
    played.profileChange = ProfileChange{row.device.uid, state.epoch,
                                         std::chrono::steady_clock::now() + options_.profileChangeTimeout * 2};
    view_.setCardProfile(card->index, chosen, [refused = played.profileChange->error, uid = row.device.uid](int error) {
        *refused = error;
        if (error != 0)
            diagnostics::report(diagnostics::Category::audio, "Couldn't set the profile for ", uid, ": ",
                                pa_strerror(error));
    });
}

// Not the operation's answer but the node's arrival tells that the profile is in place.
void PulseAudioHardware::continueProfileChange(Direction direction, const ServerState& state)
{
    auto& changing = side(direction);
    if (!changing.profileChange || *changing.profileChange->error != 0)
        return;
    if (changing.profileChange->epoch != state.epoch
        || std::chrono::steady_clock::now() > changing.profileChange->deadline) {
        changing.profileChange.reset();
        return;
    }
    const auto* row = rowWithUID(changing.rows, changing.profileChange->uid);
    if (!row || !row->node)
        return;
    play(direction, *row, state); // the port, then the default; the change is done
}

// The server's first word after a held display vanished names its fallback:
// anything but the silent output is put right at once.
void PulseAudioHardware::checkDisplayFallback(const ServerState& state)
{
    if (!heldDisplay_)
        return;
    heldDisplay_.reset();
    if (state.server.defaultSink != silentOutput::sinkName() && state.sinkNamed(silentOutput::sinkName()))
        use(Direction::output, silentOutput::sinkName());
}

void PulseAudioHardware::use(Direction direction, const std::string& node, std::shared_ptr<SwitchOutcome> outcome)
{
    auto done = [node, direction, outcome = std::move(outcome)](int error) {
        if (outcome)
            *outcome = {true, error};
        else if (error != 0)
            diagnostics::report(diagnostics::Category::audio, "Couldn't make the default ",
                                direction == Direction::output ? "output " : "input ", node, ": ", pa_strerror(error));
    };
    if (direction == Direction::output)
        view_.setDefaultSink(node, std::move(done));
    else
        view_.setDefaultSource(node, std::move(done));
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
