#pragma once

#include "core/Devices.h"

#include <memory>
#include <string>
#include <vector>

// Where the switcher model keeps its preferences. Called on the main thread only.
namespace quillmere {

class PreferencesStoring {
public:
    virtual ~PreferencesStoring() = default;

    // Throws (DecodingError or another std::exception) when the stored document can't be read.
    virtual SwitchPreferences load() = 0;
    // Throws when the preferences can't be written; the previous value then stays.
    virtual void save(const SwitchPreferences& preferences) = 0;
    // Reads into `preferences` what the store keeps apart from the document (the
    // names users gave devices, the hidden devices): for a load() that failed, so
    // that a damaged document doesn't cost them. Nothing by default.
    virtual void loadCustomisations(SwitchPreferences& preferences) { (void)preferences; }
    // The devices connected now, by uid: a store that drops the rows of devices
    // long unseen keeps theirs. Throws when it can't note them. Nothing by default.
    virtual void noteConnected(const std::vector<std::string>& uids) { (void)uids; }
    // The store of the input list, kept apart from this one's document; none
    // (the list kept in memory) by default. Called once.
    virtual std::unique_ptr<PreferencesStoring> inputStore() { return nullptr; }
};

} // namespace quillmere
