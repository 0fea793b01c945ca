/*
 * Checks how the active profile is decided and what follows when it changes. The mode, the
 * selected profile, the order and state of the rules and the running applications together pick
 * one device list, and a started model then switches to that list's preferred device. The tests
 * count saves and device reads to tell an edit that is merely stored from one that also refreshes.
 * Several work on a model that was made but not started, where the choice of profile already works
 * and the hardware must stay untouched.
 */
#include "SwitcherModelFixture.h"

#include "core/BuildInfo.h"

#include <functional>
#include <regex>

namespace quillmere::testing {
namespace {

using UIDs = std::vector<std::string>;

// Default prefers the speakers, "Studio" the headphones, "Desk" the DAC.
SwitchPreferences profilesAndRules()
{
    SwitchPreferences preferences;
    preferences.devices = {DevicePreference(speakers, true), DevicePreference(headphones, true),
                           DevicePreference(dac, true)};
    preferences.automaticSwitching = true;
    // Only Studio follows system sounds, so a copied or folded setting can be told from a default
    // one.
    preferences.profiles = {
        AudioProfile{"P1", "Studio", {DevicePreference(headphones, true), DevicePreference(speakers, true)}, true},
        AudioProfile{"P2", "Desk", {DevicePreference(dac, true), DevicePreference(speakers, true)}, false},
    };
    // Order is priority. R3 is disabled and points to the same profile as R1, which lets tests
    // show that it is kept without ever matching.
    preferences.appRules = {
        ApplicationProfileRule{"R1", "org.example.daw", "DAW", "P1", true},
        ApplicationProfileRule{"R2", "org.example.editor", "Editor", "P2", true},
        ApplicationProfileRule{"R3", "org.example.player", "Player", "P1", false},
    };
    preferences.followsApplicationRules = true;
    return preferences;
}

class SwitcherProfilesTest : public SwitcherModelTest {
protected:
    void startWithProfiles(SwitchPreferences preferences = profilesAndRules())
    {
        // The speakers are both the current output and the default list's first entry, so the
        // start finds the right output in place.
        startWith({speakers, headphones, dac}, speakers.id, std::move(preferences));
    }
};

TEST_F(SwitcherProfilesTest, TheModeAndTheRunningApplicationsDecideTheActiveProfile)
{
    struct Case {
        const char* name;
        bool followsApplicationRules;
        // May be set while rules are on. It is then stored but has no effect.
        std::optional<std::string> selectedProfileID;
        std::set<std::string> running;
        std::optional<std::string> active;
    };
    // With the editor and the DAW both running, R1 stands before R2 in the list, so P1 wins. A
    // selected P2 holds even though the DAW's rule would choose P1.
    const std::vector<Case> cases{
        {"rules, nothing running", true, std::nullopt, {}, std::nullopt},
        {"rules ignore a stored selection", true, "P2", {}, std::nullopt},
        {"rules, one match", true, std::nullopt, {"org.example.editor"}, "P2"},
        {"rules, the first rule wins", true, std::nullopt, {"org.example.editor", "org.example.daw"}, "P1"},
        {"rules, a disabled rule never matches", true, std::nullopt, {"org.example.player"}, std::nullopt},
        {"default ignores the rules", false, std::nullopt, {"org.example.daw"}, std::nullopt},
        {"selected profile", false, "P2", {"org.example.daw"}, "P2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto preferences = profilesAndRules();
        preferences.followsApplicationRules = c.followsApplicationRules;
        preferences.selectedProfileID = c.selectedProfileID;
        store->stored = preferences;
        // Not started: the active profile follows from the preferences and the running set alone.
        makeModel();
        model->updateRunningApplications(c.running);

        EXPECT_EQ(model->activeProfileID(), c.active);
        // The expected values come from the local copy of the preferences, so they do not depend
        // on the model's answer.
        const auto* profile = c.active == "P1" ? &preferences.profiles[0]
            : c.active == "P2"                 ? &preferences.profiles[1]
                                               : nullptr;
        EXPECT_EQ(model->activeProfileName(), profile ? profile->name : "Default");
        EXPECT_EQ(model->activeDevicePreferences(), profile ? profile->devices : preferences.devices);
        EXPECT_EQ(model->activeFollowSystemSounds(), profile ? profile->followSystemSounds : false);
        EXPECT_EQ(model->activeProfile().has_value(), profile != nullptr);
        // A profile selected by hand is active without a matched rule, so both conditions are
        // needed.
        EXPECT_EQ(model->matchedApplicationRule().has_value(), c.followsApplicationRules && c.active.has_value());
    }
}

TEST_F(SwitcherProfilesTest, SelectingAProfileSwitchesToItsPreferredDevice)
{
    startWithProfiles();
    // Selecting leaves rule mode and stores that in a single save. Desk prefers the DAC and does
    // not follow system sounds, hence the false in the call.
    model->selectProfile("P2");
    EXPECT_EQ(model->activeProfileName(), "Desk");
    EXPECT_FALSE(model->preferences().followsApplicationRules);
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_EQ(hardware->setOutputCalls, (std::vector<FakeAudioHardware::SetOutputCall>{{"dac", false}}));

    forgetCalls();
    model->selectProfile("P2"); // refreshes even when nothing changed
    EXPECT_EQ(hardware->outputDevicesCalls, 1);

    forgetCalls();
    // An unknown id is refused before anything happens: neither a save nor a read.
    model->selectProfile("missing");
    EXPECT_EQ(saveCount(), 0u);
    EXPECT_TRUE(hardware->calls.empty());

    // No id is a valid choice, unlike an unknown one: it means the default list, whose first
    // device is the speakers.
    model->selectProfile(std::nullopt);
    EXPECT_EQ(model->currentOutputID(), speakers.id);
    model->useApplicationRules();
    EXPECT_TRUE(model->preferences().followsApplicationRules);
    EXPECT_FALSE(model->preferences().selectedProfileID);
}

TEST_F(SwitcherProfilesTest, ProfileChangesBeforeStartOnlySave)
{
    store->stored = profilesAndRules();
    hardware->devices = {speakers, headphones, dac};
    makeModel();
    model->selectProfile("P1");
    model->updateRunningApplications({"org.example.daw"});
    // The one save is for the selection. The running applications are not a preference and are not
    // stored.
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_TRUE(hardware->calls.empty());
}

TEST_F(SwitcherProfilesTest, CreateProfileNormalisesTheNameCopiesTheActiveListAndSelectsIt)
{
    // The form of a random UUID in capitals: the third group begins with 4 and the fourth with 8,
    // 9, A or B.
    const std::regex uppercaseUUID("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    struct Case {
        const char* name;
        std::string given;
        // Empty when the name must be refused.
        std::optional<std::string> stored;
    };
    // Blanks, tabs and line breaks are cut from both ends while the one inside "Late night" stays.
    // Seventy characters become 64, and a name with nothing left creates no profile.
    const std::vector<Case> cases{
        {"blanks and a final line break", "  Late night \n", "Late night"},
        {"tabs and line breaks only", " \t\r\n ", std::nullopt},
        {"empty", "", std::nullopt},
        {"seventy characters", std::string(70, 'x'), std::string(64, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hardware = std::make_shared<FakeAudioHardware>();
        startWithProfiles();
        model->updateRunningApplications({"org.example.daw"}); // Studio active through its rule
        // The rule has just moved the output to the headphones. Those calls must not count for the
        // creation.
        forgetCalls();

        const auto id = model->createProfile(c.given);

        ASSERT_EQ(id.has_value(), c.stored.has_value());
        if (!id) {
            EXPECT_EQ(saveCount(), 0u);
            EXPECT_EQ(model->preferences().profiles.size(), 2u);
            continue;
        }
        EXPECT_TRUE(std::regex_match(*id, uppercaseUUID)) << *id;
        // New profiles go to the end. The reference points into the model's own list, so it is
        // good only until the next edit of the profiles.
        const auto& created = model->preferences().profiles.back();
        EXPECT_EQ(created.id, *id);
        EXPECT_EQ(created.name, *c.stored);
        EXPECT_EQ(created.devices, model->preferences().profiles[0].devices) << "a copy of the matched profile";
        EXPECT_TRUE(created.followSystemSounds);
        // Studio was active through a rule. Creation selects the new profile and leaves rule mode,
        // or the rule would go on winning.
        EXPECT_EQ(model->activeProfileID(), *id);
        EXPECT_FALSE(model->preferences().followsApplicationRules);
        // Adding the profile and selecting it are stored together, in one save.
        EXPECT_EQ(saveCount(), 1u);
    }
}

TEST_F(SwitcherProfilesTest, RenameKeepsTheNameRulesOfCreation)
{
    startWithProfiles();
    model->renameProfile("P1", "  Mixing\n");
    EXPECT_EQ(model->preferences().profiles[0].name, "Mixing");
    // A blank name and an unknown id are both refused without a save, so the count below stays at
    // 1 from the first rename.
    model->renameProfile("P1", "   ");
    model->renameProfile("missing", "Other");
    EXPECT_EQ(model->preferences().profiles[0].name, "Mixing");
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_TRUE(hardware->calls.empty());
}

TEST_F(SwitcherProfilesTest, DeletingTheSelectedProfileReturnsToTheDefaultList)
{
    auto preferences = profilesAndRules();
    preferences.followsApplicationRules = false;
    preferences.selectedProfileID = "P2";
    // Desk is selected and the DAC is playing, so going back to the default list has to change the
    // output.
    startWith({speakers, headphones, dac}, dac.id, preferences);

    model->deleteProfile("P2");

    EXPECT_EQ(model->preferences().profiles.size(), 1u);
    EXPECT_FALSE(model->preferences().selectedProfileID);
    EXPECT_EQ(model->activeProfileName(), "Default");
    // R2 pointed to the deleted profile and goes with it. The two rules for P1 keep their order.
    ASSERT_EQ(model->preferences().appRules.size(), 2u);
    EXPECT_EQ(model->preferences().appRules[0].id, "R1");
    EXPECT_EQ(model->preferences().appRules[1].id, "R3");
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_EQ(hardware->setOutputCalls, (std::vector<FakeAudioHardware::SetOutputCall>{{"speakers", false}}));
}

TEST_F(SwitcherProfilesTest, DeletingAProfileThatOnlyADisabledRuleUsesRefreshesNothing)
{
    auto preferences = profilesAndRules();
    // The one rule is disabled, so P1 is not active even while the player runs.
    preferences.appRules = {ApplicationProfileRule{"R3", "org.example.player", "Player", "P1", false}};
    startWithProfiles(preferences);
    model->updateRunningApplications({"org.example.player"});

    model->deleteProfile("P1");
    // A disabled rule is removed with its profile too, although the active list does not change
    // and no read is needed.
    EXPECT_TRUE(model->preferences().appRules.empty());
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_EQ(hardware->outputDevicesCalls, 0);

    model->deleteProfile("missing");
    EXPECT_EQ(saveCount(), 2u) << "delete saves even when nothing matched";
}

TEST_F(SwitcherProfilesTest, SetApplicationRuleRefusesWhatCantBeARule)
{
    startWithProfiles();
    // The application may not have a rule for itself, neither under this id nor under the one
    // ending in .dev.
    const auto ownBuild = buildInfo::organisationPrefix() + ".app";
    // The first row has no application, the next two name this application's own builds, and the
    // last names a profile that does not exist.
    const std::vector<std::tuple<std::string, std::string>> refused{
        {"", "P1"},
        {ownBuild, "P1"},
        {buildInfo::organisationPrefix() + ".app.dev", "P1"},
        {"org.example.new", "missing"},
    };
    for (const auto& [applicationID, profileID] : refused) {
        SCOPED_TRACE(applicationID + " / " + profileID);
        model->setApplicationRule(applicationID, "Name", profileID);
        EXPECT_EQ(model->preferences().appRules.size(), 3u);
        EXPECT_EQ(saveCount(), 0u);
    }
}

TEST_F(SwitcherProfilesTest, SetApplicationRuleUpdatesTheApplicationsRuleInPlaceOrAppendsOne)
{
    startWithProfiles();
    // The player already has a rule, so name and profile are replaced while id, position and
    // disabled state stay. Editing a rule does not enable it.
    model->setApplicationRule("org.example.player", "Player 2", "P2");
    // Must not be used after the next call, which appends to this vector and may move its
    // elements.
    const auto& updated = model->preferences().appRules[2];
    EXPECT_EQ(updated, (ApplicationProfileRule{"R3", "org.example.player", "Player 2", "P2", false}));

    model->setApplicationRule("org.example.browser", "Browser", "P1");
    // Asserted, because the next line reads the fourth rule.
    ASSERT_EQ(model->preferences().appRules.size(), 4u);
    const auto& added = model->preferences().appRules[3];
    EXPECT_EQ(added.applicationID, "org.example.browser");
    EXPECT_EQ(added.profileID, "P1");
    EXPECT_TRUE(added.isEnabled);
    // A UUID as text: 32 digits and four hyphens.
    EXPECT_EQ(added.id.size(), 36u);
    EXPECT_EQ(saveCount(), 2u);
    EXPECT_EQ(hardware->outputDevicesCalls, 0) << "no running application: the active profile stayed";
}

TEST_F(SwitcherProfilesTest, RuleOrderEnabledStateAndRunningApplicationsDecideAndRefresh)
{
    startWithProfiles();
    // Both rules match and R1 stands first, so Studio is active and the headphones play. The first
    // step starts from here.
    model->updateRunningApplications({"org.example.daw", "org.example.editor"});
    EXPECT_EQ(model->activeProfileID(), "P1");
    EXPECT_EQ(model->currentOutputID(), headphones.id);

    struct Step {
        const char* name;
        std::function<void(SwitcherModel&)> act;
        std::optional<std::string> active;
        std::optional<std::uint32_t> output;
        bool refreshed;
    };
    // Each step starts from the state the one before left. The first makes the order R2, R1, R3,
    // so disabling R2 later falls back to R1, and removing R1 as well leaves the default list.
    // Enabling R2 again works at once because the editor is still in the running set.
    const std::vector<Step> steps{
        {"the editor's rule moves up", [](SwitcherModel& m) { m.moveRule("R2", -1); }, "P2", dac.id, true},
        {"a move past the top is ignored", [](SwitcherModel& m) { m.moveRule("R2", -1); }, "P2", dac.id, false},
        {"the same running set again",
         [](SwitcherModel& m) {
             m.updateRunningApplications({"org.example.daw", "org.example.editor"});
         },
         "P2", dac.id, false},
        {"a new set with the same winner",
         [](SwitcherModel& m) {
             // The set differs, but R2 still wins. A read is due when the active profile changes,
             // not whenever the applications do.
             m.updateRunningApplications({"org.example.editor", "org.example.daw", "org.example.mail"});
         },
         "P2", dac.id, false},
        {"the editor's rule disabled", [](SwitcherModel& m) { m.setRuleEnabled("R2", false); }, "P1", headphones.id,
         true},
        {"the DAW's rule removed", [](SwitcherModel& m) { m.removeRule("R1"); }, std::nullopt, speakers.id, true},
        {"the editor's rule enabled again", [](SwitcherModel& m) { m.setRuleEnabled("R2", true); }, "P2", dac.id, true},
        {"the editor quits", [](SwitcherModel& m) { m.updateRunningApplications({"org.example.daw"}); }, std::nullopt,
         speakers.id, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Clears the count before the step, so that a read belongs to this step and not to an
        // earlier one.
        forgetCalls();
        step.act(*model);
        EXPECT_EQ(model->activeProfileID(), step.active);
        EXPECT_EQ(model->currentOutputID(), step.output);
        // A change of profile causes exactly one read of the devices, and a step that leaves it
        // alone causes none.
        EXPECT_EQ(hardware->outputDevicesCalls, step.refreshed ? 1 : 0);
    }
}

TEST_F(SwitcherProfilesTest, LaunchFoldsASelectedProfileIntoTheDefaultList)
{
    auto preferences = profilesAndRules();
    preferences.followsApplicationRules = false;
    preferences.selectedProfileID = "P1";
    store->stored = preferences;
    // The fold runs before start, on a model that has only its stored preferences.
    makeModel();

    model->migrateToIndependentAppOutputs();

    // Refers to the model's live preferences, so the checks see the state after the call. The
    // local copy still holds the state before it.
    const auto& folded = model->preferences();
    // Studio's entries replace the default list, and its sound setting comes along, so the choice
    // of devices stays the same without a selected profile.
    EXPECT_EQ(folded.devices, preferences.profiles[0].devices);
    EXPECT_TRUE(folded.followSystemSounds);
    EXPECT_EQ(folded.profiles, preferences.profiles) << "profiles are kept";
    EXPECT_EQ(folded.appRules, preferences.appRules) << "rules are kept";
    EXPECT_FALSE(folded.selectedProfileID);
    EXPECT_FALSE(folded.followsApplicationRules);
    EXPECT_EQ(model->activeProfileName(), "Default");
    ASSERT_EQ(saveCount(), 1u);
    // What was saved is the finished result, with the list folded and the mode already reset.
    EXPECT_EQ(store->saves.back(), folded);
    EXPECT_TRUE(hardware->calls.empty());

    model->migrateToIndependentAppOutputs(); // now in Default mode: nothing to do
    EXPECT_EQ(saveCount(), 1u);
}

// In rule mode no profile was selected, so there is nothing to fold: the default list stays and
// just the mode is switched off, which still needs a save.
TEST_F(SwitcherProfilesTest, LaunchInRuleModeOnlyResetsTheMode)
{
    const auto preferences = profilesAndRules();
    store->stored = preferences;
    makeModel();
    model->migrateToIndependentAppOutputs();

    EXPECT_EQ(model->preferences().devices, preferences.devices);
    EXPECT_FALSE(model->preferences().followsApplicationRules);
    EXPECT_EQ(saveCount(), 1u);
}

} // namespace
} // namespace quillmere::testing
