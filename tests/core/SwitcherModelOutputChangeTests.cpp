/*
 * Checks when the model publishes a notice that the output moved, what the notice says, and which
 * replacements it leaves with the hardware for a vanishing output. A test plugs or unplugs a
 * device on the fake, which delivers a change, and then advances the manual queue so that the
 * delayed refreshes run. An observer set up by listen collects the notices in order. It belongs to
 * the current model, so listen must come after startWith and before the change under test.
 */
#include "SwitcherModelFixture.h"

#include "core/OutputChangeNotice.h"

#include <functional>

namespace quillmere::testing {
namespace {

constexpr auto settling = seconds(3.0); // the last of the three refreshes after a change
const std::string withdrawn = "(withdrawn)";

class OutputChangeTest : public SwitcherModelTest {
protected:
    // Speakers and the DAC, the DAC ranked first; the DAC is away.
    void SetUp() override { startWith({speakers}, speakers.id, preferencesWith(entries({dac, speakers}))); }

    // Delivers the change without moving the clock. Until the test advances the queue, the model
    // knows of the change but has not switched.
    void plug(const AudioDevice& device)
    {
        hardware->connect(device);
        hardware->deliver(AudioChange::devices);
    }
    // The hardware replaces the output at once with what the model told it,
    // else the server falls back to the speakers by itself, as both servers do.
    void unplug(const AudioDevice& device)
    {
        hardware->unplug(device.uid, speakers.id);
        hardware->deliver(AudioChange::devices);
    }

    // Each notice's body, or `withdrawn`, in the order the model published them.
    std::vector<std::string> told() const { return told_; }

    // Starts a new record. The current count is the baseline, so notices from before this call
    // never appear in told().
    void listen()
    {
        told_.clear();
        counted_ = model->outputChangeCount();
        observation_ = model->observe([this] {
            // The observer may run for other changes of the model, so only a new count is
            // recorded. A withdrawal raises the count too but leaves no notice, which is what the
            // marker stands for.
            if (model->outputChangeCount() == counted_)
                return;
            counted_ = model->outputChangeCount();
            told_.push_back(model->lastOutputChange() ? model->lastOutputChange()->body : withdrawn);
        });
    }

private:
    std::vector<std::string> told_;
    std::uint64_t counted_ = 0;
    // A member, so that it outlives listen. Declared last, it is destroyed first, before the
    // vector and the counter its callback writes to and before the model in the base class.
    Observation observation_;
};

// Told the moment the output moves, not once the changes have settled.
TEST_F(OutputChangeTest, APlugAndAnUnplugAreToldWhenTheOutputMoves)
{
    listen();
    plug(dac);
    EXPECT_TRUE(told().empty()) << "an arrival is switched to after the debounce";
    // Long enough for the first refresh after the change, far short of the whole settling.
    queue->advance(seconds(0.35));
    EXPECT_EQ(hardware->defaultID, dac.id);
    EXPECT_EQ(told(), std::vector<std::string>{"DAC connected"});
    EXPECT_EQ(model->lastOutputChange(), (OutputChangeNotice{"dac", "DAC", "DAC connected"}));
    queue->advance(settling);
    EXPECT_EQ(told(), std::vector<std::string>{"DAC connected"}) << "the later refreshes moved nothing";

    unplug(dac);
    // The clock has not moved since the unplug, so this notice cannot come from a delayed refresh.
    EXPECT_EQ(told(), (std::vector<std::string>{"DAC connected", "DAC disconnected \u00b7 now Speakers"}))
        << "the vanished output was replaced at once";
    EXPECT_EQ(model->lastOutputChange()->title, "Speakers");
    queue->advance(settling);
    // One notice for the plug and one for the unplug. A withdrawal or a repeat during the settling
    // would have raised the count.
    EXPECT_EQ(model->outputChangeCount(), 2u);
}

// The hardware replaced the vanished output with the list's next in the same
// moment: that is the model's own automatic switch, told at once, and the
// enforcing refreshes that follow find nothing to switch.
TEST_F(OutputChangeTest, AnInstantReplacementIsToldAsAnAutomaticSwitch)
{
    startWith({speakers, headphones, dac}, dac.id, preferencesWith(entries({dac, headphones, speakers})));
    // The candidates are the list in rank order, including the current output itself.
    EXPECT_EQ(hardware->replacement.candidates, (std::vector<std::string>{"dac", "headphones", "speakers"}));
    listen();
    unplug(dac);
    // The fake was given the speakers as fallback, yet headphones win: with the DAC gone they are
    // the first candidate still connected.
    EXPECT_EQ(hardware->defaultID, headphones.id);
    EXPECT_EQ(model->currentDevice(), headphones);
    EXPECT_EQ(told(), std::vector<std::string>{"DAC disconnected \u00b7 now Headphones"});
    queue->advance(settling);
    // The hardware made the replacement itself, so the model must not send a second switch for it.
    EXPECT_TRUE(hardware->setOutputCalls.empty());
    EXPECT_EQ(model->outputChangeCount(), 1u);
}

// Whether the refreshes of the settling run in between or not, a burst is one
// settling: its notice is replaced as the output moves on, and withdrawn when
// the burst ends where it began.
TEST_F(OutputChangeTest, ABurstKeepsOneNoticeForWhereItEnds)
{
    const struct {
        const char* what;
        // 0.1 s is shorter than the debounce, so the DAC is gone again before any switch and no
        // notice appears. 2.0 s lets the switch happen but is shorter than the settling, so all
        // five cycles still count as one burst.
        MainQueue::Clock::duration apart;
        bool endsPlugged;
        std::vector<std::string> expected;
    } cases[] = {
        {"quick cycles, back where it began", seconds(0.1), false, {}},
        {"slow cycles, back where it began", seconds(2.0), false, {"DAC connected", withdrawn}},
        {"quick cycles, ending plugged", seconds(0.1), true, {"DAC connected"}},
        {"slow cycles, ending plugged", seconds(2.0), true, {"DAC connected"}},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        // The framework runs SetUp once per test, not per row. Calling it again gives each row a
        // new model and puts the devices back.
        SetUp();
        listen();
        for (int cycle = 0; cycle < 5; ++cycle) {
            plug(dac);
            queue->advance(example.apart);
            unplug(dac);
            queue->advance(example.apart);
        }
        if (example.endsPlugged)
            plug(dac);
        // Taken before the last wait, to tell a withdrawal at the end of the burst from one during
        // it.
        const auto beforeTheEnd = told();
        queue->advance(settling);
        EXPECT_EQ(told(), example.expected);
        if (!example.endsPlugged && !example.expected.empty()) {
            EXPECT_EQ(beforeTheEnd, std::vector<std::string>{"DAC connected"}) << "withdrawn only at the end";
        }
    }

    // The output moves on within the settling: the later notice replaces the first.
    startWith({speakers}, speakers.id, preferencesWith(entries({headphones, dac, speakers})));
    listen();
    plug(dac);
    // One second is past the switch to the DAC and still within its settling. Headphones rank
    // above the DAC, so the output moves a second time.
    queue->advance(seconds(1.0));
    plug(headphones);
    queue->advance(seconds(0.35));
    EXPECT_EQ(told(), (std::vector<std::string>{"DAC connected", "Headphones connected"}));
    queue->advance(settling);
    // Two notices and no withdrawal, since the output did not return to the speakers.
    EXPECT_EQ(model->outputChangeCount(), 2u);
}

// Devices have just arrived, so each of these switches falls into a settling in which an automatic
// switch would be told. That the user caused it must win.
TEST_F(OutputChangeTest, SwitchesTheUserMadeAreNeverTold)
{
    const struct {
        const char* what;
        bool automaticSwitching;
        std::function<void(SwitcherModel&)> act;
    } cases[] = {
        {"use now of the new output", true, [](SwitcherModel& m) { m.useNow("dac"); }},
        {"moving another output first", true, [](SwitcherModel& m) { m.moveToFirst("headphones"); }},
        {"resuming automatic switching", false, [](SwitcherModel& m) { m.setAutomaticSwitching(true); }},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        startWith({speakers}, speakers.id,
                  preferencesWith(entries({dac, headphones, speakers}), example.automaticSwitching));
        listen();
        plug(dac);
        plug(headphones);
        queue->advance(seconds(0.1)); // before the debounced refresh would switch
        example.act(*model);
        // The action itself has already moved the output, before any delayed refresh has run.
        EXPECT_NE(hardware->defaultID, speakers.id);
        queue->advance(settling);
        EXPECT_TRUE(told().empty());
    }

    // The start's own switch, and use now outside any settling.
    startWith({speakers, dac}, speakers.id, preferencesWith(entries({dac, speakers})));
    listen();
    EXPECT_EQ(hardware->defaultID, dac.id) << "the start switched";
    model->useNow("speakers");
    queue->advance(settling);
    EXPECT_TRUE(told().empty());
    // told() begins at listen and would miss a notice from the start. The model's own count covers
    // the start as well.
    EXPECT_EQ(model->outputChangeCount(), 0u);
}

TEST_F(OutputChangeTest, NothingIsToldWhenAutomaticSwitchingDidNotChooseTheOutput)
{
    const struct {
        const char* what;
        bool dacConnected;
        // The actions reach the model through this when they run, so they act on the one the loop
        // has just started for their row.
        std::function<void()> act;
        std::vector<std::string> expected;
    } cases[] = {
        {"paused: the server's own fallback",
         true,
         [this] {
             // The DAC is already the output. The call is there to pause switching, so the
             // fallback to the speakers is not the model's choice.
             model->useNow("dac");
             unplug(dac);
         },
         {}},
        {"the server lost and back",
         true,
         [this] {
             // The failure lasts through a whole settling, and then the same devices are back.
             // Losing and regaining the list must not look like devices leaving and arriving.
             hardware->outputDevicesFailure = hardwareError("Couldn't read audio devices", 6);
             hardware->deliver(AudioChange::devices);
             queue->advance(settling);
             hardware->outputDevicesFailure.reset();
             hardware->deliver(AudioChange::devices);
         },
         {}},
        {"stopped during the settling: what was told stays, nothing follows",
         false,
         [this] {
             // The notice is out before the model stops. The DAC is then removed directly on the
             // fake, with no change delivered.
             plug(dac);
             queue->advance(seconds(0.35));
             model->stop();
             hardware->unplug(dac.uid, speakers.id);
         },
         {"DAC connected"}},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        if (example.dacConnected)
            startWith({speakers, dac}, dac.id, preferencesWith(entries({dac, speakers})));
        else
            startWith({speakers}, speakers.id, preferencesWith(entries({dac, speakers})));
        listen();
        example.act();
        queue->advance(settling);
        EXPECT_EQ(told(), example.expected);
    }
}

// The hardware always holds what the list would choose now, and nothing while
// the model may not switch.
TEST_F(OutputChangeTest, TheHardwareIsKeptToldOfTheReplacement)
{
    // The DAC is not connected but is a candidate all the same: the list handed over goes by rank
    // and by what is enabled and shown, not by what is present.
    startWith({speakers, headphones}, speakers.id, preferencesWith(entries({dac, headphones, speakers})));
    using Candidates = std::vector<std::string>;
    // The steps share one model and build on each other, so their order matters. The speakers are
    // alone from "hidden" on because headphones were disabled two steps earlier.
    const struct {
        const char* what;
        std::function<void()> act;
        Candidates expected;
    } steps[] = {
        {"started", [] {}, {"dac", "headphones", "speakers"}},
        {"disabled", [this] { model->setEnabled("headphones", false); }, {"dac", "speakers"}},
        {"reordered", [this] { model->moveToFirst("speakers"); }, {"speakers", "dac"}},
        {"hidden", [this] { model->setHidden("dac", true); }, {"speakers"}},
        {"paused", [this] { model->setAutomaticSwitching(false); }, {}},
        {"resumed", [this] { model->setAutomaticSwitching(true); }, {"speakers"}},
        {"blocked", [this] { model->setOutputControlBlockReason("The release build is running."); }, {}},
        {"unblocked and resumed",
         [this] {
             // Both calls come before the check, so this row does not show what lifting the block
             // does by itself.
             model->setOutputControlBlockReason(std::nullopt);
             model->setAutomaticSwitching(true);
         },
         {"speakers"}},
        {"stopped", [this] { model->stop(); }, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(hardware->replacement.candidates, step.expected);
        EXPECT_FALSE(hardware->replacement.waitsForDisplays) << "without a silent output there is no wait";
    }
    // Told only when it changed.
    const auto told = hardware->replacementsTold;
    // The last step stopped the model, so the list is already empty and this refresh has nothing
    // new to tell.
    model->refresh(false);
    EXPECT_EQ(hardware->replacementsTold, told);
}

// Calls the describing function directly, without a model. The body comes from comparing the
// device lists before and after: first the new output arriving or the old one leaving, then some
// other device, and a general sentence when the lists are the same.
TEST(OutputChangeNoticeTest, TheBodySaysWhy)
{
    const auto name = [](const AudioDevice& device) { return device.name; };
    const struct {
        const char* what;
        AudioDevice before;
        std::vector<AudioDevice> devicesBefore;
        AudioDevice now;
        std::vector<AudioDevice> devicesNow;
        std::string body;
    } cases[] = {
        {"the new output came", speakers, {speakers}, dac, {speakers, dac}, "DAC connected"},
        {"the old output went", dac, {speakers, dac}, speakers, {speakers}, "DAC disconnected \u00b7 now Speakers"},
        {"another device came",
         headphones,
         {speakers, headphones},
         speakers,
         {speakers, headphones, monitor},
         "Monitor connected \u00b7 now Speakers"},
        {"another device went",
         headphones,
         {speakers, headphones, monitor},
         speakers,
         {speakers, headphones},
         "Monitor disconnected \u00b7 now Speakers"},
        {"the same devices",
         headphones,
         {speakers, headphones},
         speakers,
         {speakers, headphones},
         "Chosen by automatic switching"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        const auto notice =
            describeOutputChange(example.before, example.devicesBefore, example.now, example.devicesNow, name);
        EXPECT_EQ(notice.uid, example.now.uid);
        // The title already names the new output, which is why "DAC connected" has no "now" part
        // while the other device changes do.
        EXPECT_EQ(notice.title, example.now.name);
        EXPECT_EQ(notice.body, example.body);
    }
}

} // namespace
} // namespace quillmere::testing
