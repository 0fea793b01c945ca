#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct pa_context;
struct pa_threaded_mainloop;
struct pa_time_event;

// One long-lived libpulse connection on a threaded main loop, for the server
// view: it connects, reports what becomes of the connection, and comes back
// by itself with a growing delay for as long as it should. Nothing here waits
// on the server but waitUntil, which is always bounded.
namespace quillmere {

class PulseConnection {
public:
    using Duration = std::chrono::steady_clock::duration;

    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        std::string clientName = "Quillmere";
        Duration firstReconnectDelay = std::chrono::milliseconds(250);
        Duration longestReconnectDelay = std::chrono::seconds(5);
    };

    // Holds the main loop's lock: while held, the loop thread does nothing.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Starts the loop thread; connects only when first needed. Starts nothing on failure to allocate.
    explicit PulseConnection(Options options);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    const Options& options() const { return options_; }
    // Drops the connection and stops the loop thread: no callback runs after it. Not on
    // the loop thread; once only matters, later calls do nothing.
    void stop();

    // With the lock held: waits until condition() is true or the timeout passes; returns condition().
    bool waitUntil(const std::function<bool()>& condition, Duration timeout);

    // With the lock held: starts connecting when there is no connection, without waiting for it.
    void connectSoon();
    // Reconnect by itself after losing the server (while on). With the lock held.
    void setKeepConnected(bool on);
    // Run on the loop thread with the lock held: after every successful connect,
    // and when an established connection is lost.
    void setOnReady(std::function<void(pa_context*)> onReady) { onReady_ = std::move(onReady); }
    void setOnLost(std::function<void()> onLost) { onLost_ = std::move(onLost); }
    // Run on the loop thread with the lock held when a connection attempt or a connection fails.
    void setOnFailed(std::function<void(int error)> onFailed) { onFailed_ = std::move(onFailed); }

    // The current context when it is ready, else nullptr. With the lock held.
    pa_context* currentReadyContext() const;
    // Wakes every waiter (for callbacks that end a wait). With the lock held.
    void signal();
    // Runs task on the loop thread, lock held, once delay has passed. With the lock held.
    void runAfter(Duration delay, std::function<void()> task);

private:
    static void contextStateChanged(pa_context* context, void* userdata);
    void startConnecting();
    void dropContext();
    void scheduleReconnect();

    Options options_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    bool stopped_ = false;
    bool keepConnected_ = false;
    Duration reconnectDelay_{};
    pa_time_event* reconnectEvent_ = nullptr;
    std::function<void(pa_context*)> onReady_;
    std::function<void()> onLost_;
    std::function<void(int)> onFailed_;
};

} // namespace quillmere
