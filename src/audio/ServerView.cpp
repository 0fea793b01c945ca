/*
 * Keeps a copy of the audio server's state, filled by libpulse's asynchronous callbacks, and sends
 * writes whose outcome comes back through a callback. Each new connection empties the copy,
 * subscribes to changes and starts a full read; when the countdown of first reads runs out, the
 * copy is marked ready and listeners begin to hear of changes. After that, an event makes the view
 * read a record again or erase it. Writes wait in a list until the server answers, the operation
 * is cancelled or the connection goes, and that list and the copy share the connection's lock. The
 * methods that look at the copy, wait or manage listeners take the lock themselves; those that
 * write don't, and await() holds it around them.
 */
#include "audio/ServerView.h"

#include "core/Diagnostics.h"
#include "core/UTF8Text.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <charconv>
#include <cstring>

namespace quillmere {

namespace {

// Each kind named here has its case in the subscription callback in connected(). The
// stream-restore database isn't among them: it has a subscription of its own.
constexpr auto watchedEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
    | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_CLIENT | PA_SUBSCRIPTION_MASK_CARD);

// Owns one reference to an operation the view does not follow further.
struct OperationReference {
    explicit OperationReference(pa_operation* operation)
        : operation(operation)
    {
    }
    // Giving up the reference doesn't cancel the operation: libpulse keeps its own until the
    // answer came, so the callback still runs.
    ~OperationReference()
    {
        if (operation)
            pa_operation_unref(operation);
    }
    // A copy would release the same reference a second time.
    OperationReference(const OperationReference&) = delete;
    OperationReference& operator=(const OperationReference&) = delete;
    pa_operation* operation;
};

// The error to report for a call that failed. Never 0 with the default fallback, even when the
// context is null or has no error set, because a write's outcome of 0 means success.
int errorOf(pa_context* context, int fallback = PA_ERR_UNKNOWN)
{
    const int error = context ? pa_context_errno(context) : 0;
    return error != 0 ? error : fallback;
}

// Names need not be UTF-8 on Linux; what the program keeps and writes must be.
std::string text(const char* value)
{
    return value ? utf8::repaired(value) : std::string();
}

// A missing list and a missing key both give an empty text, so callers test for empty only.
std::string property(const pa_proplist* properties, const char* key)
{
    return text(properties ? pa_proplist_gets(properties, key) : nullptr);
}

// Takes the text only when all of it is one number that fits the type: "42" gives 42, while "",
// "42 " and, for 32 unsigned bits, "4294967296" give nothing.
template <typename Number>
std::optional<Number> number(const std::string& text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The group PulseAudio remembers a stream's target under, as the server names it.
std::string restoreGroup(const pa_proplist* properties)
{
    // The server's own note of the group wins over one worked out here, so that the name matches
    // the key in its database.
    if (auto cached = property(properties, "module-stream-restore.id"); !cached.empty())
        return cached;
    // The order decides: the first property that isn't empty names the group. A stream with the
    // role "music" and an application ID belongs to "sink-input-by-media-role:music", whatever its
    // ID is.
    const std::pair<const char*, const char*> keys[] = {
        {PA_PROP_MEDIA_ROLE, "sink-input-by-media-role:"},
        {PA_PROP_APPLICATION_ID, "sink-input-by-application-id:"},
        {PA_PROP_APPLICATION_NAME, "sink-input-by-application-name:"},
        {PA_PROP_MEDIA_NAME, "sink-input-by-media-name:"},
    };
    for (const auto& [key, prefix] : keys)
        if (auto value = property(properties, key); !value.empty())
            return prefix + value;
    return "";
}

StreamRecord streamRecord(const pa_sink_input_info& info)
{
    StreamRecord stream;
    stream.index = info.index;
    stream.sink = info.sink;
    stream.client = info.client;
    stream.corked = info.corked != 0;
    // 0 stands for a stream that doesn't tell its process, or tells something that isn't a number;
    // processIDOf() then asks the stream's client.
    stream.processID = number<std::int32_t>(property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID)).value_or(0);
    stream.applicationID = property(info.proplist, PA_PROP_APPLICATION_ID);
    stream.applicationName = property(info.proplist, PA_PROP_APPLICATION_NAME);
    stream.binary = property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    stream.mediaRole = property(info.proplist, PA_PROP_MEDIA_ROLE);
    stream.restoreGroup = restoreGroup(info.proplist);
    stream.nodeID = number<std::uint32_t>(property(info.proplist, "object.id"));
    stream.serial = property(info.proplist, "object.serial");
    return stream;
}

RestoreEntry restoreEntry(const pa_ext_stream_restore_info& info)
{
    RestoreEntry entry;
    entry.name = info.name ? info.name : ""; // the server's own key: kept byte for byte
    entry.channelMap = info.channel_map;
    entry.volume = info.volume;
    // Null and empty both become absent, so going from one to the other doesn't count as a change
    // of device in readRestoreEntries().
    if (info.device && *info.device)
        entry.device = info.device;
    entry.mute = info.mute;
    return entry;
}

} // namespace

// The pointer leads into this state's own records: it must not be used once the record is erased
// or the state is replaced or destroyed. The same holds for the other lookups that return
// pointers.
const SinkFacts* ServerState::sinkAt(std::uint32_t index) const
{
    const auto found = sinks.find(index);
    return found == sinks.end() ? nullptr : &found->second;
}

const SinkFacts* ServerState::sinkNamed(const std::string& name) const
{
    // An empty name means there is none, as with a server that has no default sink, and must not
    // match a sink whose name is empty.
    if (name.empty())
        return nullptr;
    for (const auto& [index, sink] : sinks)
        if (sink.name == name)
            return &sink;
    return nullptr;
}

const SourceFacts* ServerState::sourceAt(std::uint32_t index) const
{
    const auto found = sources.find(index);
    return found == sources.end() ? nullptr : &found->second;
}

const SourceFacts* ServerState::sourceNamed(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    for (const auto& [index, source] : sources)
        if (source.name == name)
            return &source;
    return nullptr;
}

// Accepts a sink's name or the identifier of a card's output, which contains a "/". A card's
// output gives a sink only while its row is active and has a node; otherwise the result is null.
const SinkFacts* ServerState::sinkPlaying(const std::string& uid) const
{
    if (const auto* sink = sinkNamed(uid))
        return sink;
    if (uid.find('/') == std::string::npos) // no card output's
        return nullptr;
    const auto rows = outputRows();
    const auto* row = rowWithUID(rows, uid);
    // The result comes from sinks, not from the local rows, so it stays valid after they are gone.
    return row && row->node && row->isActive ? sinkAt(*row->node) : nullptr;
}

const StreamRecord* ServerState::stream(std::uint32_t index) const
{
    const auto found = streams.find(index);
    return found == streams.end() ? nullptr : &found->second;
}

// Absent when the sink has no such property or its value isn't a whole number.
std::optional<std::uint32_t> ServerState::nodeIDOf(const SinkFacts& sink) const
{
    const auto found = sink.properties.find("object.id");
    return found == sink.properties.end() ? std::nullopt : number<std::uint32_t>(found->second);
}

// A stream that names no process takes its client's: with processID 0 and a client recorded with
// 4321, the result is 4321. The client is looked up at the time of the call, so it doesn't matter
// whether stream or client was read first. 0 when neither is known.
std::int32_t ServerState::processIDOf(const StreamRecord& stream) const
{
    if (stream.processID > 0)
        return stream.processID;
    const auto client = clients.find(stream.client);
    return client == clients.end() ? 0 : client->second.processID;
}

std::vector<OutputRow> ServerState::outputRows() const
{
    // The namespace is needed: the bare name would find this method, which takes no arguments.
    return quillmere::outputRows(sinks, cards);
}

std::vector<InputRow> ServerState::inputRows() const
{
    return quillmere::inputRows(sources, cards);
}

std::vector<AudioDevice> ServerState::listedOutputs() const
{
    std::vector<AudioDevice> devices;
    // The rows are a temporary made for this loop, so their devices can be moved out.
    for (auto& row : outputRows())
        devices.push_back(std::move(row.device));
    return devices;
}

// A write in flight: its outcome is reported once, also when the connection goes first.
struct ServerView::Write {
    ServerView* view = nullptr;
    // Moved out and called by finishWrite(), which passes it the index below.
    std::function<void(int error, std::uint32_t index)> done;
    std::uint32_t index = PA_INVALID_INDEX; // what a load answered
    // One reference, owned by the write until finishWrite() releases it.
    pa_operation* operation = nullptr;
    bool finished = false;
};

ServerView::ServerView(Options options)
    : options_(std::move(options))
{
    PulseConnection::Options connectionOptions;
    connectionOptions.server = options_.server;
    connectionOptions.clientName = options_.clientName;
    connectionOptions.firstReconnectDelay = options_.firstReconnectDelay;
    connectionOptions.longestReconnectDelay = options_.longestReconnectDelay;
    connection_ = std::make_unique<PulseConnection>(std::move(connectionOptions));

    PulseConnection::Lock lock(*connection_);
    // The callbacks are in place before connectSoon(), so that the first connection can't be
    // missed.
    connection_->setOnReady([this](pa_context* context) { connected(context); });
    connection_->setOnLost([this] { lost(PA_ERR_CONNECTIONTERMINATED); });
    // While the view is ready, a failure doesn't touch its error. Failures are counted only until
    // the view was ready once, for settledState(), and the signal makes its wait look at the count
    // again.
    connection_->setOnFailed([this](int error) {
        if (!state_.ready)
            state_.lastError = error;
        if (!wasReady_)
            ++failedFirstAttempts_;
        connection_->signal();
    });
    connection_->setKeepConnected(true);
    connection_->connectSoon();
}

ServerView::~ServerView()
{
    {
        PulseConnection::Lock lock(*connection_);
        // Listeners go first, so that neither the writes failed next nor the end of the connection
        // reaches them. The callbacks of pending writes do still run, here and with the lock held,
        // so what they use must still exist.
        listeners_.clear();
        failWrites(PA_ERR_CONNECTIONTERMINATED);
    }
    // Stops the loop thread while the connection is still there for its last callbacks.
    connection_->stop();
}

// A copy made under the lock: the caller can keep it, but it no longer follows the server.
ServerState ServerView::state() const
{
    PulseConnection::Lock lock(*connection_);
    return state_;
}

ServerState ServerView::settledState(PulseConnection::Duration wait) const
{
    PulseConnection::Lock lock(*connection_);
    // Waits only if the view was never ready and nobody waited before; after a lost connection,
    // the state is returned as it is.
    if (!state_.ready && !wasReady_ && !waitedForFirstConnection_) {
        waitedForFirstConnection_ = true; // a server that doesn't answer costs one wait, not every look
        // A busy server can refuse a connection now and then: a refusal counts
        // once the next attempt is refused too.
        connection_->waitUntil([&] { return state_.ready || failedFirstAttempts_ >= 2; }, wait);
    }
    if (!state_.ready && state_.lastError == 0) {
        // The wait ended without a connection or a refusal, so the caller gets a timeout as the
        // reason. Only the returned copy says so; the view's own error stays 0.
        auto state = state_;
        state.lastError = PA_ERR_TIMEOUT;
        return state;
    }
    return state_;
}

// Spares the copy that state() makes. The lock is held while look runs, so it should be brief and
// keep no reference or pointer into the state.
void ServerView::inspect(const std::function<void(const ServerState&)>& look) const
{
    PulseConnection::Lock lock(*connection_);
    look(state_);
}

// The condition runs with the lock held and is looked at again on signals, which notify() and
// finishWrite() send.
bool ServerView::waitFor(const std::function<bool(const ServerState&)>& condition,
                         PulseConnection::Duration timeout) const
{
    PulseConnection::Lock lock(*connection_);
    return connection_->waitUntil([&] { return condition(state_); }, timeout);
}

// Starts a write and waits for its outcome: 0 for success, otherwise a PulseAudio error. Not for
// the loop thread, which would be waiting for an answer that it has to deliver itself.
int ServerView::await(const std::function<void(ServerView&, Done)>& write, PulseConnection::Duration timeout)
{
    PulseConnection::Lock lock(*connection_);
    // Shared with the callback, which may run after a timed-out wait returned.
    auto outcome = std::make_shared<std::optional<int>>();
    // The outcome may be set before this call returns, as when there is no connection; the wait
    // below then has nothing to wait for.
    write(*this, [outcome](int error) { *outcome = error; });
    connection_->waitUntil([&] { return outcome->has_value(); }, timeout);
    // A timeout doesn't withdraw the write: the server may still carry it out.
    return outcome->value_or(PA_ERR_TIMEOUT);
}

ServerView::ListenerID ServerView::addListener(Listener listener)
{
    PulseConnection::Lock lock(*connection_);
    // Numbers go up and aren't given again after a removal, so a number that notify() collected
    // can't come to mean a later listener.
    listeners_.emplace(++lastListener_, std::move(listener));
    return lastListener_;
}

void ServerView::removeListener(ListenerID id)
{
    PulseConnection::Lock lock(*connection_);
    listeners_.erase(id);
}

void ServerView::notify(const ServerChange& change)
{
    // A listener may add or remove listeners (or itself).
    std::vector<ListenerID> ids;
    // The numbers are collected first and each is looked up again before its call: a listener
    // removed during the round is skipped, and one added during it first hears of the next change.
    for (const auto& [id, listener] : listeners_)
        ids.push_back(id);
    for (const auto id : ids)
        if (const auto found = listeners_.find(id); found != listeners_.end()) {
            // A copy, because a listener that removes itself would otherwise destroy the function
            // while it runs.
            const auto listener = found->second;
            listener(state_, change);
        }
    connection_->signal(); // for those who wait on the view
}

void ServerView::connected(pa_context* context)
{
    failWrites(PA_ERR_CONNECTIONTERMINATED); // those of an earlier connection
    restoreReadings_.clear();
    // Goes up by one with each connection and is kept by lost(), so that states from different
    // connections can be told apart although the rest starts afresh.
    const auto epoch = state_.epoch + 1;
    state_ = ServerState();
    state_.epoch = epoch;
    // Callback and subscription come before the first reads, so that a change made while these are
    // under way is reported and read again. The other way round, a change between reading and
    // subscribing would be missed.
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* userdata) {
            // The callback goes to a C library and can't capture anything, so the view travels as
            // userdata.
            auto* self = static_cast<ServerView*>(userdata);
            const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const bool removed = (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
            // Removing a record the view doesn't know tells nobody, and before the view is ready a
            // known one goes silently too.
            const auto forget = [&](auto& records, ServerChange::Kind kind) {
                if (records.erase(index) > 0 && self->state_.ready)
                    self->notify({kind, index, true, {}});
            };
            switch (facility) {
            case PA_SUBSCRIPTION_EVENT_SERVER:
                self->readServer(context);
                break;
            case PA_SUBSCRIPTION_EVENT_SINK:
                // New and changed records take the same path: the event carries only an index, so
                // the record is read in full.
                removed ? forget(self->state_.sinks, ServerChange::Kind::sink) : self->readSink(context, index);
                break;
            case PA_SUBSCRIPTION_EVENT_SOURCE:
                removed ? forget(self->state_.sources, ServerChange::Kind::source) : self->readSource(context, index);
                break;
            case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
                removed ? forget(self->state_.streams, ServerChange::Kind::stream) : self->readStream(context, index);
                break;
            case PA_SUBSCRIPTION_EVENT_CLIENT:
                removed ? forget(self->state_.clients, ServerChange::Kind::client) : self->readClient(context, index);
                break;
            case PA_SUBSCRIPTION_EVENT_CARD:
                removed ? forget(self->state_.cards, ServerChange::Kind::card) : self->readCard(context, index);
                break;
            default:
                break;
            }
        },
        this);
    OperationReference subscribing(pa_context_subscribe(context, watchedEvents, nullptr, nullptr));
    // This subscription tells that the database changed without naming an entry, which is why the
    // handler reads all of it.
    pa_ext_stream_restore_set_subscribe_cb(
        context,
        [](pa_context* context, void* userdata) { static_cast<ServerView*>(userdata)->readRestoreEntries(context); },
        this);
    OperationReference restoreSubscribing(pa_ext_stream_restore_subscribe(context, 1, nullptr, nullptr));

    // The first full read: the view is ready once every part of it arrived.
    initialReadsPending_ = 7;
    // The seven calls from here on match the count above; adding or dropping one means changing it
    // too. The count is set first because a request that can't be sent counts down at once.
    readServer(context);
    readSink(context, PA_INVALID_INDEX);
    readSource(context, PA_INVALID_INDEX);
    readStream(context, PA_INVALID_INDEX);
    readClient(context, PA_INVALID_INDEX);
    readCard(context, PA_INVALID_INDEX);
    readRestoreEntries(context);
}

void ServerView::finishInitialRead()
{
    // With 7 pending, six calls return here and the seventh goes on. Server facts read again later
    // also end up here, and do nothing because the count is 0 by then.
    if (initialReadsPending_ <= 0 || --initialReadsPending_ > 0)
        return;
    state_.ready = true;
    state_.lastError = 0;
    wasReady_ = true;
    // Stands for everything read so far: the changes before it were not reported one by one.
    notify({ServerChange::Kind::ready});
}

void ServerView::lost(int error)
{
    // Runs before the state is emptied, so the callbacks of failed writes still find the old
    // records.
    failWrites(error);
    restoreReadings_.clear();
    const bool wasReady = state_.ready;
    const auto epoch = state_.epoch;
    state_ = ServerState();
    state_.epoch = epoch;
    state_.lastError = error;
    // Stops the countdown, so that a late end of a reading can't declare the emptied view ready.
    initialReadsPending_ = 0;
    // Only listeners who could have heard that the view was ready are told that it is lost.
    if (wasReady)
        notify({ServerChange::Kind::lost});
}

void ServerView::readServer(pa_context* context)
{
    OperationReference reading(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* self = static_cast<ServerView*>(userdata);
            if (info) {
                ServerRecord server;
                server.name = info->server_name ? info->server_name : "";
                server.defaultSink = info->default_sink_name ? info->default_sink_name : "";
                server.defaultSource = info->default_source_name ? info->default_source_name : "";
                server.cookie = info->cookie;
                // The server event doesn't tell what changed, so listeners are told only when one
                // of the four facts kept here differs.
                const bool changed = server.defaultSink != self->state_.server.defaultSink
                    || server.defaultSource != self->state_.server.defaultSource
                    || server.name != self->state_.server.name || server.cookie != self->state_.server.cookie;
                self->state_.server = std::move(server);
                if (changed && self->state_.ready)
                    self->notify({ServerChange::Kind::server});
            }
            // Counted also when the server answered with an error and info is null, so that a
            // failed read doesn't keep the view from getting ready.
            self->finishInitialRead();
        },
        this));
    // Without an operation no callback will come, so the read is counted as ended here.
    if (!reading.operation)
        finishInitialRead();
}

// One record by index, or every record with PA_INVALID_INDEX (the first read, whose end
// counts towards the view being ready). arrived takes each record into the view.
template <typename Info, void (ServerView::*arrived)(const Info&)>
void ServerView::read(pa_context* context, std::uint32_t index, ReadOne<Info> readOne, ReadAll<Info> readAll)
{
    // Captures nothing, so that it can serve as a C callback; the method to call is known from the
    // template argument, and the view comes as userdata.
    static constexpr auto one = [](pa_context*, const Info* info, int eol, void* userdata) {
        if (eol == 0 && info)
            (static_cast<ServerView*>(userdata)->*arrived)(*info);
    };
    if (index != PA_INVALID_INDEX) {
        // A failed read of one record is let go: the record may have vanished since the event, and
        // its removal is reported by an event of its own.
        OperationReference reading(readOne(context, index, one, this));
        return;
    }
    OperationReference reading(readAll(
        context,
        [](pa_context* context, const Info* info, int eol, void* userdata) {
            one(context, info, eol, userdata);
            // Positive at the end of the list, negative on an error. Both count, so a list the
            // server refuses leaves its records missing but doesn't hold up the rest.
            if (eol != 0)
                static_cast<ServerView*>(userdata)->finishInitialRead();
        },
        this));
    if (!reading.operation)
        finishInitialRead();
}

void ServerView::readSink(pa_context* context, std::uint32_t index)
{
    read<pa_sink_info, &ServerView::sinkArrived>(context, index, &pa_context_get_sink_info_by_index,
                                                 &pa_context_get_sink_info_list);
}

void ServerView::readSource(pa_context* context, std::uint32_t index)
{
    read<pa_source_info, &ServerView::sourceArrived>(context, index, &pa_context_get_source_info_by_index,
                                                     &pa_context_get_source_info_list);
}

void ServerView::readStream(pa_context* context, std::uint32_t index)
{
    read<pa_sink_input_info, &ServerView::streamArrived>(context, index, &pa_context_get_sink_input_info,
                                                         &pa_context_get_sink_input_info_list);
}

void ServerView::readClient(pa_context* context, std::uint32_t index)
{
    read<pa_client_info, &ServerView::clientArrived>(context, index, &pa_context_get_client_info,
                                                     &pa_context_get_client_info_list);
}

void ServerView::readCard(pa_context* context, std::uint32_t index)
{
    read<pa_card_info, &ServerView::cardArrived>(context, index, &pa_context_get_card_info_by_index,
                                                 &pa_context_get_card_info_list);
}

void ServerView::sinkArrived(const pa_sink_info& info)
{
    auto sink = sinkFacts(info);
    // A new index gets an empty record here, which the comparison then finds different from what
    // arrived. An event about something the facts don't hold finds them equal and tells nobody.
    auto& known = state_.sinks[info.index];
    const bool changed = !(known == sink);
    // Stored before notifying, because listeners are handed the view's state.
    known = std::move(sink);
    if (changed && state_.ready)
        notify({ServerChange::Kind::sink, info.index});
}

void ServerView::sourceArrived(const pa_source_info& info)
{
    auto source = sourceFacts(info);
    auto& known = state_.sources[info.index];
    const bool changed = !(known == source);
    known = std::move(source);
    if (changed && state_.ready)
        notify({ServerChange::Kind::source, info.index});
}

void ServerView::streamArrived(const pa_sink_input_info& info)
{
    // Unlike sinks, sources and cards, streams and clients aren't compared with what was known:
    // each arrival is reported once the view is ready.
    state_.streams.insert_or_assign(info.index, streamRecord(info));
    if (state_.ready)
        notify({ServerChange::Kind::stream, info.index});
}

void ServerView::clientArrived(const pa_client_info& info)
{
    ClientRecord client;
    client.index = info.index;
    client.processID = number<std::int32_t>(property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID)).value_or(0);
    client.binary = property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    client.applicationID = property(info.proplist, PA_PROP_APPLICATION_ID);
    state_.clients.insert_or_assign(info.index, std::move(client));
    if (state_.ready)
        notify({ServerChange::Kind::client, info.index});
}

void ServerView::cardArrived(const pa_card_info& info)
{
    auto card = cardRecord(info);
    auto& known = state_.cards[info.index];
    const bool changed = !(known == card);
    known = std::move(card);
    if (changed && state_.ready)
        notify({ServerChange::Kind::card, info.index});
}

void ServerView::readRestoreEntries(pa_context* context)
{
    // The whole database each time: the server tells that it changed, not what. A
    // reading lives in restoreReadings_ until it ends, or until its connection goes.
    auto& reading = restoreReadings_.emplace_back(
        std::make_unique<RestoreReading>(RestoreReading{this, {}, initialReadsPending_ > 0 && !state_.ready}));
    OperationReference operation(pa_ext_stream_restore_read(
        context,
        [](pa_context*, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
            auto* reading = static_cast<RestoreReading*>(userdata);
            if (eol == 0) {
                if (info && info->name)
                    reading->entries.emplace(info->name, restoreEntry(*info));
                return;
            }
            auto* self = reading->view;
            const bool initial = reading->initial;
            // On an error the entries known so far stay, and hasRestoreEntries isn't set by this
            // reading.
            if (eol > 0) {
                auto& known = self->state_.restoreEntries;
                std::vector<std::string> changed;
                for (const auto& [name, entry] : reading->entries) {
                    const auto found = known.find(name);
                    // Only the device counts: a change of volume or mute is taken over below
                    // without a notification, and so is the removal of an entry.
                    if (found == known.end() || found->second.device != entry.device)
                        changed.push_back(name);
                }
                // The new entries are in place before the first listener is called; the changed
                // names were copied because the reading's entries are moved away here.
                known = std::move(reading->entries);
                self->state_.hasRestoreEntries = true;
                if (self->state_.ready)
                    for (const auto& name : changed)
                        self->notify({ServerChange::Kind::restoreEntry, 0, false, name});
            }
            // Destroys the reading, which is why the view and the initial flag were copied out of
            // it above.
            self->restoreReadings_.remove_if([&](const auto& each) { return each.get() == reading; });
            if (initial)
                self->finishInitialRead();
        },
        reading.get()));
    if (!operation.operation) {
        const bool initial = reading->initial;
        // The reading just added is the last one. Its flag is taken first, since this destroys it.
        restoreReadings_.pop_back();
        if (initial)
            finishInitialRead();
    }
}

// Writing

void ServerView::send(const std::function<pa_operation*(pa_context*, Write*)>& begin, Done done)
{
    // Drops the index, which only loading a module uses, and lets callers pass an empty callback.
    sendIndexed(begin, [done = std::move(done)](int error, std::uint32_t) {
        if (done)
            done(error);
    });
}

void ServerView::sendIndexed(const std::function<pa_operation*(pa_context*, Write*)>& begin,
                             std::function<void(int, std::uint32_t)> done)
{
    // The list owns the write until finishWrite() removes it. It is allocated on its own, so the
    // address given to libpulse as userdata stays the same while other writes come and go.
    auto& write = *writes_.emplace_back(std::make_unique<Write>());
    write.view = this;
    write.done = std::move(done);
    pa_context* context = connection_->currentReadyContext();
    if (!context) {
        // The outcome is reported before this method returns, so callers must be ready for their
        // callback to run during the call.
        finishWrite(&write, PA_ERR_CONNECTIONTERMINATED);
        return;
    }
    // Runs at once, which is why the methods below can let their lambdas refer to their own
    // arguments.
    write.operation = begin(context, &write);
    if (!write.operation) {
        finishWrite(&write, errorOf(context));
        return;
    }
    // A cancelled operation (the connection went) never calls back otherwise.
    pa_operation_set_state_callback(
        write.operation,
        [](pa_operation* operation, void* userdata) {
            auto* write = static_cast<Write*>(userdata);
            // Other states are left alone: an answered operation is finished by its own callback,
            // which also knows the error.
            if (pa_operation_get_state(operation) == PA_OPERATION_CANCELLED)
                write->view->finishWrite(write, PA_ERR_CONNECTIONTERMINATED);
        },
        &write);
}

void ServerView::finishWrite(Write* write, int error)
{
    if (write->finished)
        return;
    write->finished = true;
    if (write->operation) {
        // The library may hold the operation a while longer; without this, its state callback
        // could run with a write that no longer exists.
        pa_operation_set_state_callback(write->operation, nullptr, nullptr);
        pa_operation_unref(write->operation);
        write->operation = nullptr;
    }
    // Callback and index are taken out first, because the removal below destroys the write. The
    // callback runs after that, so it can start another write itself.
    auto done = std::move(write->done);
    const auto index = write->index;
    writes_.remove_if([&](const std::unique_ptr<Write>& each) { return each.get() == write; });
    if (done)
        done(error, index);
    connection_->signal();
}

void ServerView::failWrites(int error)
{
    // Takes the front anew each time: finishWrite() removes it, and the callback it runs may
    // change the list.
    while (!writes_.empty()) {
        auto* write = writes_.front().get();
        if (write->operation) {
            // Cancelling would report through the state callback and finish it twice.
            pa_operation_set_state_callback(write->operation, nullptr, nullptr);
            // Once cancelled, the operation doesn't deliver its answer any more, which would
            // otherwise arrive for a write already destroyed.
            if (pa_operation_get_state(write->operation) == PA_OPERATION_RUNNING)
                pa_operation_cancel(write->operation);
        }
        finishWrite(write, error);
    }
}

// Success means that the server accepted the move. The view's record isn't changed here: it
// follows when the server's event has it read again, so it may still name the old sink when done
// runs. Default device, port and profile writes work the same way.
void ServerView::moveStream(std::uint32_t stream, std::uint32_t sink, Done done)
{
    send(
        [&](pa_context* context, Write* write) {
            return pa_context_move_sink_input_by_index(context, stream, sink, &ServerView::writeSucceeded, write);
        },
        std::move(done));
}

void ServerView::setDefaultSink(const std::string& name, Done done)
{
    send(
        [&](pa_context* context, Write* write) {
            // The text needs to live only through this call: libpulse copies it into its request.
            return pa_context_set_default_sink(context, name.c_str(), &ServerView::writeSucceeded, write);
        },
        std::move(done));
}

void ServerView::setSinkPort(std::uint32_t sink, const std::string& port, Done done)
{
    send(
        [&](pa_context* context, Write* write) {
            return pa_context_set_sink_port_by_index(context, sink, port.c_str(), &ServerView::writeSucceeded, write);
        },
        std::move(done));
}

void ServerView::setDefaultSource(const std::string& name, Done done)
{
    send(
        [&](pa_context* context, Write* write) {
            return pa_context_set_default_source(context, name.c_str(), &ServerView::writeSucceeded, write);
        },
        std::move(done));
}

void ServerView::setSourcePort(std::uint32_t source, const std::string& port, Done done)
{
    send(
        [&](pa_context* context, Write* write) {
            return pa_context_set_source_port_by_index(context, source, port.c_str(), &ServerView::writeSucceeded,
                                                       write);
        },
        std::move(done));
}

// A new profile can make the server replace the card's sinks and sources, so indexes taken before
// it may mean nothing afterwards.
void ServerView::setCardProfile(std::uint32_t card, const std::string& profile, Done done)
{
    send(
        [&](pa_context* context, Write* write) {
            return pa_context_set_card_profile_by_index(context, card, profile.c_str(), &ServerView::writeSucceeded,
                                                        write);
        },
        std::move(done));
}

void ServerView::writeRestoreEntry(const RestoreEntry& entry, const std::optional<std::string>& device, bool applyNow,
                                   Done done)
{
    pa_ext_stream_restore_info info{};
    info.name = entry.name.c_str();
    info.device = device ? device->c_str() : nullptr;
    info.mute = entry.mute;
    // The volume is sent only together with a channel map that fits it: a map of two channels with
    // a volume of one is left out, and so is an entry without channels.
    if (pa_channel_map_valid(&entry.channelMap) && pa_cvolume_valid(&entry.volume)
        && entry.channelMap.channels == entry.volume.channels) {
        info.channel_map = entry.channelMap;
        info.volume = entry.volume;
    } else {
        // No volume of its own yet: leave the server's volume alone.
        pa_channel_map_init(&info.channel_map);
        pa_cvolume_init(&info.volume);
    }
    const auto name = entry.name;
    const bool written = connection_->currentReadyContext() != nullptr;
    send(
        [&](pa_context* context, Write* write) {
            // Replacing touches only the entry of this name and leaves the others in the database.
            // With applyNow, the server also applies it to streams of the group that are already
            // playing.
            return pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &info, 1, applyNow ? 1 : 0,
                                               &ServerView::writeSucceeded, write);
        },
        std::move(done));
    // Listeners hear of it at once: a write of ours is what the entry names on purpose.
    if (written) {
        auto& known = state_.restoreEntries[name];
        // With the new device already recorded, the reading that follows the server's notice finds
        // no difference, so our own write isn't reported again as somebody else's change.
        known = entry;
        known.name = name;
        known.device = device;
        notify({ServerChange::Kind::restoreEntryWritten, 0, false, name});
    }
}

void ServerView::loadModule(const std::string& name, const std::string& arguments,
                            std::function<void(int error, std::uint32_t module)> done)
{
    // Loading has a callback of its own because the server answers with the module's index and not
    // with a success flag.
    sendIndexed(
        [&](pa_context* context, Write* write) {
            return pa_context_load_module(
                context, name.c_str(), arguments.c_str(),
                [](pa_context* context, std::uint32_t index, void* userdata) {
                    auto* write = static_cast<Write*>(userdata);
                    // Stored before finishing, since finishWrite() hands it to done. A failed load
                    // leaves PA_INVALID_INDEX there, along with an error that isn't 0.
                    write->index = index;
                    write->view->finishWrite(write, index == PA_INVALID_INDEX ? errorOf(context) : 0);
                },
                write);
        },
        std::move(done));
}

void ServerView::unloadModule(std::uint32_t module, Done done)
{
    send([&](pa_context* context,
             Write* write) { return pa_context_unload_module(context, module, &ServerView::writeSucceeded, write); },
         std::move(done));
}

// The server closes that client's connection and its streams end with it; the view learns of this
// from the events of their removal.
void ServerView::killClient(std::uint32_t client, Done done)
{
    send([&](pa_context* context,
             Write* write) { return pa_context_kill_client(context, client, &ServerView::writeSucceeded, write); },
         std::move(done));
}

// The answer to the writes that report only success or failure. The userdata must be the write
// that sendIndexed() handed to begin, still in the list.
void ServerView::writeSucceeded(pa_context* context, int success, void* userdata)
{
    auto* write = static_cast<Write*>(userdata);
    write->view->finishWrite(write, success ? 0 : errorOf(context));
}

} // namespace quillmere
