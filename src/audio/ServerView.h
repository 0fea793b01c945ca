#pragma once

#include "audio/CardRecord.h"
#include "audio/DeviceRows.h"
#include "audio/NodeFacts.h"
#include "audio/PulseConnection.h"

#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct pa_card_info;
struct pa_client_info;
struct pa_context;
struct pa_operation;
struct pa_sink_info;
struct pa_sink_input_info;
struct pa_source_info;

// The one sound-server access of a process: a live view of the server (server
// info, sinks, sources, playback streams, clients, cards and PulseAudio's
// stream-restore entries) kept current by the server's change events. Reads
// copy what the view holds and never wait on the server. Writes are sent
// without waiting; their outcome comes back to a callback on the loop thread.
// The connection comes back by itself, with a growing delay, for as long as
// the view lives; while there is none the view is empty.
namespace quillmere {

struct ServerRecord {
    std::string name;
    std::string defaultSink; // its name; empty when there is none
    std::string defaultSource; // the same
    std::uint32_t cookie = 0; // chosen at random when the server starts
    bool isPipeWire() const { return name.find("PipeWire") != std::string::npos; }
};

// A playback stream (sink input).
struct StreamRecord {
    std::uint32_t index = 0;
    std::uint32_t sink = 0;
    std::uint32_t client = 0xffffffffu; // none
    bool corked = false;
    std::int32_t processID = 0; // the stream's own; see ServerState::processIDOf
    std::string applicationID;
    std::string applicationName;
    std::string binary;
    std::string mediaRole;
    std::string restoreGroup; // the group PulseAudio remembers targets for
    std::optional<std::uint32_t> nodeID; // PipeWire's node, on PipeWire
    std::string serial; // PipeWire's node serial, never reused; empty elsewhere
};

struct ClientRecord {
    std::uint32_t index = 0;
    std::int32_t processID = 0;
    std::string binary;
    std::string applicationID;
};

// One entry of PulseAudio's stream-restore database.
struct RestoreEntry {
    std::string name;
    pa_channel_map channelMap{};
    pa_cvolume volume{};
    std::optional<std::string> device;
    int mute = 0;
};

// What the view holds at one moment.
struct ServerState {
    std::uint64_t epoch = 0; // counts connections; the indices below belong to this one
    bool ready = false; // connected, and the first full read arrived
    int lastError = 0; // why there is no connection (libpulse code), 0 when unknown
    ServerRecord server;
    std::map<std::uint32_t, SinkFacts> sinks;
    std::map<std::uint32_t, SourceFacts> sources; // monitors of sinks among them
    std::map<std::uint32_t, StreamRecord> streams;
    std::map<std::uint32_t, ClientRecord> clients;
    std::map<std::uint32_t, CardRecord> cards;
    std::map<std::string, RestoreEntry> restoreEntries;
    bool hasRestoreEntries = false; // the server has a stream-restore database

    const SinkFacts* sinkAt(std::uint32_t index) const;
    const SinkFacts* sinkNamed(const std::string& name) const;
    const SinkFacts* defaultSink() const { return sinkNamed(server.defaultSink); }
    const SourceFacts* sourceAt(std::uint32_t index) const;
    const SourceFacts* sourceNamed(const std::string& name) const;
    const SourceFacts* defaultSource() const { return sourceNamed(server.defaultSource); }
    // The sink that plays the row of this uid now: the sink of that name, or the
    // sink a card output's port is active on. nullptr when none does.
    const SinkFacts* sinkPlaying(const std::string& uid) const;
    const StreamRecord* stream(std::uint32_t index) const;
    std::optional<std::uint32_t> nodeIDOf(const SinkFacts& sink) const;
    // What a user chooses to play on: sinks, and the outputs of cards that offer several.
    std::vector<OutputRow> outputRows() const;
    // Their devices.
    std::vector<AudioDevice> listedOutputs() const;
    // What a user chooses to record from: sources but sinks' monitors, and the inputs of cards that offer several.
    std::vector<InputRow> inputRows() const;
    // The stream's own process, else its client's (PipeWire's native clients name it only there).
    std::int32_t processIDOf(const StreamRecord& stream) const;
};

// What changed, as a listener hears it.
struct ServerChange {
    enum class Kind { ready, lost, server, sink, source, stream, client, card, restoreEntry, restoreEntryWritten };
    ServerChange(Kind kind, std::uint32_t index = 0, bool removed = false, std::string name = {})
        : kind(kind)
        , index(index)
        , removed(removed)
        , name(std::move(name))
    {
    }
    Kind kind = Kind::ready;
    std::uint32_t index = 0;
    bool removed = false;
    std::string name; // restore entries
};

class ServerView {
public:
    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        std::string clientName = "Quillmere";
        PulseConnection::Duration firstReconnectDelay = std::chrono::milliseconds(250);
        PulseConnection::Duration longestReconnectDelay = std::chrono::seconds(1);
    };
    // Runs on the loop thread with the view's lock held; `state` is the view after the change.
    using Listener = std::function<void(const ServerState& state, const ServerChange& change)>;
    using ListenerID = std::uint64_t;
    // A write's outcome: 0, or a libpulse error code. Loop thread, lock held.
    using Done = std::function<void(int error)>;

    explicit ServerView(Options options);
    ~ServerView();
    ServerView(const ServerView&) = delete;
    ServerView& operator=(const ServerView&) = delete;

    const Options& options() const { return options_; }
    PulseConnection& connection() { return *connection_; }

    // A copy of the view, from any thread but the loop's.
    ServerState state() const;
    // The same, but a view that never connected yet waits for its first connection, at most `wait`:
    // right after start the server is a moment away.
    ServerState settledState(PulseConnection::Duration wait) const;
    // The view itself, with the lock held (or on the loop thread in a listener).
    const ServerState& current() const { return state_; }
    // Several records read at one moment, without copying the view: `look` runs
    // with the lock held. Any thread but the loop's.
    void inspect(const std::function<void(const ServerState& state)>& look) const;
    // Waits, at most `timeout`, until `condition` holds of the view; returns whether it
    // does. Any thread but the loop's.
    bool waitFor(const std::function<bool(const ServerState& state)>& condition,
                 PulseConnection::Duration timeout) const;
    // Sends a write (one of those below, with `done` as its outcome) and waits for
    // its answer, at most `timeout`: 0, a libpulse error code, or PA_ERR_TIMEOUT.
    // Any thread but the loop's.
    int await(const std::function<void(ServerView& view, Done done)>& write, PulseConnection::Duration timeout);

    // Any thread; the listener hears nothing after removeListener returns.
    ListenerID addListener(Listener listener);
    void removeListener(ListenerID id);

    // Writes, with the lock held or on the loop thread. Without a connection
    // `done` runs at once with PA_ERR_CONNECTIONTERMINATED.
    void moveStream(std::uint32_t stream, std::uint32_t sink, Done done = {});
    void setDefaultSink(const std::string& name, Done done = {});
    void setSinkPort(std::uint32_t sink, const std::string& port, Done done = {});
    void setDefaultSource(const std::string& name, Done done = {});
    void setSourcePort(std::uint32_t source, const std::string& port, Done done = {});
    void setCardProfile(std::uint32_t card, const std::string& profile, Done done = {});
    // Replaces the entry's device (absent: none), keeping its volume and mute. With
    // applyNow the server also moves the group's playing streams there.
    void writeRestoreEntry(const RestoreEntry& entry, const std::optional<std::string>& device, bool applyNow,
                           Done done = {});
    void loadModule(const std::string& name, const std::string& arguments,
                    std::function<void(int error, std::uint32_t module)> done);
    void unloadModule(std::uint32_t module, Done done = {});
    // Ends a client's connection, as the server does to one that stops answering.
    void killClient(std::uint32_t client, Done done = {});

private:
    struct Write;
    struct RestoreReading {
        ServerView* view;
        std::map<std::string, RestoreEntry> entries;
        bool initial;
    };

    void connected(pa_context* context); // loop thread
    void lost(int error); // loop thread
    void notify(const ServerChange& change);
    void readServer(pa_context* context);
    // libpulse's readers of one record by index, and of all records.
    template <typename Info>
    using InfoCallback = void (*)(pa_context*, const Info*, int eol, void*);
    template <typename Info>
    using ReadOne = pa_operation* (*)(pa_context*, std::uint32_t, InfoCallback<Info>, void*);
    template <typename Info>
    using ReadAll = pa_operation* (*)(pa_context*, InfoCallback<Info>, void*);
    template <typename Info, void (ServerView::*arrived)(const Info&)>
    void read(pa_context* context, std::uint32_t index, ReadOne<Info> readOne, ReadAll<Info> readAll);
    void readSink(pa_context* context, std::uint32_t index);
    void readSource(pa_context* context, std::uint32_t index);
    void readStream(pa_context* context, std::uint32_t index);
    void readClient(pa_context* context, std::uint32_t index);
    void readCard(pa_context* context, std::uint32_t index);
    void sinkArrived(const pa_sink_info& info);
    void sourceArrived(const pa_source_info& info);
    void streamArrived(const pa_sink_input_info& info);
    void clientArrived(const pa_client_info& info);
    void cardArrived(const pa_card_info& info);
    void readRestoreEntries(pa_context* context);
    void finishInitialRead();
    void send(const std::function<pa_operation*(pa_context*, Write*)>& begin, Done done);
    void sendIndexed(const std::function<pa_operation*(pa_context*, Write*)>& begin,
                     std::function<void(int, std::uint32_t)> done);
    static void writeSucceeded(pa_context* context, int success, void* userdata);
    void finishWrite(Write* write, int error);
    void failWrites(int error);

    Options options_;
    std::unique_ptr<PulseConnection> connection_;
    // Guarded by the connection's lock.
    ServerState state_;
    int initialReadsPending_ = 0;
    mutable bool waitedForFirstConnection_ = false;
    int failedFirstAttempts_ = 0; // before the first connection was ever made
    bool wasReady_ = false;
    std::map<ListenerID, Listener> listeners_;
    ListenerID lastListener_ = 0;
    std::list<std::unique_ptr<Write>> writes_;
    std::list<std::unique_ptr<RestoreReading>> restoreReadings_;
};

} // namespace quillmere
