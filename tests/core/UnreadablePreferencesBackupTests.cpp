/*
 * Follows a stored preferences document that can't be decoded through load and save. Loading
 * throws and writes nothing; the next save copies the unreadable bytes to a second key and puts
 * the new document under the main one. The store is driven directly at first, then through
 * SwitcherModel, whose start saves without being asked.
 */
#include "FakeAudioHardware.h"

#include "core/DevicesJSON.h"
#include "core/InMemoryDefaults.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

const std::string key = "quillmere.preferences.v2";
const std::string backupKey = "quillmere.preferences.v2.unreadable";
// The JSON stops inside a key name, so decoding has to fail. The backup is compared with exactly
// these bytes.
const std::string damaged = R"({"devices":[],"automaticSwit)";

SwitchPreferences paused()
{
    auto preferences = UserDefaultsPreferencesStore::firstLaunchPreferences();
    preferences.automaticSwitching = false;
    return preferences;
}

TEST(UnreadablePreferencesBackup, TheFirstSaveKeepsTheUnreadableBytesAndLaterSavesLeaveThem)
{
    InMemoryDefaults defaults;
    defaults.setData(key, damaged);
    UserDefaultsPreferencesStore store(defaults);
    EXPECT_THROW(store.load(), DecodingError);
    EXPECT_FALSE(defaults.contains(backupKey)) << "loading writes nothing";

    store.save(paused());
    EXPECT_EQ(defaults.data(backupKey), damaged);
    EXPECT_EQ(decodeSwitchPreferences(*defaults.data(key)), paused());

    // A marker in the backup key shows whether the second save writes there. By now the main key
    // holds a readable document, so there is nothing to keep.
    defaults.setData(backupKey, "kept by the user");
    store.save(paused());
    EXPECT_EQ(defaults.data(backupKey), "kept by the user") << "only the unreadable document is copied";
}

TEST(UnreadablePreferencesBackup, NothingIsCopiedWhenNoStoredDocumentIsLost)
{
    const struct {
        const char* name;
        std::optional<std::string> current;
        std::optional<std::string> version1;
    } cases[] = {
        {"readable document", encodeJSON(paused()), std::nullopt},
        {"nothing stored", std::nullopt, std::nullopt},
        {"unreadable version-1 document, which no save replaces", std::nullopt, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaults defaults;
        if (c.current)
            defaults.setData(key, *c.current);
        if (c.version1)
            defaults.setData(UserDefaultsPreferencesStore::version1Key, *c.version1);
        UserDefaultsPreferencesStore store(defaults);
        // The damaged version-1 row may throw here. The save has to run all the same, since its
        // effect on the keys is what the test looks at.
        try {
            store.load();
        } catch (const DecodingError&) {
        }
        store.save(paused());
        EXPECT_FALSE(defaults.contains(backupKey));
        // Where a row has no version-1 document both sides are nullopt, so this also checks that
        // saving doesn't create one.
        EXPECT_EQ(defaults.data(UserDefaultsPreferencesStore::version1Key), c.version1);
    }
}

TEST(UnreadablePreferencesBackup, TheModelsFirstRefreshReplacesTheDocumentButTheBytesSurvive)
{
    auto defaults = std::make_shared<InMemoryDefaults>();
    defaults->setData(key, damaged);
    auto hardware = std::make_shared<testing::FakeAudioHardware>();
    hardware->devices = {AudioDevice{1, "speakers", "Speakers", DeviceTransport::builtIn, std::nullopt}};
    hardware->defaultID = 1;
    auto model = SwitcherModel::create(hardware, std::make_unique<UserDefaultsPreferencesStore>(*defaults),
                                       std::make_shared<ManualMainQueue>());
    // The model loads while it is being created, so the error is already there before start.
    const auto message = model->errorMessage();
    ASSERT_TRUE(message);

    model->start();

    EXPECT_EQ(defaults->data(backupKey), damaged);
    const auto saved = decodeSwitchPreferences(*defaults->data(key));
    // The single device comes from the fake hardware, so the refresh really did save. Automatic
    // switching is off although the first-launch value is on: after a failed load the model
    // doesn't fall back to switching by itself.
    ASSERT_EQ(saved.devices.size(), 1u);
    EXPECT_FALSE(saved.automaticSwitching);
    EXPECT_EQ(model->errorMessage(), message) << "the message stays as it was";
}

} // namespace
} // namespace quillmere
