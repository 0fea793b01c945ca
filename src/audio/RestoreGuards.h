#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

// PulseAudio's stream-restore memory of the groups whose streams routes move.
// A move makes the server remember the route's sink for the stream's whole
// group (its media role or application); a guard knows what the group named
// before any route and what this program's moves can make it name, so that
// those values are put back and a choice somebody else made is kept. A group
// is watched while a stream of it is routed, and a moment after: the server
// writes its memory a moment after the move.
namespace quillmere {

class RestoreGuards {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto grace = std::chrono::milliseconds(1500);

    // A move of a stream of the group is about to make it name `ours` (absent: no device).
    // `current` is what the group names now: its value before any route, the first time.
    void guard(const std::string& group, const std::optional<std::string>& current,
               const std::optional<std::string>& ours);
    // Taken over from a run that was killed: its value before, and what that run's route made it name.
    void adopt(const std::string& group, const std::optional<std::string>& original, const std::string& ours);

    // The group now names `device`. Returns the value to write back, when it is one of
    // this program's; a value somebody else chose is the group's value from now on.
    std::optional<std::optional<std::string>> correction(const std::string& group,
                                                         const std::optional<std::string>& device);
    // This program chose what the group names (system sounds): that is its value from now on.
    void chosen(const std::string& group, const std::optional<std::string>& device);

    bool contains(const std::string& group) const { return guards_.contains(group); }
    std::optional<std::string> original(const std::string& group) const;
    std::set<std::string> groups() const;

    // Forgets the groups not in use once their grace has passed. Returns when to look
    // again, while some are within it.
    std::optional<Clock::time_point> forgetUnused(const std::set<std::string>& inUse, Clock::time_point now);

private:
    struct Guard {
        std::optional<std::string> original; // what the group named before any route
        std::set<std::string> ours; // what our moves can make it name; "" for none
        std::optional<Clock::time_point> idleSince; // its last stream given back
    };
    std::map<std::string, Guard> guards_;
};

} // namespace quillmere
