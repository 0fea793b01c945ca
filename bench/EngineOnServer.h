#pragma once

#include "PrivateSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <cstdio>
#include <memory>
#include <vector>

// The switching engine as the benchmarks run it against a private server:
// preferences in memory, the calling thread as the main thread.
namespace quillmere::benchmarkengine {

struct Engine {
    std::unique_ptr<ServerView> view; // first: it outlives the model's hardware
    std::shared_ptr<RunLoopMainQueue> queue;
    std::shared_ptr<SwitcherModel> model;
};

// Started with automatic switching on over the given ranked list.
inline Engine startEngine(const testsupport::PrivateSoundServer& server, std::vector<DevicePreference> ranked)
{
    SwitchPreferences preferences;
    preferences.devices = std::move(ranked);
    preferences.automaticSwitching = true;
    auto queue = std::make_shared<RunLoopMainQueue>();
    ServerView::Options options;
    options.server = server.serverAddress();
    auto view = std::make_unique<ServerView>(options);
    auto hardware = std::make_shared<PulseAudioHardware>(queue, *view);
    auto model = SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(preferences), queue);
    model->start();
    return {std::move(view), std::move(queue), std::move(model)};
}

// Runs measure on every installed server kind; the statuses are or-ed together.
template <typename Measure>
int forEachInstalledServer(Measure measure)
{
    int status = 0;
    for (const auto kind : {testsupport::SoundServerKind::pulseAudio, testsupport::SoundServerKind::pipeWire}) {
        if (!testsupport::isInstalled(kind)) {
            std::printf("%s is not installed\n", testsupport::name(kind));
            continue;
        }
        status |= measure(kind);
    }
    return status;
}

} // namespace quillmere::benchmarkengine
