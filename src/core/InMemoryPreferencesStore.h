/*
 * Keeps one preferences value that load copies out and save replaces whole, so edits to a loaded
 * copy have no effect here until saved.
 */
#pragma once

#include "core/PreferencesStore.h"

namespace quillmere {

// Preferences held in memory only; nothing is written anywhere.
class InMemoryPreferencesStore : public PreferencesStoring {
public:
    explicit InMemoryPreferencesStore(SwitchPreferences preferences = {})
        : preferences_(std::move(preferences))
    {
    }

    SwitchPreferences load() override { return preferences_; }
    void save(const SwitchPreferences& preferences) override { preferences_ = preferences; }

    // The reference shows later saves too, unlike load's copy.
    const SwitchPreferences& preferences() const { return preferences_; }

private:
    SwitchPreferences preferences_;
};

} // namespace quillmere
