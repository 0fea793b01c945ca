#pragma once

#include "core/PreferencesStore.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillmere::testing {

// An in-memory store that can fail. The test keeps the shared state and hands
// the store itself to the model.
class FakePreferencesStore final : public PreferencesStoring {
public:
    struct State {
        SwitchPreferences stored;
        bool loadFails = false;
        bool saveFails = false;
        std::vector<SwitchPreferences> saves; // every successful save, in order
        int loads = 0;
        // The input list's store, when there is one.
        std::shared_ptr<State> inputs;
    };

    explicit FakePreferencesStore(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }

    SwitchPreferences load() override
    {
        ++state_->loads;
        if (state_->loadFails)
            throw std::runtime_error("The document is damaged.");
        return state_->stored;
    }

    void save(const SwitchPreferences& preferences) override
    {
        if (state_->saveFails)
            throw std::runtime_error("The disk is full.");
        state_->stored = preferences;
        state_->saves.push_back(preferences);
    }

    std::unique_ptr<PreferencesStoring> inputStore() override
    {
        if (!state_->inputs)
            return nullptr;
        return std::make_unique<FakePreferencesStore>(state_->inputs);
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace quillmere::testing
