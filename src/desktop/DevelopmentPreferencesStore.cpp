/*
 * Loads preferences from the standard defaults when they hold a document, and otherwise fills them
 * with a copy of the release build's preferences. Once a document is stored, by that copy or by a
 * save, the release domain is no longer opened.
 */
#include "desktop/DevelopmentPreferencesStore.h"

#include "core/InMemoryDefaults.h"

namespace quillmere {

DevelopmentPreferencesStore::DevelopmentPreferencesStore(Defaults& standard, OpenDefaults openReleaseDomain)
    : standard_(standard)
    , destination_(standard)
    , openReleaseDomain_(std::move(openReleaseDomain))
{
}

SwitchPreferences DevelopmentPreferencesStore::load()
{
    if (holdsOwnDocument())
        return destination_.load();
    auto releaseDefaults = openReleaseDomain_ ? openReleaseDomain_() : nullptr;
    if (!releaseDefaults)
        releaseDefaults = std::make_unique<InMemoryDefaults>(); // no release build: nothing to copy
    auto preferences = UserDefaultsPreferencesStore(*releaseDefaults).load();
    // Stored at once, so later changes in the release build don't flow in.
    destination_.save(preferences);
    return preferences;
}

bool DevelopmentPreferencesStore::holdsOwnDocument() const
{
    try {
        return standard_.data(UserDefaultsPreferencesStore::key).has_value();
    } catch (const UnreadableValueError&) {
        // Counting it as absent would let load() overwrite it with the release build's copy.
        return true; // damaged, but its own: reported, and backed up by the next save
    }
}

void DevelopmentPreferencesStore::save(const SwitchPreferences& preferences)
{
    destination_.save(preferences);
}

} // namespace quillmere
