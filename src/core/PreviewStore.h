#pragma once

#include "core/InMemoryPreferencesStore.h"

// Preferences for preview mode, held in memory only: every launch starts from
// the same three entries and nothing reaches the user's stored preferences.
namespace quillmere {

class PreviewStore : public InMemoryPreferencesStore {
public:
    PreviewStore();
};

} // namespace quillmere
