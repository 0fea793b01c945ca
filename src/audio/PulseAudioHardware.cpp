#include "audio/PulseAudioHardware.h"

#include "audio/ServerView.h"
#include "audio/SilentOutput.h"
#include "audio/SinkFacts.h"
#include "core/Diagnostics.h"

#include <pulse/def.h>
#include <pulse/error.h>

namespace quillmere {

namespace {

// The hardware layer's own status for a device that went away ('!dev').
constexpr std::int32_t badDeviceStatus = 560227702;
// Where PulseAudio plays event and alert sounds.
constexpr const char* eventSoundEntry = "sink-input-by-media-role:event";

ServerView::Options viewOptions(const PulseAudioHardware::Options& options)
{
    ServerView::Options view;
    view.server = options.server;
    view.clientName = "Quillmere";
    view.firstReconnectDelay = options.firstReconnectDelay;
    view.longestReconnectDelay = options.longestReconnectDelay;
    return view;
}

int noConnection(const ServerState& state)
{
    return state.lastError != 0 ? state.lastError : PA_ERR_CONNECTIONREFUSED;
}

// What decides a sink's listing: a change of anything else (volume, play state) is no device change.
std::string fingerprint(const SinkFacts& sink)
{
    const auto device = outputDevice(sink);
    if (!device)
        return {};
    return std::to_string(device->id) + '\n' + device->uid + '\n' + device->name + '\n'
        + std::string(rawValue(device->transport));
}

} // namespace

PulseAudioHardware::PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue)
    : PulseAudioHardware(std::move(mainQueue), Options{})
{
}

PulseAudioHardware::PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, Options options)
    : PulseAudioHardware(mainQueue, std::make_shared<ServerView>(viewOptions(options)), options)
{
}

PulseAudioHardware::PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<ServerView> view,
                                       Options options)
    : mainQueue_(std::move(mainQueue))
    , options_(std::move(options))
    , view_(std::move(view))
    , delivery_(std::make_shared<Delivery>())
{
    listener_ =
        view_->addListener([this](const ServerState& state, const ServerChange& change) { changed(state, change); });
}

PulseAudioHardware::~PulseAudioHardware()
{
    delivery_->handler = nullptr;
    view_->removeListener(listener_);
}

ServerState PulseAudioHardware::readyState(const char* failure)
{
    // Once, at start: connecting and the first full read take a moment longer than a call.
    auto state = view_->settledState(std::max<Duration>(options_.timeout, std::chrono::seconds(1)));
    if (!state.ready)
        throw AudioHardwareError(failure, noConnection(state));
    return state;
}

std::vector<AudioDevice> PulseAudioHardware::outputDevices()
{
    const auto state = readyState("Couldn't read audio devices");
    CardProperties cards;
    for (const auto& [index, card] : state.cards)
        cards.emplace(index, card.properties);
    std::vector<SinkFacts> sinks;
    for (const auto& [index, sink] : state.sinks) {
        sinks.push_back(sink);
        addCardProperties(sinks.back(), cards);
    }
    return quillmere::outputDevices(sinks);
}

std::optional<std::uint32_t> PulseAudioHardware::defaultOutputID()
{
    PulseConnection::Lock lock(view_->connection());
    const auto& state = view_->current();
    if (!state.ready)
        throw AudioHardwareError("Couldn't read audio state", noConnection(state));
    if (const auto* sink = state.defaultSink())
        return sink->index;
    return std::nullopt;
}

PulseAudioHardware::ServerKind PulseAudioHardware::serverKind()
{
    return readyState("Couldn't read audio state").server.isPipeWire() ? ServerKind::pipeWire : ServerKind::pulseAudio;
}

void PulseAudioHardware::setOutput(const AudioDevice& device, bool followSystemSounds)
{
    PulseConnection::Lock lock(view_->connection());
    const auto& state = view_->current();
    if (!state.ready)
        throw AudioHardwareError("Couldn't read audio devices", noConnection(state));
    const auto* sink = state.sinkNamed(device.uid);
    const auto target = sink ? outputDevice(*sink) : std::nullopt;
    if (!target)
        throw AudioHardwareError(device.name + " is no longer connected", badDeviceStatus);
    const bool onPipeWire = state.server.isPipeWire();

    // Both writes go out at once; then one wait, bounded, for the server's answers.
    struct Outcome {
        bool answered = false;
        int error = 0;
    };
    auto defaultOutcome = std::make_shared<Outcome>();
    auto soundsOutcome = std::make_shared<Outcome>();
    const auto epoch = state.epoch;
    if (state.server.defaultSink != target->uid)
        view_->setDefaultSink(target->uid, [defaultOutcome](int error) { *defaultOutcome = {true, error}; });
    else
        *defaultOutcome = {true, 0};

    // Event sounds: PipeWire plays them on the default output already.
    if (followSystemSounds && !onPipeWire) {
        if (!state.hasRestoreEntries)
            throw AudioHardwareError("Couldn't read audio state", PA_ERR_NOEXTENSION);
        RestoreEntry entry;
        entry.name = eventSoundEntry;
        if (const auto found = state.restoreEntries.find(eventSoundEntry); found != state.restoreEntries.end())
            entry = found->second;
        if (entry.device != target->uid)
            view_->writeRestoreEntry(entry, target->uid, true, [soundsOutcome](int error) {
                *soundsOutcome = {true, error};
            });
        else
            *soundsOutcome = {true, 0};
    } else {
        *soundsOutcome = {true, 0};
    }

    // Confirmed once the view shows it: the server reports the change after its answer
    // (PipeWire's session manager applies it a moment later still).
    const auto confirmed = [&] {
        return view_->current().epoch != epoch
            || (defaultOutcome->answered && soundsOutcome->answered
                && (defaultOutcome->error != 0 || view_->current().server.defaultSink == target->uid));
    };
    if (!unanswered_ && !view_->connection().waitUntil(confirmed, options_.timeout)) {
        // The caller's confirming read tells the truth; until the server speaks, don't wait again.
        unanswered_ = !defaultOutcome->answered;
        diagnostics::report(diagnostics::Category::audio, "The server hasn't answered the switch to ", target->uid);
        return;
    }
    if (view_->current().epoch != epoch)
        throw AudioHardwareError("Couldn't switch to " + target->name, PA_ERR_CONNECTIONTERMINATED);
    // Gone before the view heard of it: what the user is told is the same.
    if (defaultOutcome->answered && defaultOutcome->error == PA_ERR_NOENTITY)
        throw AudioHardwareError(device.name + " is no longer connected", badDeviceStatus);
    if (defaultOutcome->answered && defaultOutcome->error != 0)
        throw AudioHardwareError("Couldn't switch to " + target->name, defaultOutcome->error);
    if (soundsOutcome->answered && soundsOutcome->error != 0)
        throw AudioHardwareError("Audio switched, but system sounds couldn't switch", soundsOutcome->error);
}

// The silent output: each waits, at most one deadline, for the server to show what it asked for.

void PulseAudioHardware::prepareSilentOutput()
{
    PulseConnection::Lock lock(view_->connection());
    if (!view_->current().ready)
        throw AudioHardwareError("Couldn't prepare the silent output", noConnection(view_->current()));
    if (view_->current().sinkNamed(silentOutput::sinkName()))
        return;
    auto outcome = std::make_shared<std::optional<int>>();
    view_->loadModule("module-null-sink", silentOutput::moduleArguments(),
                      [outcome](int error, std::uint32_t) { *outcome = error; });
    view_->connection().waitUntil(
        [&] { return (*outcome && **outcome != 0) || view_->current().sinkNamed(silentOutput::sinkName()); },
        options_.timeout);
    if (*outcome && **outcome != 0)
        throw AudioHardwareError("Couldn't prepare the silent output", **outcome);
}

void PulseAudioHardware::useSilentOutput()
{
    prepareSilentOutput();
    PulseConnection::Lock lock(view_->connection());
    // Left alone when the server fell back to it: the server then still names
    // the display as the chosen default and returns to it by itself.
    if (view_->current().server.defaultSink == silentOutput::sinkName())
        return;
    auto outcome = std::make_shared<std::optional<int>>();
    view_->setDefaultSink(silentOutput::sinkName(), [outcome](int error) { *outcome = error; });
    view_->connection().waitUntil(
        [&] { return (*outcome && **outcome != 0) || view_->current().server.defaultSink == silentOutput::sinkName(); },
        options_.timeout);
    if (*outcome && **outcome != 0)
        throw AudioHardwareError("Couldn't switch to the silent output", **outcome);
}

void PulseAudioHardware::removeSilentOutput()
{
    PulseConnection::Lock lock(view_->connection());
    // Every sink of that name, an earlier run's too; what fails now a later run removes.
    for (const auto& [index, sink] : view_->current().sinks)
        if (sink.name == silentOutput::sinkName() && sink.ownerModule)
            view_->unloadModule(*sink.ownerModule);
}

void PulseAudioHardware::startMonitoring(std::function<void(AudioChange)> onChange)
{
    stopMonitoring();
    PulseConnection::Lock lock(view_->connection());
    monitoring_ = true;
    lostWhileMonitoring_ = !view_->current().ready;
    rememberSinks(view_->current());
    delivery_->handler = std::move(onChange);
    delivery_->generation = ++watchGeneration_;
}

void PulseAudioHardware::stopMonitoring()
{
    delivery_->handler = nullptr;
    PulseConnection::Lock lock(view_->connection());
    monitoring_ = false;
    lostWhileMonitoring_ = false;
}

void PulseAudioHardware::rememberSinks(const ServerState& state)
{
    knownSinks_.clear();
    for (const auto& [index, sink] : state.sinks)
        knownSinks_[index] = fingerprint(sink);
}

void PulseAudioHardware::changed(const ServerState& state, const ServerChange& change)
{
    using Kind = ServerChange::Kind;
    unanswered_ = false; // the server speaks
    if (!monitoring_)
        return;
    switch (change.kind) {
    case Kind::ready:
        rememberSinks(state);
        if (lostWhileMonitoring_) {
            lostWhileMonitoring_ = false;
            deliver(AudioChange::devices);
        }
        break;
    case Kind::lost:
        lostWhileMonitoring_ = true;
        knownSinks_.clear();
        deliver(AudioChange::devices);
        break;
    case Kind::server:
        deliver(AudioChange::defaultOutput);
        break;
    case Kind::sink: {
        if (change.removed) {
            knownSinks_.erase(change.index);
            deliver(AudioChange::devices);
            break;
        }
        const auto* sink = state.sinkAt(change.index);
        if (!sink)
            break;
        auto print = fingerprint(*sink);
        auto [known, added] = knownSinks_.try_emplace(change.index);
        if (added || known->second != print) {
            known->second = std::move(print);
            deliver(AudioChange::devices);
        }
        break;
    }
    case Kind::card:
        deliver(AudioChange::devices);
        break;
    default:
        break;
    }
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
