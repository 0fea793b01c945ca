#pragma once

#include "core/PreferencesStore.h"

// Preferences for preview mode, held in memory only: every launch starts from
// the same three entries and nothing reaches the user's stored preferences.
namespace quillmere {

class PreviewStore : public PreferencesStoring {
public:
    PreviewStore();

    SwitchPreferences load() override;
    void save(const SwitchPreferences& preferences) override;

    const SwitchPreferences& preferences() const { return preferences_; }

private:
    SwitchPreferences preferences_;
};

} // namespace quillmere
