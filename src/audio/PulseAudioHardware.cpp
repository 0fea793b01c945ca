#include "audio/PulseAudioHardware.h"

#include "audio/EventSoundEntry.h"
#include "audio/PulseConnection.h"
#include "audio/SilentOutput.h"
#include "audio/SinkFacts.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>

#include <algorithm>

namespace quillmere {

namespace {

constexpr auto watchedEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CARD);

// The hardware layer's own status for a device that went away ('!dev').
constexpr std::int32_t badDeviceStatus = 560227702;

void release(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

int contextError(pa_context* context, int fallback = PA_ERR_UNKNOWN)
{
    const int error = pa_context_errno(context);
    return error != 0 ? error : fallback;
}

} // namespace

PulseAudioHardware::PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue)
    : PulseAudioHardware(std::move(mainQueue), Options{})
{
}

PulseAudioHardware::PulseAudioHardware(std::shared_ptr<MainQueue> mainQueue, Options options)
    : mainQueue_(std::move(mainQueue)), options_(std::move(options)), delivery_(std::make_shared<Delivery>())
{
    PulseConnection::Options connectionOptions;
    connectionOptions.server = options_.server;
    connectionOptions.clientName = "Quillmere";
    connectionOptions.timeout = options_.timeout;
    connectionOptions.firstReconnectDelay = options_.firstReconnectDelay;
    connectionOptions.longestReconnectDelay = options_.longestReconnectDelay;
    connectionOptions.failFastWhenStalled = true;
    connection_ = std::make_unique<PulseConnection>(std::move(connectionOptions));

    PulseConnection::Lock lock(*connection_);
    connection_->setOnReady([this](pa_context* context) {
        if (!monitoring_)
            return;
        needsWatch_ = false;
        watch(context);
        release(pa_context_subscribe(context, watchedEvents, nullptr, nullptr));
        if (lostWhileMonitoring_) {
            lostWhileMonitoring_ = false;
            deliver(AudioChange::devices);
        }
    });
    connection_->setOnRecovered([this] {
        if (!monitoring_)
            return;
        if (pa_context* context = connection_->currentReadyContext(); context && needsWatch_) {
            needsWatch_ = false;
            watch(context);
            release(pa_context_subscribe(context, watchedEvents, nullptr, nullptr));
        }
        deliver(AudioChange::devices);
    });
    connection_->setOnLost([this] {
        if (!monitoring_)
            return;
        lostWhileMonitoring_ = true;
        deliver(AudioChange::devices);
    });
}

PulseAudioHardware::~PulseAudioHardware()
{
    delivery_->handler = nullptr;
    // Stops the loop thread first: no callback runs after this.
    connection_.reset();
}

// Reading

std::vector<SinkFacts> PulseAudioHardware::readSinks()
{
    struct Listing : PulseConnection::Call {
        using Call::Call;
        std::vector<SinkFacts> sinks;
    } listing(*connection_);
    connection_->run(listing, [&](pa_context* context) {
        return pa_context_get_sink_info_list(
            context,
            [](pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
                auto* listing = static_cast<Listing*>(userdata);
                if (eol < 0)
                    return listing->finish(contextError(context));
                if (eol > 0)
                    return listing->finish();
                listing->sinks.push_back(sinkFacts(*info));
            },
            &listing);
    });
    return std::move(listing.sinks);
}

PulseAudioHardware::ServerInfo PulseAudioHardware::readServerInfo()
{
    struct Reading : PulseConnection::Call {
        using Call::Call;
        ServerInfo info;
    } reading(*connection_);
    connection_->run(reading, [&](pa_context* context) {
        return pa_context_get_server_info(
            context,
            [](pa_context* context, const pa_server_info* info, void* userdata) {
                auto* reading = static_cast<Reading*>(userdata);
                if (!info)
                    return reading->finish(contextError(context));
                reading->info.name = info->server_name ? info->server_name : "";
                reading->info.defaultSink = info->default_sink_name ? info->default_sink_name : "";
                reading->finish();
            },
            &reading);
    });
    return std::move(reading.info);
}

std::optional<SinkFacts> PulseAudioHardware::readSink(const std::string& name)
{
    struct Reading : PulseConnection::Call {
        using Call::Call;
        std::optional<SinkFacts> sink;
    } reading(*connection_);
    connection_->run(reading, [&](pa_context* context) {
        return pa_context_get_sink_info_by_name(
            context, name.c_str(),
            [](pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
                auto* reading = static_cast<Reading*>(userdata);
                if (eol < 0) {
                    const int error = contextError(context);
                    return reading->finish(error == PA_ERR_NOENTITY ? 0 : error);
                }
                if (eol > 0)
                    return reading->finish();
                reading->sink = sinkFacts(*info);
            },
            &reading);
    });
    return std::move(reading.sink);
}

std::vector<AudioDevice> PulseAudioHardware::outputDevices()
{
    std::vector<SinkFacts> sinks;
    try {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::Budget budget(*connection_);
        sinks = readSinks();
        const auto cards = readCardProperties(*connection_);
        for (auto& sink : sinks)
            addCardProperties(sink, cards);
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't read audio devices", error.code());
    }
    return quillmere::outputDevices(sinks);
}

std::optional<std::uint32_t> PulseAudioHardware::defaultOutputID()
{
    try {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::Budget budget(*connection_);
        const auto info = readServerInfo();
        if (info.defaultSink.empty())
            return std::nullopt;
        if (const auto sink = readSink(info.defaultSink))
            return sink->index;
        return std::nullopt;
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't read audio state", error.code());
    }
}

PulseAudioHardware::ServerKind PulseAudioHardware::serverKind()
{
    try {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::Budget budget(*connection_);
        return readServerInfo().name.find("PipeWire") != std::string::npos ? ServerKind::pipeWire
                                                                           : ServerKind::pulseAudio;
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't read audio state", error.code());
    }
}

// Switching

void PulseAudioHardware::waitForDefaultSink(const std::string& name)
{
    // Leaves the last of the budget to the caller's other calls.
    while (readServerInfo().defaultSink != name) {
        if (connection_->remaining() < std::chrono::milliseconds(40))
            return; // the caller's confirming read tells the truth
        connection_->waitUntil([] { return false; }, std::chrono::milliseconds(10));
    }
}

void PulseAudioHardware::setOutput(const AudioDevice& device, bool followSystemSounds)
{
    PulseConnection::Lock lock(*connection_);
    PulseConnection::Budget budget(*connection_);
    // Only this one sink: a switch should not wait for the whole list to be read.
    std::optional<AudioDevice> target;
    try {
        if (const auto sink = readSink(device.uid))
            target = outputDevice(*sink);
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't read audio devices", error.code());
    }
    if (!target)
        throw AudioHardwareError(device.name + " is no longer connected", badDeviceStatus);

    ServerInfo server;
    try {
        server = readServerInfo();
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't read audio state", error.code());
    }
    const bool onPipeWire = server.name.find("PipeWire") != std::string::npos;

    if (server.defaultSink != target->uid) {
        try {
            PulseConnection::Call writing(*connection_);
            connection_->run(writing, [&](pa_context* context) {
                return pa_context_set_default_sink(
                    context, target->uid.c_str(),
                    [](pa_context* context, int success, void* userdata) {
                        static_cast<PulseConnection::Call*>(userdata)->finish(success ? 0 : contextError(context));
                    },
                    &writing);
            });
            // PipeWire's session manager applies the new default a moment later.
            if (onPipeWire)
                waitForDefaultSink(target->uid);
        } catch (const PulseError& error) {
            throw AudioHardwareError("Couldn't switch to " + target->name, error.code());
        }
    }

    // Event sounds: PipeWire plays them on the default output already.
    if (!followSystemSounds || onPipeWire)
        return;
    EventSoundEntry entry;
    try {
        entry = EventSoundEntry::read(*connection_);
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't read audio state", error.code());
    }
    if (entry.device() == target->uid)
        return;
    try {
        entry.writeDevice(*connection_, target->uid);
    } catch (const PulseError& error) {
        throw AudioHardwareError("Audio switched, but system sounds couldn't switch", error.code());
    }
}

// The silent output

void PulseAudioHardware::prepareSilentOutput()
{
    try {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::Budget budget(*connection_);
        silentOutput::prepare(*connection_);
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't prepare the silent output", error.code());
    }
}

void PulseAudioHardware::useSilentOutput()
{
    try {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::Budget budget(*connection_);
        silentOutput::makeDefault(*connection_);
    } catch (const PulseError& error) {
        throw AudioHardwareError("Couldn't switch to the silent output", error.code());
    }
}

void PulseAudioHardware::removeSilentOutput()
{
    try {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::Budget budget(*connection_);
        silentOutput::remove(*connection_);
    } catch (const PulseError&) {
        // A later run removes what is left.
    }
}

// Monitoring

void PulseAudioHardware::startMonitoring(std::function<void(AudioChange)> onChange)
{
    stopMonitoring();
    std::uint64_t generation = 0;
    std::optional<int> failure;
    {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::Budget budget(*connection_);
        try {
            pa_context* context = connection_->readyContext();
            monitoring_ = true;
            generation = ++watchGeneration_;
            connection_->setKeepConnected(true);
            watch(context);
            PulseConnection::Call subscribing(*connection_);
            connection_->run(subscribing, [&](pa_context* context) {
                return pa_context_subscribe(
                    context, watchedEvents,
                    [](pa_context* context, int success, void* userdata) {
                        static_cast<PulseConnection::Call*>(userdata)->finish(success ? 0 : contextError(context));
                    },
                    &subscribing);
            });
        } catch (const PulseError& error) {
            failure = error.code();
            if (connection_->isStalled()) {
                // Watch from the moment the frozen server answers again.
                monitoring_ = true;
                needsWatch_ = true;
                if (generation == 0)
                    generation = ++watchGeneration_;
                connection_->setKeepConnected(true);
            } else {
                monitoring_ = false;
                connection_->setKeepConnected(false);
            }
        }
        if (monitoring_) {
            delivery_->handler = std::move(onChange);
            delivery_->generation = generation;
        }
    }
    if (failure)
        throw AudioHardwareError("Couldn't watch audio device changes", *failure);
}

void PulseAudioHardware::stopMonitoring()
{
    delivery_->handler = nullptr;
    PulseConnection::Lock lock(*connection_);
    if (!monitoring_)
        return;
    monitoring_ = false;
    lostWhileMonitoring_ = false;
    needsWatch_ = false;
    connection_->setKeepConnected(false);
    if (pa_context* context = connection_->currentReadyContext()) {
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        release(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_NULL, nullptr, nullptr));
    }
}

std::string PulseAudioHardware::fingerprint(const SinkFacts& sink)
{
    const auto device = outputDevice(sink);
    if (!device)
        return {};
    return std::to_string(device->id) + '\n' + device->uid + '\n' + device->name + '\n' +
           std::string(rawValue(device->transport));
}

void PulseAudioHardware::deliver(AudioChange change)
{
    if (!monitoring_)
        return;
    mainQueue_->post([weak = std::weak_ptr<Delivery>(delivery_), generation = watchGeneration_, change] {
        const auto delivery = weak.lock();
        if (!delivery || delivery->generation != generation || !delivery->handler)
            return;
        const auto handler = delivery->handler; // the handler may stop monitoring
        handler(change);
    });
}

// Takes a snapshot of what decides the listing and the default, then reports
// only changes of those: a sink's volume or play state is no device change.
void PulseAudioHardware::watch(pa_context* context)
{
    defaultSinkKnown_ = false;
    sinksKnown_ = false;
    knownSinks_.clear();
    sinksArriving_.clear();

    static const pa_server_info_cb_t serverInfoArrived = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* self = static_cast<PulseAudioHardware*>(userdata);
        if (!info)
            return;
        const std::string defaultSink = info->default_sink_name ? info->default_sink_name : "";
        const bool changed = self->defaultSinkKnown_ && defaultSink != self->knownDefaultSink_;
        self->knownDefaultSink_ = defaultSink;
        self->defaultSinkKnown_ = true;
        if (changed)
            self->deliver(AudioChange::defaultOutput);
    };
    static const pa_sink_info_cb_t sinkListArrived = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* self = static_cast<PulseAudioHardware*>(userdata);
        if (eol < 0) {
            self->sinksArriving_.clear();
            return;
        }
        if (eol == 0) {
            self->sinksArriving_[info->index] = fingerprint(sinkFacts(*info));
            return;
        }
        const bool changed = self->sinksKnown_ && self->sinksArriving_ != self->knownSinks_;
        self->knownSinks_ = std::move(self->sinksArriving_);
        self->sinksArriving_.clear();
        self->sinksKnown_ = true;
        if (changed)
            self->deliver(AudioChange::devices);
    };
    static const pa_sink_info_cb_t sinkArrived = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* self = static_cast<PulseAudioHardware*>(userdata);
        if (eol != 0 || !info)
            return;
        auto print = fingerprint(sinkFacts(*info));
        auto& known = self->knownSinks_[info->index];
        const bool changed = known != print;
        known = std::move(print);
        if (changed)
            self->deliver(AudioChange::devices);
    };

    static const pa_sink_info_cb_t newSinkArrived = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* self = static_cast<PulseAudioHardware*>(userdata);
        if (eol == 0 && info)
            self->knownSinks_[info->index] = fingerprint(sinkFacts(*info));
    };

    pa_context_set_subscribe_callback(
        context,
        [](pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* userdata) {
            auto* self = static_cast<PulseAudioHardware*>(userdata);
            if (!self->monitoring_)
                return;
            const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            switch (facility) {
            case PA_SUBSCRIPTION_EVENT_SERVER:
                release(pa_context_get_server_info(context, serverInfoArrived, self));
                break;
            case PA_SUBSCRIPTION_EVENT_SINK:
                if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                    self->knownSinks_.erase(index);
                    self->deliver(AudioChange::devices);
                } else if (kind == PA_SUBSCRIPTION_EVENT_NEW) {
                    self->deliver(AudioChange::devices);
                    release(pa_context_get_sink_info_by_index(context, index, newSinkArrived, self));
                } else {
                    release(pa_context_get_sink_info_by_index(context, index, sinkArrived, self));
                }
                break;
            case PA_SUBSCRIPTION_EVENT_CARD:
                release(pa_context_get_sink_info_list(context, sinkListArrived, self));
                break;
            default:
                break;
            }
        },
        this);
    release(pa_context_get_server_info(context, serverInfoArrived, this));
    release(pa_context_get_sink_info_list(context, sinkListArrived, this));
}

} // namespace quillmere
