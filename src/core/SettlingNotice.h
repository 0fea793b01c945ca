#pragma once

#include "core/Devices.h"
#include "core/OutputChangeNotice.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What automatic switching did over one settling, for either direction. One
// device change sets off several refreshes, and devices that come and go in a
// burst set off more: what is told is the outcome so far, measured from where
// the default was before the first change. It is told as soon as the default
// moves, replaced when it moves on, and withdrawn when the burst ends where it began.
namespace quillmere {

class SettlingNotice {
public:
    // A device change; one within a settling belongs to it.
    void noteDeviceChange(bool settling, std::optional<AudioDevice> current, const std::vector<AudioDevice>& devices);
    // A switch the user asked for is theirs: the settling tells nothing more.
    void forget() { settling_.reset(); }
    // Whether a settling is followed: follow() has nothing to do otherwise.
    bool isFollowing() const { return settling_.has_value(); }

    struct Now {
        bool mayTell; // automatic switching chose, nothing blocks it
        bool settling; // the settling's refreshes (or a wait) still run
        std::optional<AudioDevice> current;
        std::optional<AudioDevice> preferred;
        const std::vector<AudioDevice>& devices;
        std::function<std::string(const AudioDevice&)> shownName;
    };
    // What to publish now: a notice, a withdrawal (an empty notice) or nothing
    // (absent). told is the notice in force. Forgets a settling that is over.
    std::optional<std::optional<OutputChangeNotice>> follow(const Now& now,
                                                            const std::optional<OutputChangeNotice>& told);

private:
    struct Settling {
        std::optional<AudioDevice> current; // where it began
        std::vector<AudioDevice> devices;
        bool told = false; // a notice of it is in force
    };
    std::optional<Settling> settling_;
};

} // namespace quillmere
