/*
 * Checks which document UserDefaultsPreferencesStore loads and what a save leaves behind. Loading
 * tries the version-2 key, then version 1, then the first-launch preferences, and a text or
 * Boolean value counts as absent. Saving writes version 2 and leaves version 1 alone. Several
 * tests make a new store over the same InMemoryDefaults, so what they load can only have come from
 * the stored data.
 */
#include "core/DevicesJSON.h"
#include "core/InMemoryDefaults.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

const std::string v2Key = "quillmere.preferences.v2";
const std::string v1Key = "quillmere.preferences.v1";

// A version-1 document: none of the keys that came with profiles.
const std::string version1Document =
    R"({"devices":[{"uid":"usb-1","name":"Desk DAC","transport":"usb","isEnabled":true}],)"
    R"("automaticSwitching":false,"followSystemSounds":true})";

// Fills the lists and turns followsApplicationRules off, which is on at first launch, so a save
// that dropped either would not compare equal. The rule and the selection both name profile P,
// which is part of the same value.
SwitchPreferences somePreferences()
{
    SwitchPreferences preferences;
    preferences.devices = {DevicePreference("bt-1", "Buds", DeviceTransport::bluetooth, true, std::nullopt)};
    preferences.automaticSwitching = true;
    preferences.profiles = {{"P", "Focus", {}, true}};
    preferences.appRules = {{"R", "firefox", "Firefox", "P", true}};
    preferences.followsApplicationRules = false;
    preferences.selectedProfileID = "P";
    return preferences;
}

} // namespace

TEST(UserDefaultsPreferencesStore, EmptyDefaultsGiveTheFirstLaunchPreferences)
{
    InMemoryDefaults defaults;
    UserDefaultsPreferencesStore store(defaults);
    const auto preferences = store.load();
    EXPECT_TRUE(preferences.devices.empty());
    EXPECT_TRUE(preferences.automaticSwitching);
    EXPECT_FALSE(preferences.followSystemSounds);
    EXPECT_TRUE(preferences.profiles.empty());
    EXPECT_TRUE(preferences.appRules.empty());
    EXPECT_TRUE(preferences.followsApplicationRules);
    EXPECT_EQ(preferences.selectedProfileID, std::nullopt);
    EXPECT_EQ(preferences, UserDefaultsPreferencesStore::firstLaunchPreferences());
    EXPECT_EQ(defaults.writeCount(), 0) << "loading writes nothing";
}

TEST(UserDefaultsPreferencesStore, SavedPreferencesLoadBackEqualUnderTheVersion2Key)
{
    InMemoryDefaults defaults;
    // Saving and loading go through two separate stores, so nothing remembered inside one object
    // can make the comparison pass.
    UserDefaultsPreferencesStore(defaults).save(somePreferences());
    EXPECT_EQ(UserDefaultsPreferencesStore(defaults).load(), somePreferences());
    ASSERT_TRUE(defaults.data(v2Key));
    EXPECT_EQ(decodeSwitchPreferences(*defaults.data(v2Key)), somePreferences()) << "stored as plain JSON";
    EXPECT_FALSE(defaults.contains(v1Key));
}

TEST(UserDefaultsPreferencesStore, Version1DocumentIsReadOnceAndNeverTouched)
{
    InMemoryDefaults defaults;
    defaults.setData(v1Key, version1Document);
    UserDefaultsPreferencesStore store(defaults);

    auto preferences = store.load();
    ASSERT_EQ(preferences.devices.size(), 1u);
    EXPECT_EQ(preferences.devices[0].name, "Desk DAC");
    EXPECT_FALSE(preferences.automaticSwitching);
    EXPECT_TRUE(preferences.followSystemSounds);
    EXPECT_TRUE(preferences.profiles.empty());
    EXPECT_TRUE(preferences.appRules.empty());
    // Keys missing from the version-1 text take a default instead of failing the load. Here that
    // means true, the same as at first launch.
    EXPECT_TRUE(preferences.followsApplicationRules);

    // The version-1 document says false. Saving true makes the two documents differ, so the last
    // load shows which of them was read.
    preferences.automaticSwitching = true;
    store.save(preferences);
    EXPECT_EQ(defaults.data(v1Key), version1Document);
    EXPECT_EQ(store.load(), preferences) << "the version-2 document now wins";
}

// The type of the stored value decides, not its content. A value of the wrong type isn't an
// unreadable document: load doesn't throw but goes on to the next source.
TEST(UserDefaultsPreferencesStore, WhatCountsAsNoStoredDocument)
{
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the keys and the
        // document they use are at namespace scope.
        void (*arrange)(InMemoryDefaults&);
        bool expectVersion1;
    } cases[] = {
        {"text under the version-2 key, version 1 present",
         [](InMemoryDefaults& d) {
             d.setText(v2Key, "{}");
             d.setData(v1Key, version1Document);
         },
         true},
        {"Boolean under the version-2 key, version 1 present",
         [](InMemoryDefaults& d) {
             d.setBoolean(v2Key, true);
             d.setData(v1Key, version1Document);
         },
         true},
        {"text under both keys",
         [](InMemoryDefaults& d) {
             // The text would decode perfectly well as data. Stored as text it is passed over
             // under both keys, which leaves the first-launch preferences.
             d.setText(v2Key, version1Document);
             d.setText(v1Key, version1Document);
         },
         false},
        {"unrelated keys only", [](InMemoryDefaults& d) { d.setData("quillmere.preferences.v3", "{"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InMemoryDefaults defaults;
        c.arrange(defaults);
        const auto preferences = UserDefaultsPreferencesStore(defaults).load();
        if (c.expectVersion1)
            EXPECT_EQ(preferences, decodeSwitchPreferences(version1Document));
        else
            EXPECT_EQ(preferences, UserDefaultsPreferencesStore::firstLaunchPreferences());
    }
}

// With a version-2 document present, version 1 isn't used even as a fallback. Otherwise a damaged
// document would quietly bring back old settings, and the caller would never learn of the error.
TEST(UserDefaultsPreferencesStore, Version2DocumentWinsEvenWhenUnreadable)
{
    InMemoryDefaults defaults;
    defaults.setData(v1Key, version1Document);
    defaults.setData(v2Key, encodeJSON(somePreferences()));
    EXPECT_EQ(UserDefaultsPreferencesStore(defaults).load(), somePreferences());

    // The last of these is well-formed JSON but lacks automaticSwitching. Unlike the keys that
    // came with profiles, that one is required.
    for (const std::string& unreadable :
         {std::string("not json"), std::string(""), std::string(R"({"devices":[],"followSystemSounds":false})")}) {
        SCOPED_TRACE(unreadable);
        defaults.setData(v2Key, unreadable);
        EXPECT_THROW(UserDefaultsPreferencesStore(defaults).load(), DecodingError);
        EXPECT_EQ(defaults.data(v2Key), unreadable) << "the unreadable bytes stay until the next save";
    }
}

TEST(UserDefaultsPreferencesStore, FailedSaveKeepsThePreviousDocument)
{
    InMemoryDefaults defaults;
    UserDefaultsPreferencesStore store(defaults);
    store.save(somePreferences());
    const auto before = defaults.data(v2Key);

    auto unencodable = somePreferences();
    // The byte FF can't occur in UTF-8, so this name has no JSON form and encoding throws. That
    // has to happen before the defaults are written, or the good document would be lost.
    unencodable.devices[0].name = "Buds \xff";
    EXPECT_THROW(store.save(unencodable), EncodingError);
    EXPECT_EQ(defaults.data(v2Key), before);
    EXPECT_EQ(store.load(), somePreferences());
}
