/*
 * Keeps one libpulse context on a threaded main loop and follows it through its state callback.
 * connectSoon creates the context; contextStateChanged reports it as ready, lost or failed and,
 * while keepConnected_ is on, has scheduleReconnect set a timer for the next attempt. The loop's
 * lock guards the shared members: other threads take a Lock first, while callbacks on the loop
 * thread already run with it held. Stopping clears the handlers, timer and context under that lock
 * and only then ends the thread.
 */
#include "audio/PulseConnection.h"

#include "core/Diagnostics.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace quillmere {

namespace {

// The wall-clock time a loop time event is given, `duration` from now.
timeval fromNow(PulseConnection::Duration duration)
{
    // pa_usec_t is unsigned, so a negative duration is turned into 0 instead of a huge delay. A
    // duration of 250 ms becomes 250000 microseconds.
    const auto count = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, count > 0 ? static_cast<pa_usec_t>(count) : 0);
    return when;
}

// A missing context counts as failed, so callers can test the state without a null check.
pa_context_state_t stateOf(pa_context* context)
{
    return context ? pa_context_get_state(context) : PA_CONTEXT_FAILED;
}

} // namespace

PulseConnection::Lock::Lock(const PulseConnection& connection)
    : loop_(connection.loop_)
{
    // Not for use on the loop thread, where callbacks already run with the lock held.
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(loop_);
}

PulseConnection::PulseConnection(Options options)
    : options_(std::move(options))
{
    reconnectDelay_ = options_.firstReconnectDelay;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        throw std::bad_alloc();
    if (pa_threaded_mainloop_start(loop_) < 0) {
        // The destructor does not run when the constructor throws, so the loop has to be freed
        // here.
        pa_threaded_mainloop_free(loop_);
        throw std::runtime_error("Couldn't start the sound server connection's thread");
    }
}

PulseConnection::~PulseConnection()
{
    stop();
    pa_threaded_mainloop_free(loop_);
}

void PulseConnection::stop()
{
    if (stopped_)
        return;
    {
        Lock lock(*this);
        keepConnected_ = false;
        onReady_ = nullptr;
        onLost_ = nullptr;
        onFailed_ = nullptr;
        if (reconnectEvent_) {
            auto* api = pa_threaded_mainloop_get_api(loop_);
            api->time_free(reconnectEvent_);
            reconnectEvent_ = nullptr;
        }
        dropContext();
    }
    // Called without the lock: stopping waits for the loop thread, which needs the lock to finish,
    // so holding it here would deadlock.
    pa_threaded_mainloop_stop(loop_);
    stopped_ = true;
}

void PulseConnection::signal()
{
    // The 0 means that the signal does not wait for a waiter to acknowledge it.
    pa_threaded_mainloop_signal(loop_, 0);
}

pa_context* PulseConnection::currentReadyContext() const
{
    return stateOf(context_) == PA_CONTEXT_READY ? context_ : nullptr;
}

void PulseConnection::dropContext()
{
    if (!context_)
        return;
    // The callback is removed first, because disconnecting changes the context's state and would
    // otherwise report the loss of a connection we dropped ourselves.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    wasReady_ = false;
}

// Replaces any context with a new one. The state callback is set before connecting so that no
// change is missed. An attempt can fail at once, and then the caller has to look at context_,
// which stays null if none could be created.
void PulseConnection::startConnecting()
{
    dropContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), options_.clientName.c_str());
    if (!context_)
        return;
    pa_context_set_state_callback(context_, &PulseConnection::contextStateChanged, this);
    // Never start a server of our own: on a PipeWire desktop that would be the wrong one.
    pa_context_connect(context_, options_.server ? options_.server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void PulseConnection::contextStateChanged(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    if (context != self->context_)
        return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->wasReady_ = true;
        // A success resets the delay, so the next loss is again followed by a quick first attempt.
        self->reconnectDelay_ = self->options_.firstReconnectDelay;
        diagnostics::report(diagnostics::Category::audio, self->options_.clientName, ": connected to the sound server");
        if (self->onReady_)
            self->onReady_(context);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // wasReady_ tells a lost connection from an attempt that did not succeed: onLost_ runs for
        // the first only, onFailed_ for both.
        const bool lost = self->wasReady_;
        self->wasReady_ = false;
        diagnostics::report(
            diagnostics::Category::audio, self->options_.clientName,
            lost ? ": lost the sound server: " : ": couldn't connect: ", pa_strerror(pa_context_errno(context)));
        if (lost && self->onLost_)
            self->onLost_();
        if (self->onFailed_)
            self->onFailed_(pa_context_errno(context) != 0 ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED);
        // The next attempt comes from a timer, so this context is not dropped from within its own
        // callback.
        if (self->keepConnected_)
            self->scheduleReconnect();
        break;
    }
    default:
        break;
    }
    // Wakes waitUntil, whose condition may depend on the new state.
    self->signal();
}

// A pending event makes further calls do nothing, so there is one attempt at a time. Each call
// that sets a timer uses the current delay and doubles it for the next, up to the longest: with
// the default options 250, 500, 1000, 2000, 4000 and then 5000 ms.
void PulseConnection::scheduleReconnect()
{
    if (reconnectEvent_)
        return;
    const timeval when = fromNow(reconnectDelay_);
    reconnectDelay_ = std::min(reconnectDelay_ * 2, options_.longestReconnectDelay);
    auto* api = pa_threaded_mainloop_get_api(loop_);
    reconnectEvent_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata) {
            auto* self = static_cast<PulseConnection*>(userdata);
            api->time_free(event);
            // Cleared before scheduleReconnect can be called again, which would otherwise take
            // this spent event for a pending one.
            self->reconnectEvent_ = nullptr;
            if (!self->keepConnected_)
                return;
            if (self->context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context_)))
                return; // someone connected meanwhile
            self->startConnecting();
            // Covers an attempt that failed at once. If the state callback has already set a new
            // timer, this call does nothing.
            if (!self->context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context_)))
                self->scheduleReconnect();
        },
        this);
}

void PulseConnection::runAfter(Duration delay, std::function<void()> task)
{
    const timeval when = fromNow(delay);
    auto* api = pa_threaded_mainloop_get_api(loop_);
    auto* event = api->time_new(
        api, &when,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata) {
            (*static_cast<std::function<void()>*>(userdata))();
            // A fired time event is disabled but stays with the loop; freeing it is what leads to
            // the task being deleted.
            api->time_free(event);
        },
        new std::function<void()>(std::move(task)));
    // The task goes with its event: when it fired, or with the loop.
    api->time_set_destroy(event, [](pa_mainloop_api*, pa_time_event*, void* userdata) {
        delete static_cast<std::function<void()>*>(userdata);
    });
}

void PulseConnection::connectSoon()
{
    // A context still connecting also counts as good, so repeated calls do not restart an attempt
    // under way.
    if (PA_CONTEXT_IS_GOOD(stateOf(context_)))
        return;
    startConnecting();
    if (!PA_CONTEXT_IS_GOOD(stateOf(context_)) && keepConnected_)
        scheduleReconnect();
}

void PulseConnection::setKeepConnected(bool on)
{
    // Turning this off cancels a waiting attempt but leaves a live connection alone. Turning it on
    // resets the delay and does not connect by itself.
    keepConnected_ = on;
    if (!on && reconnectEvent_) {
        auto* api = pa_threaded_mainloop_get_api(loop_);
        api->time_free(reconnectEvent_);
        reconnectEvent_ = nullptr;
    }
    if (on)
        reconnectDelay_ = options_.firstReconnectDelay;
}

bool PulseConnection::waitUntil(const std::function<bool()>& condition, Duration timeout)
{
    if (condition())
        return true;
    struct Timer {
        bool fired = false;
        pa_threaded_mainloop* loop;
    } timer{false, loop_};
    const timeval when = fromNow(timeout);
    auto* api = pa_threaded_mainloop_get_api(loop_);
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* timer = static_cast<Timer*>(userdata);
            timer->fired = true;
            pa_threaded_mainloop_signal(timer->loop, 0);
        },
        &timer);
    // Waiting lets go of the lock, so the loop thread can run and change what the condition looks
    // at. Any signal wakes it, whatever it was meant for, so the condition is tested each time.
    while (!condition() && !timer.fired)
        pa_threaded_mainloop_wait(loop_);
    // The event points at timer on this stack frame, so it must be gone before the function
    // returns.
    api->time_free(event);
    return condition();
}

} // namespace quillmere
