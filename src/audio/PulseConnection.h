#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;
struct pa_time_event;

// One long-lived libpulse connection on a threaded main loop. Callers on
// other threads wait for the server at most `timeout` per call; a hung or
// vanished server gives a PulseError, never a hang. Optionally it reconnects
// by itself, with a growing delay, for as long as it lives.
namespace quillmere {

// A failed libpulse call; code is a libpulse error code (PA_ERR_*).
class PulseError : public std::runtime_error {
public:
    explicit PulseError(int code);
    int code() const { return code_; }

private:
    int code_;
};

class PulseConnection {
public:
    using Duration = std::chrono::steady_clock::duration;

    struct Options {
        std::optional<std::string> server; // libpulse's default server when absent
        std::string clientName = "Quillmere";
        Duration timeout = std::chrono::milliseconds(3000);
        Duration firstReconnectDelay = std::chrono::milliseconds(250);
        Duration longestReconnectDelay = std::chrono::seconds(5);
        // Once the server misses a deadline, fail calls at once (after a short
        // look at the background probe) until the server answers again.
        bool failFastWhenStalled = false;
        Duration stalledProbeInterval = std::chrono::milliseconds(250);
        Duration stalledGrace = std::chrono::milliseconds(50);
    };

    // While alive (lock held), the calls of one caller share one deadline of `timeout`.
    class Budget {
    public:
        explicit Budget(PulseConnection& connection);
        ~Budget();
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;

    private:
        PulseConnection& connection_;
        bool owner_;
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

    // The state of one call in flight; the operation's callbacks end it with finish().
    class Call {
    public:
        explicit Call(PulseConnection& connection)
            : connection_(connection)
        {
        }
        // Called by the operation's callback on the loop thread. error 0 = success.
        void finish(int error = 0);
        bool isFinished() const { return finished_; }
        PulseConnection& connection() { return connection_; }

    private:
        friend class PulseConnection;
        PulseConnection& connection_;
        bool finished_ = false;
        int error_ = 0;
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

    // With the lock held and never on the loop thread: a ready context,
    // connecting first when needed (bounded). Throws PulseError.
    pa_context* readyContext();
    // With the lock held: starts an operation with begin (on a ready context)
    // and waits, bounded, until call.finish() ran. begin returns the operation,
    // or nullptr when it could not start. Throws PulseError on any failure.
    void run(Call& call, const std::function<pa_operation*(pa_context*)>& begin);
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
    // Run on the loop thread with the lock held when a stalled server answers again.
    void setOnRecovered(std::function<void()> onRecovered) { onRecovered_ = std::move(onRecovered); }
    // With the lock held: whether the server missed a deadline and has not answered since.
    bool isStalled() const { return stalled_; }
    // With the lock held: what is left of the current budget (the whole timeout without one).
    Duration remaining() const;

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
    void markStalled();
    void markAnswered();
    void probe();
    void scheduleProbe();
    void dropProbe();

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
    std::function<void()> onRecovered_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool stalled_ = false;
    pa_time_event* probeEvent_ = nullptr;
    pa_operation* probeOperation_ = nullptr;
};

} // namespace quillmere
