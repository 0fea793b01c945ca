/*
 * Drives the switcher model against a fake audio server, a fake preferences store and a
 * hand-advanced queue, then checks the recorded calls, saves and error messages. Tests set the
 * fakes up first and then either build the model and call start() themselves or use startWith,
 * after which call and save counts begin at zero. Reported changes reach the model through
 * deliver(), and delayed work runs when the queue is advanced, so timing is exact and no test
 * sleeps. A refresh with true may enforce the preferred output, while one with false just reads
 * the state.
 */
#include "SwitcherModelFixture.h"

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace quillmere::testing {
namespace {

// The empty call list shows that building a model neither reads devices nor subscribes to changes;
// both wait for start().
TEST_F(SwitcherModelTest, ConstructionLoadsOnceAndTouchesNoHardware)
{
    store->stored = preferencesWith(entries({speakers, headphones}));
    makeModel();

    EXPECT_EQ(store->loads, 1);
    EXPECT_EQ(model->preferences(), store->stored);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(hardware->calls.empty());
    EXPECT_FALSE(model->isStarted());
}

// With no usable preferences the model must not guess a priority, so it begins paused. The first
// refresh then fills the list with the current output first: the hardware reports speakers before
// headphones, but headphones is the default and leads the saved order.
TEST_F(SwitcherModelTest, UnreadablePreferencesStartEmptyAndPausedThenTheFirstRefreshSavesTheConnectedDevices)
{
    store->loadFails = true;
    hardware->devices = {speakers, headphones};
    hardware->defaultID = headphones.id;
    makeModel();

    EXPECT_TRUE(model->preferences().devices.empty());
    EXPECT_FALSE(model->automaticSwitching());
    EXPECT_TRUE(model->preferences().followsApplicationRules);
    EXPECT_EQ(model->errorMessage(),
              "Saved preferences couldn't be read. Arrange your devices, then turn on automatic switching.");
    // Nothing may be written before start(), or the unreadable preferences would be replaced just
    // by building the model.
    EXPECT_TRUE(store->saves.empty());

    model->start();
    // Asserted rather than expected, because back() on an empty vector is undefined.
    ASSERT_EQ(saveCount(), 1u);
    EXPECT_EQ(uids(store->saves.back().devices), (std::vector<std::string>{"headphones", "speakers"}));
    EXPECT_TRUE(hardware->setOutputCalls.empty());
    EXPECT_TRUE(model->errorMessage()) << "a successful refresh does not clear the message";
}

TEST_F(SwitcherModelTest, FirstLaunchListsTheCurrentOutputFirstAndSwitchesNothing)
{
    hardware->devices = {speakers, headphones};
    hardware->defaultID = headphones.id;
    store->stored = preferencesWith({}, true);
    makeModel();
    model->start();

    // The exact list pins the order: monitoring starts before the devices and the default output
    // are read, and no setOutput follows even though automatic switching is on. With the current
    // output placed first, there is nothing to enforce.
    EXPECT_EQ(hardware->calls, (std::vector<std::string>{"startMonitoring", "outputDevices", "defaultOutputID"}));
    EXPECT_EQ(uids(model->preferences().devices), (std::vector<std::string>{"headphones", "speakers"}));
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_TRUE(hardware->setOutputCalls.empty());
    EXPECT_EQ(model->currentOutputID(), headphones.id);
    EXPECT_EQ(model->currentDevice(), headphones);
    EXPECT_EQ(model->connectedCount(), 2u);

    // A second start() must not read the devices again, so the count stays at the one read made by
    // the first.
    model->start(); // already started
    EXPECT_EQ(hardware->outputDevicesCalls, 1);
}

// Speakers are both first in the list and already the default, so even an enforcing refresh finds
// nothing to save or switch.
TEST_F(SwitcherModelTest, AnUnchangedRefreshSavesNothing)
{
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones})));
    model->refresh(true);
    EXPECT_EQ(saveCount(), 0u);
    EXPECT_TRUE(hardware->setOutputCalls.empty());
}

TEST_F(SwitcherModelTest, ObserversHearEveryAssignmentEvenWithoutChange)
{
    startWith({speakers}, speakers.id, preferencesWith(entries({speakers})));
    int notifications = 0;
    const auto observation = model->observe([&] { ++notifications; });

    model->refresh(false);
    // A lower bound, so the model may assign further fields during a refresh without breaking the
    // test.
    EXPECT_GE(notifications, 2) << "devices and currentOutputID were assigned";

    notifications = 0;
    // Unlike a refresh, this setter compares first and returns without notifying when the value is
    // the same.
    model->setOutputControlBlockReason(std::nullopt); // equal to the current value: no assignment
    EXPECT_EQ(notifications, 0);
}

// Speakers have priority, yet a default-output change to headphones is accepted as the user's
// choice. A reading refresh leaves it alone too; a change in the device list is what finally
// brings the speakers back.
TEST_F(SwitcherModelTest, AnOutputChosenElsewhereIsRecordedNotUndoneUntilTheNextEnforcingRefresh)
{
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones})));

    hardware->defaultID = headphones.id;
    hardware->deliver(AudioChange::defaultOutput);
    EXPECT_EQ(model->currentOutputID(), headphones.id);
    EXPECT_TRUE(hardware->setOutputCalls.empty());

    model->refresh(false); // the panel being shown
    EXPECT_TRUE(hardware->setOutputCalls.empty());

    hardware->deliver(AudioChange::devices);
    // 400 ms passes the first enforcing round at 350 ms but not the second at 1.5 s, so exactly
    // one switch is expected.
    queue->advance(400ms);
    EXPECT_EQ(hardware->setOutputCalls, (std::vector<FakeAudioHardware::SetOutputCall>{{"speakers", false}}));
    EXPECT_EQ(model->currentOutputID(), speakers.id);
}

// Each change shows the devices at once; the enforcing rounds are debounced.
TEST_F(SwitcherModelTest, ABurstOfChangesGivesExactlyThreeEnforcingRefreshesTimedFromTheLastChange)
{
    // Paused on the speakers with the headphones first: only an enforcing refresh switches.
    startWith({speakers}, speakers.id, preferencesWith(entries({headphones, speakers})));
    // Counts the immediate read made for each change, separately from the delayed rounds. It ends
    // at 5, so the three rounds bring the total to 8.
    int reads = 0;
    for (int change = 0; change < 5; ++change) {
        // Four gaps of 25 ms put the fifth change at 100 ms. Each gap is far shorter than the 350
        // ms delay, so each change restarts the wait before a round can run.
        if (change > 0)
            queue->advance(25ms);
        if (change == 2)
            hardware->connect(headphones);
        hardware->deliver(AudioChange::devices);
        EXPECT_EQ(hardware->outputDevicesCalls, ++reads) << "change " << change;
        // The panel sees the headphones at once; the switch waits for the debounce.
        EXPECT_EQ(model->devices().size(), change < 2 ? 1u : 2u);
        EXPECT_TRUE(hardware->setOutputCalls.empty());
    }
    // The last change was at 100 ms; the rounds fall at +0.35 s, +1.5 s and +3.0 s.
    const std::vector<std::pair<std::chrono::milliseconds, int>> timeline{
        {349ms, 0}, {2ms, 1}, {1148ms, 1}, {2ms, 2}, {1498ms, 2}, {2ms, 3}, {10s, 3},
    };
    // The steps add up to 349, 351, 1499, 1501, 2999, 3001 and 13001 ms after the last change, so
    // each round is checked just before and just after it is due. The final 10 s shows that no
    // fourth round follows.
    for (const auto& [step, rounds] : timeline) {
        queue->advance(step);
        EXPECT_EQ(hardware->outputDevicesCalls, reads + rounds);
    }
    // Three rounds give one switch: the first makes headphones the default, and the later two find
    // it already in place.
    EXPECT_EQ(hardware->setOutputCalls, (std::vector<FakeAudioHardware::SetOutputCall>{{"headphones", false}}));
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(SwitcherModelTest, ADebouncedRefreshEnforcesAndPicksUpANewDevice)
{
    startWith({speakers}, speakers.id, preferencesWith(entries({headphones, speakers})));
    hardware->connect(headphones);
    hardware->deliver(AudioChange::devices);
    // The list keeps the hardware's order, with the new device last, and not the preference order,
    // which has headphones first.
    EXPECT_EQ(model->devices(), (std::vector<AudioDevice>{speakers, headphones}));
    EXPECT_EQ(model->currentOutputID(), speakers.id);
    queue->advance(350ms);

    EXPECT_EQ(model->currentOutputID(), headphones.id);
    // The first pair of reads is the immediate response to the change, the second pair is the
    // round at 350 ms. The last defaultOutputID confirms the switch after setOutput.
    EXPECT_EQ(hardware->calls,
              (std::vector<std::string>{"outputDevices", "defaultOutputID", "outputDevices", "defaultOutputID",
                                        "setOutput", "defaultOutputID"}));
}

// Delayed rounds must neither outlive stop() nor keep a released model alive or call into it. The
// immediate read always counts as one; stopping at 200 ms precedes the 350 ms round and leaves 1,
// while stopping at 1000 ms falls between the rounds at 350 ms and 1.5 s and leaves 2.
TEST_F(SwitcherModelTest, NoRefreshRunsOnceStoppedOrGone)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds before; // time between the change and the interruption
        // Takes the fixture's pointer by reference so that reset() releases the model itself; with
        // a copy the fixture would still hold it.
        std::function<void(std::shared_ptr<SwitcherModel>&)> interrupt;
        int refreshes; // the change's own, then the rounds
    };
    const std::vector<Case> cases{
        {"stop during the first sleep", 200ms, [](auto& m) { m->stop(); }, 1},
        {"stop during the second sleep", 1000ms, [](auto& m) { m->stop(); }, 2},
        {"model released during the first sleep", 200ms, [](auto& m) { m.reset(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue and new hardware for each case keep leftover tasks and read counts from
        // reaching the next one.
        queue = std::make_shared<ManualMainQueue>();
        hardware = std::make_shared<FakeAudioHardware>();
        startWith({speakers}, speakers.id, preferencesWith(entries({speakers})));

        hardware->deliver(AudioChange::devices);
        queue->advance(c.before);
        c.interrupt(model);
        // Well beyond the last round at 3 s, so any round still scheduled would show up in the
        // count.
        queue->advance(10s);
        EXPECT_EQ(hardware->outputDevicesCalls, c.refreshes);
    }
}

TEST_F(SwitcherModelTest, StopEndsMonitoringAndStartBeginsAfresh)
{
    startWith({speakers}, speakers.id, preferencesWith(entries({speakers})));
    model->stop();
    EXPECT_FALSE(hardware->isMonitoring());
    EXPECT_FALSE(model->isStarted());
    EXPECT_EQ(saveCount(), 0u);

    model->start();
    EXPECT_TRUE(hardware->isMonitoring());
    // Unlike a repeated start() on a running model, a start after stop() reads the devices again.
    EXPECT_EQ(hardware->outputDevicesCalls, 1);
}

// Speakers are already the default in both passes. Without following, the two refreshes send
// nothing; with it, each sends the switch again, since the matching default output does not show
// where system sounds go.
TEST_F(SwitcherModelTest, EnforcingResendsTheSwitchOnlyWhenFollowingSystemSounds)
{
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        hardware = std::make_shared<FakeAudioHardware>();
        auto preferences = preferencesWith(entries({speakers, headphones}));
        preferences.followSystemSounds = follow;
        startWith({speakers, headphones}, speakers.id, preferences);

        model->refresh(true);
        model->refresh(true);
        // The second value of each recorded call is the follow setting, passed on to the hardware.
        const auto expected = follow
            ? std::vector<FakeAudioHardware::SetOutputCall>{{"speakers", true}, {"speakers", true}}
            : std::vector<FakeAudioHardware::SetOutputCall>{};
        EXPECT_EQ(hardware->setOutputCalls, expected);
    }
}

// Two separate reasons to hold back: first headphones has priority but switching is paused, then
// switching is on but both connected devices are disabled.
TEST_F(SwitcherModelTest, NothingIsEnforcedWhenPausedOrNothingEnabledIsConnected)
{
    auto paused = preferencesWith(entries({headphones, speakers}), false);
    startWith({speakers, headphones}, speakers.id, paused);
    model->refresh(true);
    EXPECT_TRUE(hardware->setOutputCalls.empty());

    auto disabled = preferencesWith({DevicePreference(headphones, false), DevicePreference(speakers, false)});
    startWith({speakers, headphones}, speakers.id, disabled);
    model->refresh(true);
    EXPECT_TRUE(hardware->setOutputCalls.empty());
}

// Each case starts from a healthy, paused model on the speakers, breaks one thing and acts once.
// The current output must match what the hardware last revealed, even where the action itself
// failed.
TEST_F(SwitcherModelTest, EachFailureShowsItsMessageAndKeepsTheRightState)
{
    struct Case {
        const char* name;
        // Runs after start-up, so the injected failures affect just the action under test.
        std::function<void(FakeAudioHardware&, FakePreferencesStore::State&)> arrange;
        std::function<void(SwitcherModel&)> act;
        std::string message;
        std::optional<std::uint32_t> currentOutputID;
    };
    const auto switchToHeadphones = [](SwitcherModel& m) { m.switchOutput(headphones); };
    const std::vector<Case> cases{
        {"device list unreadable",
         [](auto& h, auto&) {
             // The dac is connected along with the failure, so a model that took the new list
             // despite the error would show three devices.
             h.outputDevicesFailure = hardwareError("Couldn't read audio devices", 3);
             h.connect(dac);
         },
         [](SwitcherModel& m) { m.refresh(true); }, "Couldn't read audio devices (PulseAudio 3).", speakers.id},
        {"default output unreadable",
         [](auto& h, auto&) {
             // Here the device list itself can be read, but the dac must still not appear: list
             // and default output are taken over together or not at all.
             h.defaultOutputIDFailure = hardwareError("Couldn't read the default output", -2);
             h.connect(dac);
         },
         [](SwitcherModel& m) { m.refresh(true); }, "Couldn't read the default output (PulseAudio -2).", speakers.id},
        {"switch refused",
         [](auto& h, auto&) { h.setOutputFailure = hardwareError("Couldn't set the default output", 5); },
         switchToHeadphones, "Couldn't set the default output (PulseAudio 5).", speakers.id},
        {"switch failed after the default changed",
         [](auto& h, auto&) {
             // The call reports an error although the default has moved, so the model has to read
             // the default again instead of assuming that nothing happened.
             h.setOutputFailure = hardwareError("Couldn't set the event sound output", 6);
             h.setOutputFailsAfterSwitching = true;
         },
         switchToHeadphones, "Couldn't set the event sound output (PulseAudio 6).", headphones.id},
        {"switch refused and the default output unreadable",
         [](auto& h, auto&) {
             // When the follow-up read fails as well, the first error stays on show and the last
             // known output is kept.
             h.setOutputFailure = hardwareError("Couldn't set the default output", 5);
             h.defaultOutputIDFailure = hardwareError("Couldn't read the default output", 7);
         },
         switchToHeadphones, "Couldn't set the default output (PulseAudio 5).", speakers.id},
        {"switch done but its confirmation unreadable",
         [](auto& h, auto&) {
             // Just the first read after the switch fails. A later one finds the headphones, so
             // the current output moves while the message about the failed confirmation remains.
             h.nextDefaultOutputIDResults = {hardwareError("Couldn't read the default output", 7), std::nullopt};
         },
         switchToHeadphones, "Couldn't read the default output (PulseAudio 7).", headphones.id},
        {"switch not taken up", [](auto& h, auto&) { h.setOutputTakesEffect = false; }, switchToHeadphones,
         "The sound server hasn't switched to Headphones yet. Try again once the device is ready.", speakers.id},
        {"preferences not saved", [](auto&, auto& s) { s.saveFails = true; },
         [](SwitcherModel& m) { m.setEnabled("dac", false); }, "Couldn't save your preferences: The disk is full.",
         speakers.id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hardware = std::make_shared<FakeAudioHardware>();
        store = std::make_shared<FakePreferencesStore::State>();
        // Pausing keeps refresh(true) from switching by itself. The dac is listed third but not
        // connected, which gives the save case an entry to edit at index 2.
        startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones, dac}), false));
        const auto preferencesBefore = model->preferences();

        c.arrange(*hardware, *store);
        c.act(*model);

        EXPECT_EQ(model->errorMessage(), c.message);
        EXPECT_EQ(model->currentOutputID(), c.currentOutputID);
        EXPECT_EQ(model->devices(), (std::vector<AudioDevice>{speakers, headphones})) << "a failed read keeps the list";
        // A failed save does not roll the edit back; in the other cases the preferences must be
        // untouched.
        if (store->saveFails) {
            EXPECT_FALSE(model->preferences().devices[2].isEnabled) << "the edit stays in memory";
        } else {
            EXPECT_EQ(model->preferences(), preferencesBefore);
        }
    }
}

// A successful refresh proves that reading works, not that the refused switch went through, so the
// message survives it.
TEST_F(SwitcherModelTest, OnlyAConfirmedSwitchClearsAnEarlierMessage)
{
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones}), false));
    hardware->setOutputFailure = hardwareError("Couldn't set the default output", 5);
    model->switchOutput(headphones);
    hardware->setOutputFailure.reset();

    model->refresh(true);
    EXPECT_EQ(model->errorMessage(), "Couldn't set the default output (PulseAudio 5).");

    model->switchOutput(headphones);
    EXPECT_FALSE(model->errorMessage());
}

// A server that answers again (it started late, or came back) makes a failed read untrue.
TEST_F(SwitcherModelTest, AReadThatSucceedsAgainClearsTheReadFailure)
{
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones}), false));
    // A read failure differs from a switch failure here: the next successful read disproves it,
    // and even a non-enforcing refresh clears it.
    hardware->outputDevicesFailure = hardwareError("Couldn't read audio devices", 6);
    model->refresh(false);
    EXPECT_EQ(model->errorMessage(), "Couldn't read audio devices (PulseAudio 6).");
    hardware->outputDevicesFailure.reset();

    model->refresh(false);
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(SwitcherModelTest, MonitoringFailureIsShownAndRetryRecovers)
{
    hardware->startMonitoringFailure = hardwareError("Couldn't subscribe to server events", 9);
    hardware->devices = {speakers};
    hardware->defaultID = speakers.id;
    store->stored = preferencesWith(entries({speakers}));
    makeModel();
    model->start();

    // Kept apart from errorMessage(), so a monitoring problem and a read problem can be shown at
    // the same time.
    EXPECT_EQ(model->monitoringError(),
              "Device monitoring is unavailable. Couldn't subscribe to server events (PulseAudio 9).");
    EXPECT_EQ(model->devices(), (std::vector<AudioDevice>{speakers})) << "the model runs on without monitoring";

    hardware->startMonitoringFailure.reset();
    // Leaves a second error standing beside the monitoring one, so that retry() has both to clear:
    // it must subscribe again and read the devices again.
    hardware->outputDevicesFailure = hardwareError("Couldn't read audio devices", 3);
    model->refresh(false);
    hardware->outputDevicesFailure.reset();
    model->retry();

    EXPECT_FALSE(model->monitoringError());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(hardware->isMonitoring());
}

// Monitoring asked for while the server was frozen starts once it answers:
// the first change that arrives ends the monitoring error without a Retry.
TEST_F(SwitcherModelTest, AChangeThatArrivesEndsTheMonitoringError)
{
    hardware->startMonitoringFailure = hardwareError("Couldn't watch audio device changes", 8);
    // Start-up reports a failure, yet the fake still delivers changes, as a late subscription
    // would.
    hardware->monitorsDespiteFailure = true;
    hardware->devices = {speakers};
    hardware->defaultID = speakers.id;
    store->stored = preferencesWith(entries({speakers}));
    makeModel();
    model->start();
    ASSERT_TRUE(model->monitoringError());

    hardware->deliver(AudioChange::devices);
    EXPECT_FALSE(model->monitoringError());
    EXPECT_TRUE(hardware->isMonitoring());
}

TEST_F(SwitcherModelTest, ABlockReasonPausesSwitchingAndBlocksEveryWayToSwitch)
{
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({speakers, headphones})));
    model->setEnabled("missing", true); // unknown: ignored
    // Leaves an error message behind so that the block reason can be seen to clear it.
    hardware->outputDevicesFailure = hardwareError("Couldn't read audio devices", 3);
    model->refresh(false);
    hardware->outputDevicesFailure.reset();

    model->setOutputControlBlockReason("The release build is running.");
    EXPECT_EQ(model->outputControlBlockReason(), "The release build is running.");
    EXPECT_FALSE(model->automaticSwitching());
    EXPECT_FALSE(model->errorMessage());
    // One save in total: the unknown device wrote nothing, and the block reason stored the paused
    // state.
    ASSERT_EQ(saveCount(), 1u);
    EXPECT_FALSE(store->saves.back().automaticSwitching);

    model->setOutputControlBlockReason("The release build is running.");
    EXPECT_EQ(saveCount(), 1u) << "the same reason again changes nothing";

    // Turning switching on, choosing a device and applying the priority are refused without a
    // hardware call or a save.
    model->setAutomaticSwitching(true);
    model->useNow("headphones");
    model->applyPriority();
    EXPECT_FALSE(model->automaticSwitching());
    EXPECT_TRUE(hardware->setOutputCalls.empty());
    EXPECT_EQ(saveCount(), 1u);

    // Switching is already off, but the request is still carried out and saved, raising the count
    // from 1 to 2.
    model->setAutomaticSwitching(false); // still allowed
    EXPECT_EQ(saveCount(), 2u);

    model->setOutputControlBlockReason(std::nullopt);
    EXPECT_FALSE(model->outputControlBlockReason());
    EXPECT_FALSE(model->automaticSwitching()) << "clearing the reason does not resume";
    EXPECT_EQ(saveCount(), 2u);
}

} // namespace
} // namespace quillmere::testing
