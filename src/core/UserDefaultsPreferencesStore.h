#pragma once

#include "core/Defaults.h"
#include "core/PreferencesPruning.h"
#include "core/PreferencesStore.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

// Keeps the preferences as one JSON document under a fixed key of the user's
// Defaults store, reading an older document once when no current one exists.
// Saves keep the document within a budget that leaves the settings file well
// under the size reads accept (preferencesPruning).
namespace quillmere {

class UserDefaultsPreferencesStore : public PreferencesStoring {
public:
    static constexpr const char* key = "quillmere.preferences.v2";
    // Read only while nothing is stored under key; never written or removed.
    static constexpr const char* version1Key = "quillmere.preferences.v1";
    // Where the first save after an unreadable load keeps the bytes it replaces,
    // so a damaged document is never lost for good.
    static constexpr const char* unreadableBackupKey = "quillmere.preferences.v2.unreadable";
    // Beside the document, so its format stays: the names users gave devices
    // (a JSON object, uid to name) and the hidden devices (a JSON array of uids).
    static constexpr const char* deviceNamesKey = "quillmere.deviceNames.v1";
    static constexpr const char* hiddenDevicesKey = "quillmere.hiddenDevices.v1";
    // The identity of each listed row's device (a JSON object, uid to identity).
    static constexpr const char* deviceIdentitiesKey = "quillmere.deviceIdentities.v1";
    // The UTC day each listed device was last connected (a JSON object, uid to "2027-01-04").
    static constexpr const char* lastSeenKey = "quillmere.deviceLastSeen.v1";
    // The input list's document and its own side keys: each store writes its
    // side values whole, so the two lists never share one.
    static constexpr const char* inputsKey = "quillmere.inputs.v1";
    static constexpr const char* inputsUnreadableBackupKey = "quillmere.inputs.v1.unreadable";
    static constexpr const char* inputNamesKey = "quillmere.inputNames.v1";
    static constexpr const char* hiddenInputsKey = "quillmere.hiddenInputs.v1";
    static constexpr const char* inputIdentitiesKey = "quillmere.inputIdentities.v1";
    static constexpr const char* inputLastSeenKey = "quillmere.inputLastSeen.v1";
    // The document's share of the settings file, which reads refuse past 1 MB.
    static constexpr std::size_t documentBudget = 512 * 1024;
    static constexpr std::size_t inputsDocumentBudget = 128 * 1024;

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // defaults must outlive the store.
    explicit UserDefaultsPreferencesStore(Defaults& defaults, Clock clock = std::chrono::system_clock::now)
        : defaults_(defaults)
        , clock_(std::move(clock))
    {
    }

    // First-launch preferences when nothing is stored; throws DecodingError
    // when the stored document can't be decoded, UnreadableValueError when it is
    // damaged in the store.
    SwitchPreferences load() override;
    // Throws EncodingError (nothing written) when the preferences can't be encoded.
    // After a load that found key unreadable, first copies its bytes to unreadableBackupKey.
    // The names and hidden devices are written only when they changed, and never
    // emptied before they were read: a damaged document doesn't cost them.
    // A names or hidden-devices value that couldn't be read is kept under its key
    // followed by ".unreadable" before anything replaces it.
    void save(const SwitchPreferences& preferences) override;
    void loadCustomisations(SwitchPreferences& preferences) override;
    void noteConnected(const std::vector<std::string>& uids) override;
    // The input list, on the same defaults (which must outlive it too).
    std::unique_ptr<PreferencesStoring> inputStore() override;

    // What a first launch starts from: automatic switching on, nothing else set.
    static SwitchPreferences firstLaunchPreferences();

private:
    struct Keys {
        const char* document;
        const char* olderDocument; // read while document holds nothing; may be null
        const char* unreadableBackup;
        const char* names;
        const char* hidden;
        const char* identities;
        const char* lastSeen;
        std::size_t budget;
        bool inputList;
    };
    static const Keys outputKeys;
    static const Keys inputKeys;
    UserDefaultsPreferencesStore(Defaults& defaults, Clock clock, const Keys& keys)
        : defaults_(defaults)
        , clock_(std::move(clock))
        , keys_(keys)
    {
    }

    template <typename Value>
    void writeSideValue(const char* key, const Value& value, std::optional<Value>& stored);
    // What is left of an unreadable value under key, if anything.
    std::optional<std::string> unreadableBytes(const std::string& key) const;

    Defaults& defaults_;
    Clock clock_;
    const Keys& keys_ = outputKeys;
    // The document under key failed to load and has not been replaced yet.
    bool keyHoldsUnreadableDocument_ = false;
    // What the side keys hold, once read or written.
    std::optional<std::map<std::string, std::string>> storedNames_;
    std::optional<std::set<std::string>> storedHidden_;
    std::optional<std::map<std::string, std::string>> storedIdentities_;
    preferencesPruning::LastSeen lastSeen_;
    std::optional<preferencesPruning::LastSeen> storedLastSeen_;
    // Side keys whose value couldn't be read and has not been replaced yet.
    std::set<std::string> unreadableSideKeys_;
};

} // namespace quillmere
