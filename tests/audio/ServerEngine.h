#pragma once

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/PreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <memory>
#include <string>
#include <utility>

// The switching engine as the program assembles it, on a view of its own of
// the server at address, started; the test runs its main queue and stops it.
struct ServerEngine {
    ServerEngine(const std::string& address, std::unique_ptr<quillmere::PreferencesStoring> store)
        : view(viewOf(address))
        , model(quillmere::SwitcherModel::create(std::make_shared<quillmere::PulseAudioHardware>(queue, view),
                                                 std::move(store), queue))
    {
        model->start();
    }

    static quillmere::ServerView::Options viewOf(const std::string& address)
    {
        quillmere::ServerView::Options options;
        options.server = address;
        return options;
    }

    std::shared_ptr<quillmere::RunLoopMainQueue> queue = std::make_shared<quillmere::RunLoopMainQueue>();
    quillmere::ServerView view;
    std::shared_ptr<quillmere::SwitcherModel> model;
};
