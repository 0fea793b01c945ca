#pragma once

#include "audio/PulseConnection.h"

#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct pa_context;

// PulseAudio's stream-restore database remembers a device for each group of
// streams (a media role, an application): every move of a stream, and every
// later change of it, writes the stream's own chosen sink into its group's
// entry. A route's moves must leave no such memory behind, neither while it
// runs (other streams of the group would start on the route's output) nor
// after it ends, and must not erase what the entry held before.
//
// The guard keeps, per group, what the entry named before any route touched
// it, and the values the routes' own moves can have written; whenever the
// entry shows one of those, it writes the original back. Groups are names,
// not server indices: a guard outlives a connection until its last holder is
// gone and one correction has been made since. PipeWire's session manager
// keeps its own memory (see the route); there this guard is not used.
//
// Every operation needs the connection's lock held.
namespace quillmere {

class StreamRestoreGuard {
public:
    // Starts guarding (or guards once more) each group: reads the original
    // entries of groups not yet guarded. Throws PulseError when they can't be
    // read; without a stream-restore database there is nothing to guard.
    void hold(PulseConnection& connection, const std::vector<std::string>& groups);
    // A value a move of ours is about to make the server write for the group:
    // a sink name, or absent when the stream will follow the default.
    void expect(const std::string& group, const std::optional<std::string>& device);
    // Guards a group an earlier run's route changed, with what it had found there.
    void adopt(const std::string& group, const std::optional<std::string>& original, const std::string& ours);
    // What the group's entry named before any route; absent when not guarded.
    std::optional<std::optional<std::string>> originalOf(const std::string& group) const;
    // One holder less; the group stays guarded until the next correction.
    void release(const std::string& group);

    // Puts back what our moves changed. Not on the loop thread; a server that
    // doesn't answer is corrected at its next report.
    void correct(PulseConnection& connection);
    // The same on the loop thread, from the server's change reports.
    void correctSoon(pa_context* context);
    // A new connection: corrections begun on the old one never report back.
    void connectionChanged() { corrections_.clear(); }

    bool isEmpty() const { return guards_.empty(); }

private:
    struct Guard {
        std::optional<std::string> original; // the device before any route
        std::set<std::string> ours;          // written by our moves; "" for none
        int holders = 0;
    };
    struct Correction {
        StreamRestoreGuard* guard;
        std::set<std::string> closing; // groups whose last holder was gone when it began
    };

    // The device to write back, if the entry holds one of ours.
    std::optional<std::optional<std::string>> correctionFor(const std::string& group,
                                                            const std::optional<std::string>& device) const;
    std::set<std::string> closingGroups() const;
    void forgetClosed(const std::set<std::string>& closing);
    void finishCorrection(const Correction* correction);

    std::map<std::string, Guard> guards_;
    std::list<Correction> corrections_; // in flight on the loop thread
    bool unavailable_ = false; // the server has no stream-restore database
};

} // namespace quillmere
