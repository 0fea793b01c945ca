#pragma once

#include "core/Defaults.h"
#include "core/PreferencesStore.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <functional>
#include <memory>

namespace quillmere {

// A development build's store: its own defaults, which start as a copy of the
// installed release build's preferences the first time they are read.
class DevelopmentPreferencesStore final : public PreferencesStoring {
public:
    using OpenDefaults = std::function<std::unique_ptr<Defaults>()>;

    // standard must outlive the store; openReleaseDomain is called on a load
    // that finds nothing of the development build's own.
    DevelopmentPreferencesStore(Defaults& standard, OpenDefaults openReleaseDomain);

    SwitchPreferences load() override;
    void save(const SwitchPreferences& preferences) override;
    // The development build's own, started afresh.
    std::unique_ptr<PreferencesStoring> inputStore() override { return destination_.inputStore(); }

private:
    // Whether the development build's own defaults hold a document, readable or not.
    bool holdsOwnDocument() const;

    Defaults& standard_;
    UserDefaultsPreferencesStore destination_;
    OpenDefaults openReleaseDomain_;
};

} // namespace quillmere
