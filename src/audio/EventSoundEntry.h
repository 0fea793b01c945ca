#pragma once

#include "audio/PulseConnection.h"

#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <string>

// Where PulseAudio plays event and alert sounds: the stream-restore entry for
// the "event" media role. Rewriting it keeps the entry's volume, channel map
// and mute state, and moves event streams that play right now.
namespace quillmere {

class EventSoundEntry {
public:
    static constexpr const char* entryName = "sink-input-by-media-role:event";

    // With the connection's lock held. Throws PulseError (module-stream-restore missing, server gone...).
    static EventSoundEntry read(PulseConnection& connection);

    // The sink name event sounds go to; empty when the entry names none.
    const std::string& device() const { return device_; }
    // With the connection's lock held. Throws PulseError.
    void writeDevice(PulseConnection& connection, const std::string& sinkName) const;

private:
    bool exists_ = false;
    std::string device_;
    pa_channel_map channelMap_{};
    pa_cvolume volume_{};
    int mute_ = 0;
};

} // namespace quillmere
