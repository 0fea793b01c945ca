#pragma once

#include "SharedSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/TaskQueue.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The device layer on the shared server, as the program runs it: a main queue
// the test runs, and hardware on the test's one view of the server.
class SharedServerHardwareTest : public SharedSoundServerTest {
protected:
    std::shared_ptr<quillmere::RunLoopMainQueue> queue = std::make_shared<quillmere::RunLoopMainQueue>();
    std::unique_ptr<quillmere::ServerView> view;

    // Each on the test's one view, as the program's device layer is.
    std::unique_ptr<quillmere::PulseAudioHardware> makeHardware()
    {
        if (!view) {
            quillmere::ServerView::Options options;
            options.server = server().serverAddress();
            view = std::make_unique<quillmere::ServerView>(options);
        }
        return std::make_unique<quillmere::PulseAudioHardware>(queue, *view);
    }

    static std::optional<quillmere::AudioDevice> find(const std::vector<quillmere::AudioDevice>& devices,
                                                      const std::string& uid)
    {
        const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == uid; });
        return found == devices.end() ? std::nullopt : std::optional(*found);
    }
};
