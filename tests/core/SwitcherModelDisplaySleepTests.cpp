#include "SwitcherModelFixture.h"

#include <algorithm>
#include <functional>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Hardware with the silent output: a sink the listing never shows.
class SilentOutputHardware final : public FakeAudioHardware, public SilentOutputHolding {
public:
    static constexpr std::uint32_t silentID = 99;
    bool silentExists = false;

    // Assigned in the body because the member belongs to a base class, which a derived initializer
    // list cannot initialize.
    SilentOutputHardware() { silentOutputID = silentID; }

    void prepareSilentOutput() override
    {
        calls.push_back("prepareSilentOutput");
        silentExists = true;
    }
    void useSilentOutput() override
    {
        calls.push_back("useSilentOutput");
        silentExists = true;
        defaultID = silentID;
    }
    void removeSilentOutput() override
    {
        calls.push_back("removeSilentOutput");
        silentExists = false;
        // Applies only while the silent output is the default; if another device has already been
        // chosen, that choice must stay.
        if (defaultID == silentID)
            defaultID = speakers.id; // the server falls back by itself
    }
};

class DisplaySleepTest : public SwitcherModelTest {
protected:
    std::shared_ptr<SilentOutputHardware> silent = std::make_shared<SilentOutputHardware>();

    // Some tests call this again in the middle to start over with the monitor as current output
    // and the speakers next in the list.
    void SetUp() override
    {
        hardware = silent;
        startWith({monitor, speakers}, monitor.id, preferencesWith(entries({monitor, speakers})));
    }

    // The monitor sleeps: the hardware replaces it as the model told it, else the
    // server falls back to the speakers by itself.
    void monitorSleeps()
    {
        hardware->unplug(monitor.uid, speakers.id);
        hardware->deliver(AudioChange::devices);
        queue->advance(seconds(0.35));
    }

    // Lists setOutput calls. Using the silent output is recorded in calls instead, so an empty
    // list means the model has switched to no real device.
    std::vector<std::string> switchedTo() const
    {
        std::vector<std::string> result;
        for (const auto& call : hardware->setOutputCalls)
            result.push_back(call.uid);
        return result;
    }
};

} // namespace

TEST_F(DisplaySleepTest, TheSilentOutputWaitsForTheDisplayWhichIsTheDefaultAgainAtOnce)
{
    EXPECT_TRUE(silent->silentExists) << "ready while a display is the current output";
    EXPECT_TRUE(hardware->replacement.waitsForDisplays) << "the hardware replaces the display with it";

    monitorSleeps();
    EXPECT_EQ(hardware->defaultID, SilentOutputHardware::silentID);
    EXPECT_EQ(model->sleepingDisplayUID(), monitor.uid);
    EXPECT_TRUE(hardware->replacement.candidates.empty()) << "nothing replaces the silent output while waiting";
    // Together with the 0.35 s in monitorSleeps this makes 5 s, half of the wait.
    queue->advance(seconds(4.65));
    EXPECT_TRUE(switchedTo().empty()) << "nothing falls back while the display may come back";
    EXPECT_EQ(hardware->defaultID, SilentOutputHardware::silentID);

    hardware->connect(monitor);
    hardware->deliver(AudioChange::devices);
    queue->advance(seconds(0.35));
    EXPECT_EQ(switchedTo(), std::vector<std::string>{monitor.uid});
    EXPECT_EQ(hardware->defaultID, monitor.id);
    EXPECT_FALSE(model->sleepingDisplayUID());
    // Goes past the moment the wait would have ended: 5 + 0.35 + 10 = 15.35 s since the display
    // went.
    queue->advance(seconds(10));
    EXPECT_EQ(switchedTo(), std::vector<std::string>{monitor.uid}) << "the wait's end changes nothing any more";
    EXPECT_TRUE(silent->silentExists) << "the display is the current output again";
}

// The server may move the default off the display before it tells that the display went.
TEST_F(DisplaySleepTest, AFallbackToldBeforeTheDisplayWentStillWaits)
{
    hardware->defaultID = speakers.id;
    hardware->deliver(AudioChange::defaultOutput);
    hardware->disconnect(monitor.uid);
    hardware->deliver(AudioChange::devices);
    EXPECT_EQ(model->sleepingDisplayUID(), monitor.uid);
    EXPECT_EQ(hardware->defaultID, SilentOutputHardware::silentID);
    queue->advance(seconds(5));
    EXPECT_TRUE(switchedTo().empty()) << "the sound stays off the speakers while the display may come back";
}

TEST_F(DisplaySleepTest, AfterTenSecondsTheNextDeviceTakesOver)
{
    monitorSleeps(); // the wait began with the change, 0.35 s ago
    // 0.35 + 9.6 = 9.95 s, just short of ten; the next 0.1 s makes 10.05 and crosses the limit.
    queue->advance(seconds(9.6));
    EXPECT_TRUE(switchedTo().empty());
    queue->advance(seconds(0.1));
    EXPECT_EQ(switchedTo(), std::vector<std::string>{speakers.uid});
    EXPECT_EQ(hardware->defaultID, speakers.id);
    EXPECT_FALSE(silent->silentExists);
    EXPECT_FALSE(model->sleepingDisplayUID());
}

TEST_F(DisplaySleepTest, TheWaitEndsAtOnceWhenTheUserChoosesAnOutput)
{
    monitorSleeps();
    // No time is advanced after this, so the switch and the end of the wait must both happen
    // within the call.
    model->useNow(speakers.uid);
    EXPECT_EQ(switchedTo(), std::vector<std::string>{speakers.uid});
    EXPECT_FALSE(model->sleepingDisplayUID());
    EXPECT_FALSE(silent->silentExists);

    // Chosen in the desktop's own sound settings, with automatic switching on.
    SetUp();
    monitorSleeps();
    hardware->setOutputCalls.clear();
    // Set directly, so the model hears of the choice through the change delivered next.
    hardware->defaultID = speakers.id;
    hardware->deliver(AudioChange::defaultOutput);
    EXPECT_FALSE(model->sleepingDisplayUID());
    EXPECT_FALSE(silent->silentExists);
}

TEST_F(DisplaySleepTest, TurnedOffTheDeviceFallsBackAsUsual)
{
    // Turned off while waiting: the fallback comes at once.
    monitorSleeps();
    model->setWaitsForSleepingDisplay(false);
    EXPECT_EQ(switchedTo(), std::vector<std::string>{speakers.uid});
    EXPECT_FALSE(silent->silentExists);

    // Turned off from the start: no silent output at all.
    SetUp();
    model->setWaitsForSleepingDisplay(false);
    EXPECT_FALSE(silent->silentExists);
    // Empties the records of the earlier part, so the count of useSilentOutput below covers only
    // this sleep.
    hardware->calls.clear();
    hardware->setOutputCalls.clear();
    monitorSleeps();
    EXPECT_FALSE(model->sleepingDisplayUID());
    EXPECT_EQ(std::count(hardware->calls.begin(), hardware->calls.end(), "useSilentOutput"), 0);
    EXPECT_EQ(model->currentDevice(), speakers);
}

TEST_F(DisplaySleepTest, OnlyADisplayIsWaitedFor)
{
    // SetUp started with the monitor as current output, which prepares the silent output, so the
    // flag is reset before starting again with the dac.
    silent->silentExists = false;
    startWith({dac, speakers}, dac.id, preferencesWith(entries({dac, speakers})));
    EXPECT_FALSE(silent->silentExists) << "no display is the current output";
    hardware->disconnect(dac.uid);
    hardware->defaultID = speakers.id;
    hardware->deliver(AudioChange::devices);
    queue->advance(seconds(0.35));
    EXPECT_FALSE(model->sleepingDisplayUID());
    EXPECT_EQ(std::count(hardware->calls.begin(), hardware->calls.end(), "useSilentOutput"), 0);
    EXPECT_EQ(hardware->defaultID, speakers.id);
}

// A display that came back within the wait changed nothing worth telling; one
// that stayed away is told once the wait is over.
TEST_F(DisplaySleepTest, OnlyTheWaitsEndIsToldAsAnOutputChange)
{
    // First round: the display is back 5.35 s after it went, inside the wait, and the 15 s that
    // follow run well past its end.
    monitorSleeps();
    queue->advance(seconds(5));
    hardware->connect(monitor);
    hardware->deliver(AudioChange::devices);
    queue->advance(seconds(15));
    EXPECT_EQ(model->outputChangeCount(), 0u);

    monitorSleeps();
    queue->advance(seconds(5));
    EXPECT_EQ(model->outputChangeCount(), 0u) << "still waiting";
    // 0.35 + 5 + 5 = 10.35 s, so the wait is over and the one notice is due.
    queue->advance(seconds(5));
    ASSERT_EQ(model->outputChangeCount(), 1u);
    EXPECT_EQ(model->lastOutputChange(),
              (OutputChangeNotice{"speakers", "Speakers", "Monitor disconnected \u00b7 now Speakers"}));
}

// While the display is waited for, the user's list still decides: an edit that
// takes the display out of first place ends the wait at once, and the silent
// output goes; an edit below it changes nothing.
TEST_F(DisplaySleepTest, TheUsersEditsDuringTheWaitDecideAtOnce)
{
    struct Case {
        const char* edit;
        std::function<void(SwitcherModel&)> apply;
        bool endsTheWait;
    };
    const std::vector<Case> cases{
        {"hide the display", [](SwitcherModel& m) { m.setHidden(monitor.uid, true); }, true},
        {"disable the display", [](SwitcherModel& m) { m.setEnabled(monitor.uid, false); }, true},
        {"forget the display", [](SwitcherModel& m) { m.forget(monitor.uid); }, true},
        {"move the speakers above it", [](SwitcherModel& m) { m.moveToFirst(speakers.uid); }, true},
        {"disable the speakers", [](SwitcherModel& m) { m.setEnabled(speakers.uid, false); }, false},
    };
    for (const auto& edit : cases) {
        SCOPED_TRACE(edit.edit);
        SetUp();
        monitorSleeps();
        ASSERT_EQ(model->sleepingDisplayUID(), monitor.uid);
        edit.apply(*model);
        if (edit.endsTheWait) {
            EXPECT_FALSE(model->sleepingDisplayUID());
            EXPECT_EQ(switchedTo(), std::vector<std::string>{speakers.uid});
            EXPECT_EQ(hardware->defaultID, speakers.id);
            EXPECT_FALSE(silent->silentExists);
        } else {
            EXPECT_EQ(model->sleepingDisplayUID(), monitor.uid);
            EXPECT_TRUE(switchedTo().empty());
            EXPECT_EQ(hardware->defaultID, SilentOutputHardware::silentID);
        }
    }
}

// The display comes back under a new uid (the server added a name suffix): it
// is the same device, so the wait ends and it is the output again.
TEST_F(DisplaySleepTest, ADisplayBackUnderANewUidEndsTheWait)
{
    auto identified = monitor;
    identified.identity = "hdmi:monitor";
    startWith({identified, speakers}, identified.id, preferencesWith(entries({identified, speakers})));
    monitorSleeps();
    ASSERT_EQ(model->sleepingDisplayUID(), monitor.uid);

    auto suffixed = identified;
    suffixed.id = 14;
    suffixed.uid = "monitor.2";
    hardware->connect(suffixed);
    hardware->deliver(AudioChange::devices);
    queue->advance(seconds(0.35));
    EXPECT_FALSE(model->sleepingDisplayUID());
    EXPECT_EQ(switchedTo(), std::vector<std::string>{suffixed.uid});
    EXPECT_EQ(hardware->defaultID, suffixed.id);
    EXPECT_EQ(uids(model->preferences().devices), (std::vector<std::string>{suffixed.uid, speakers.uid}));
    EXPECT_TRUE(silent->silentExists) << "the display is the current output again";
}
