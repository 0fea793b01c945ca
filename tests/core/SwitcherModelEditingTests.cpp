/*
 * Checks what an edit of the active device list does to the preferences the model holds, to the
 * saves the store recorded and to the calls the fake hardware received. A test starts a model
 * through startWith, which forgets the calls and saves of the start, so the counts that follow
 * belong to the edit alone. Tests that run a table of cases put a new FakeAudioHardware in place
 * before startWith, because the model takes whichever fake is there when it is made. Where
 * switching is on, an edit that changes the best connected choice must also move the output.
 */
#include "SwitcherModelFixture.h"

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace quillmere::testing {
namespace {

// Ids 11 to 14 stay clear of the fixture's devices, which use 1 to 4. The one-letter uids are what
// the tables of expected orders list.
const AudioDevice deviceA{11, "A", "Alpha", DeviceTransport::usb, std::nullopt};
const AudioDevice deviceB{12, "B", "Bravo", DeviceTransport::usb, std::nullopt};
const AudioDevice deviceC{13, "C", "Charlie", DeviceTransport::usb, std::nullopt};
const AudioDevice deviceD{14, "D", "Delta", DeviceTransport::usb, std::nullopt};

using UIDs = std::vector<std::string>;

TEST_F(SwitcherModelTest, MovesReorderTheListAndSaveOnlyWhenSomethingChanged)
{
    struct Case {
        const char* name;
        std::vector<AudioDevice> list;
        std::function<bool(SwitcherModel&)> move; // returns the reported change, where there is one
        UIDs expected;
        bool changed;
    };
    // The true is a constant, not an answer from the model, so the loop must not compare it with
    // the expected change.
    const auto by = [](const char* uid, int offset) {
        return [=](SwitcherModel& m) {
            m.move(uid, offset);
            return true;
        };
    };
    // The moved entry takes the rank its target held before the move. In A B C D, A dropped on C
    // gives B C A D, so it lands behind C, while D dropped on B gives A D B C and lands in front
    // of B.
    const auto toRankOf = [](const char* uid, const char* target) {
        return [=](SwitcherModel& m) { return m.moveToRankOf(uid, target); };
    };
    const auto toFirst = [](const char* uid) {
        return [=](SwitcherModel& m) {
            m.moveToFirst(uid);
            return true;
        };
    };
    const std::vector<AudioDevice> abcd{deviceA, deviceB, deviceC, deviceD};
    const std::vector<AudioDevice> abc{deviceA, deviceB, deviceC};
    // An offset exchanges the entry with the one that many places away: A by 2 in A B C gives C B
    // A, where two single steps would give B C A. Offsets past either end and unknown uids leave
    // the order alone.
    const std::vector<Case> cases{
        {"drop A on C", abcd, toRankOf("A", "C"), {"B", "C", "A", "D"}, true},
        {"drop D on B", abcd, toRankOf("D", "B"), {"A", "D", "B", "C"}, true},
        {"drop B on itself", abcd, toRankOf("B", "B"), {"A", "B", "C", "D"}, false},
        {"drop an unknown entry", abcd, toRankOf("X", "B"), {"A", "B", "C", "D"}, false},
        {"C up one", abc, by("C", -1), {"A", "C", "B"}, true},
        {"A up one", abc, by("A", -1), {"A", "B", "C"}, false},
        {"A down two swaps", abc, by("A", 2), {"C", "B", "A"}, true},
        {"C down one", abc, by("C", 1), {"A", "B", "C"}, false},
        {"unknown down one", abc, by("X", 1), {"A", "B", "C"}, false},
        {"C to the top", abc, toFirst("C"), {"C", "A", "B"}, true},
        {"A to the top", abc, toFirst("A"), {"A", "B", "C"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hardware = std::make_shared<FakeAudioHardware>();
        // The first device of the list is also the current output, so the start has nothing to
        // correct.
        startWith(c.list, c.list.front().id, preferencesWith(entries(c.list)));

        const bool reported = c.move(*model);

        EXPECT_EQ(uids(model->preferences().devices), c.expected);
        // startWith empties the list of saves, so the count is per case even though the store is
        // shared by the whole loop.
        EXPECT_EQ(saveCount(), c.changed ? 1u : 0u);
        // An edit without effect must not even read the devices, which is why the whole call list
        // is checked and not just setOutputCalls.
        if (!c.changed) {
            EXPECT_TRUE(hardware->calls.empty()) << "nothing enforced";
        }
        // The row's name selects this check: a new toRankOf row has to begin with "drop", or its
        // returned value goes unchecked.
        if (std::string(c.name).starts_with("drop")) {
            EXPECT_EQ(reported, c.changed);
        }
    }
}

TEST_F(SwitcherModelTest, EditsEnforceTheNewOrderWhenSwitchingIsOn)
{
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        hardware = std::make_shared<FakeAudioHardware>();
        // Speakers are ranked first and are the current output. Disabling them leaves headphones
        // as the first enabled entry.
        startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones}), automatic));

        model->setEnabled("speakers", false);

        EXPECT_EQ(saveCount(), 1u);
        // The edit is saved in both modes, but only automatic switching turns it into a setOutput
        // call. The false is the list's followSystemSounds value, which preferencesWith sets.
        const auto expected = automatic ? std::vector<FakeAudioHardware::SetOutputCall>{{"headphones", false}}
                                        : std::vector<FakeAudioHardware::SetOutputCall>{};
        EXPECT_EQ(hardware->setOutputCalls, expected);
    }

    hardware = std::make_shared<FakeAudioHardware>();
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones})));
    // Moving headphones up one place puts them above the current output, so the move by itself has
    // to switch.
    model->move("headphones", -1);
    EXPECT_EQ(model->currentOutputID(), headphones.id);
}

// Unlike a move without effect, setting a known entry to the value it already has is saved. An
// unknown uid is not, so the count stays at 1.
TEST_F(SwitcherModelTest, SetEnabledSavesEvenWhenTheValueIsUnchanged)
{
    startWith({speakers}, speakers.id, preferencesWith(entries({speakers})));
    model->setEnabled("speakers", true);
    EXPECT_EQ(saveCount(), 1u);
    model->setEnabled("unknown", false);
    EXPECT_EQ(saveCount(), 1u);
}

TEST_F(SwitcherModelTest, ForgetRemovesOnlyDisconnectedDevicesFromTheActiveList)
{
    auto preferences = preferencesWith(entries({speakers, headphones, dac}));
    // The profile lists the DAC as well, to show that forgetting it in the default list does not
    // reach into a profile.
    preferences.profiles = {AudioProfile{"P", "Studio", entries({dac, speakers}), false}};
    // Only the speakers are connected, which makes headphones and the DAC the entries that can be
    // forgotten.
    startWith({speakers}, speakers.id, preferences);

    model->forget("speakers");
    EXPECT_EQ(saveCount(), 0u) << "a connected device can't be forgotten";

    model->forget("dac");
    EXPECT_EQ(uids(model->preferences().devices), (UIDs{"speakers", "headphones"}));
    EXPECT_EQ(uids(model->preferences().profiles[0].devices), (UIDs{"dac", "speakers"})) << "other lists keep theirs";
    EXPECT_EQ(saveCount(), 1u);
    // The forgotten DAC was not connected, so the speakers remain the choice and no output is set.
    EXPECT_TRUE(hardware->setOutputCalls.empty());

    model->forget("never-seen");
    EXPECT_EQ(saveCount(), 2u) << "forget saves even when nothing was removed";
}

// The same two edits run with the profile selected by hand, matched by a rule and not active at
// all. They must land in exactly one list and leave the other as it was.
TEST_F(SwitcherModelTest, ListEditsChangeOnlyTheActiveProfilesList)
{
    struct Mode {
        const char* name;
        std::function<void(SwitcherModel&)> activate;
        bool profileActive;
    };
    const std::vector<Mode> modes{
        {"selected", [](SwitcherModel& m) { m.selectProfile("P"); }, true},
        {"by rule", [](SwitcherModel& m) { m.updateRunningApplications({"org.example.daw"}); }, true},
        {"none", [](SwitcherModel&) {}, false},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        hardware = std::make_shared<FakeAudioHardware>();
        auto preferences = preferencesWith(entries({speakers, headphones}), false);
        // The profile starts with the same entries as the default list, so one expected result
        // serves whichever list receives the edits.
        preferences.profiles = {AudioProfile{"P", "Studio", entries({speakers, headphones}), false}};
        preferences.appRules = {ApplicationProfileRule{"R", "org.example.daw", "DAW", "P", true}};
        startWith({speakers, headphones}, speakers.id, preferences);
        mode.activate(*model);
        // Asserted before the edits, because with the wrong list active the comparisons below
        // would fail for a misleading reason.
        ASSERT_EQ(model->activeProfileName(), mode.profileActive ? "Studio" : "Default");

        model->moveToFirst("headphones");
        model->setEnabled("speakers", false);

        // Disabling changes the flag and not the rank: headphones move to the front, and the
        // speakers stay second, now disabled.
        const std::vector<DevicePreference> edited{DevicePreference(headphones, true),
                                                   DevicePreference(speakers, false)};
        const auto untouched = entries({speakers, headphones});
        EXPECT_EQ(model->preferences().profiles[0].devices, mode.profileActive ? edited : untouched);
        EXPECT_EQ(model->preferences().devices, mode.profileActive ? untouched : edited);
    }
}

TEST_F(SwitcherModelTest, UseNowSwitchesByHandAndPausesSwitching)
{
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones})));
    // One read fails and the failure is then lifted, so useNow begins after a refresh that went
    // wrong and must still end without an error message.
    hardware->outputDevicesFailure = hardwareError("Couldn't read audio devices", 3);
    model->refresh(false);
    hardware->outputDevicesFailure.reset();

    model->useNow("headphones");

    EXPECT_FALSE(model->automaticSwitching());
    ASSERT_EQ(saveCount(), 1u);
    // The pause is part of what is saved, so it is checked in the stored copy as well as in the
    // model.
    EXPECT_FALSE(store->saves.back().automaticSwitching);
    EXPECT_EQ(hardware->setOutputCalls, (std::vector<FakeAudioHardware::SetOutputCall>{{"headphones", false}}));
    EXPECT_EQ(model->currentOutputID(), headphones.id);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(uids(model->preferences().devices), (UIDs{"speakers", "headphones"})) << "rank unchanged";

    // Speakers still rank first, so automatic switching would go back to them here. Five seconds
    // is longer than the refreshes after a change take to finish.
    hardware->deliver(AudioChange::devices);
    queue->advance(5s);
    EXPECT_EQ(model->currentOutputID(), headphones.id) << "a later change does not switch back";
    EXPECT_EQ(hardware->setOutputCalls.size(), 1u);
}

// Being listed is not enough. A device that is away leaves switching on, saves nothing and causes
// no hardware call.
TEST_F(SwitcherModelTest, UseNowIgnoresDevicesThatAreNotConnected)
{
    startWith({speakers}, speakers.id, preferencesWith(entries({speakers, headphones})));
    model->useNow("headphones");
    EXPECT_TRUE(model->automaticSwitching());
    EXPECT_EQ(saveCount(), 0u);
    EXPECT_TRUE(hardware->calls.empty());
}

TEST_F(SwitcherModelTest, TurningSwitchingOnReadsAfreshAndSwitches)
{
    // Headphones rank first while the speakers play, so turning switching on has something to
    // correct.
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({headphones, speakers}), false));
    model->setAutomaticSwitching(true);
    EXPECT_TRUE(model->automaticSwitching());
    // The order matters: devices and current output are read before the choice is made, and the
    // output is read again after setOutput, so the model reports what the hardware really uses.
    EXPECT_EQ(hardware->calls,
              (std::vector<std::string>{"outputDevices", "defaultOutputID", "setOutput", "defaultOutputID"}));
    EXPECT_EQ(model->currentOutputID(), headphones.id);

    forgetCalls();
    // Turning it off only saves. The output stays where it is, without a read.
    model->setAutomaticSwitching(false);
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_TRUE(hardware->calls.empty());
}

TEST_F(SwitcherModelTest, FollowSystemSoundsChangesTheActiveListsSettingAndResendsTheSwitch)
{
    auto preferences = preferencesWith(entries({speakers, headphones}));
    preferences.profiles = {AudioProfile{"P", "Studio", entries({speakers, headphones}), false}};
    // With rules off and P selected, the profile's list is the active one, and its flag is the one
    // that must change.
    preferences.followsApplicationRules = false;
    preferences.selectedProfileID = "P";
    startWith({speakers, headphones}, speakers.id, preferences);

    model->setFollowSystemSounds(true);

    EXPECT_TRUE(model->preferences().profiles[0].followSystemSounds);
    EXPECT_FALSE(model->preferences().followSystemSounds);
    EXPECT_TRUE(model->activeFollowSystemSounds());
    EXPECT_EQ(saveCount(), 1u);
    // The speakers are already the output, yet the call is sent again with true, because the
    // system sounds have to follow as well.
    EXPECT_EQ(hardware->setOutputCalls, (std::vector<FakeAudioHardware::SetOutputCall>{{"speakers", true}}));

    forgetCalls();
    // Turning the setting off sends nothing.
    model->setFollowSystemSounds(false);
    EXPECT_TRUE(hardware->setOutputCalls.empty());
}

} // namespace
} // namespace quillmere::testing
