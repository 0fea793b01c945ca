/*
 * Reads and rewrites one stream-restore entry through PulseAudio's asynchronous calls. Both
 * directions give the connection a call object and a lambda that starts the request; the callback
 * then finishes that object with an error code, 0 meaning success. A write takes mute state,
 * volume and channel map from this object, so it keeps the stored ones only after a read.
 */
#include "audio/EventSoundEntry.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>

#include <cstring>

namespace quillmere {

EventSoundEntry EventSoundEntry::read(PulseConnection& connection)
{
    struct Reading : PulseConnection::Call {
        using Call::Call;
        EventSoundEntry entry;
    } reading(connection);
    connection.run(reading, [&](pa_context* context) {
        return pa_ext_stream_restore_read(
            context,
            [](pa_context* context, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
                auto* reading = static_cast<Reading*>(userdata);
                // Negative means failure. The context's errno can still be 0, which would pass for
                // success, so a missing extension is reported instead.
                if (eol < 0)
                    return reading->finish(pa_context_errno(context) ? pa_context_errno(context) : PA_ERR_NOEXTENSION);
                if (eol > 0)
                    return reading->finish();
                // The callback runs once per stored entry. If none has this name, the result keeps
                // its defaults and exists_ stays false.
                if (!info || !info->name || std::strcmp(info->name, entryName) != 0)
                    return;
                auto& entry = reading->entry;
                entry.exists_ = true;
                entry.device_ = info->device ? info->device : "";
                entry.channelMap_ = info->channel_map;
                entry.volume_ = info->volume;
                entry.mute_ = info->mute;
            },
            &reading);
    });
    return reading.entry;
}

void EventSoundEntry::writeDevice(PulseConnection& connection, const std::string& sinkName) const
{
    pa_ext_stream_restore_info info{};
    info.name = entryName;
    info.device = sinkName.c_str();
    info.mute = mute_;
    // The volume is reused only when it fits the map: 2 channels in the map and 1 in the volume
    // lead to the else branch.
    if (exists_ && pa_channel_map_valid(&channelMap_) && pa_cvolume_valid(&volume_) &&
        channelMap_.channels == volume_.channels) {
        info.channel_map = channelMap_;
        info.volume = volume_;
    } else {
        // No volume of its own yet: leave the server's volume alone.
        pa_channel_map_init(&info.channel_map);
        pa_cvolume_init(&info.volume);
    }

    PulseConnection::Call writing(connection);
    connection.run(writing, [&](pa_context* context) {
        return pa_ext_stream_restore_write(
            context, PA_UPDATE_REPLACE, &info, 1, 1,
            [](pa_context* context, int success, void* userdata) {
                auto* call = static_cast<PulseConnection::Call*>(userdata);
                call->finish(success ? 0 : (pa_context_errno(context) ? pa_context_errno(context) : PA_ERR_UNKNOWN));
            },
            &writing);
    });
}

} // namespace quillmere
