#include "SwitcherModelFixture.h"

#include "core/OutputChangeNotice.h"

#include <functional>

namespace quillmere::testing {
namespace {

constexpr auto settling = seconds(3.0); // the last of the three refreshes after a change

class OutputChangeTest : public SwitcherModelTest {
protected:
    // Speakers and the DAC, the DAC ranked first; the DAC is away.
    void SetUp() override { startWith({speakers}, speakers.id, preferencesWith(entries({dac, speakers}))); }

    void plug(const AudioDevice& device)
    {
        hardware->connect(device);
        hardware->deliver(AudioChange::devices);
    }
    // The server falls back to the speakers by itself, as both servers do.
    void unplug(const AudioDevice& device)
    {
        hardware->disconnect(device.uid);
        if (hardware->defaultID == device.id)
            hardware->defaultID = speakers.id;
        hardware->deliver(AudioChange::devices);
    }

    std::vector<std::string> bodies() const { return bodies_; }

    void listen()
    {
        bodies_.clear();
        observation_ = model->observe([this] {
            if (model->outputChangeCount() != bodies_.size())
                bodies_.push_back(model->lastOutputChange()->body);
        });
    }

private:
    std::vector<std::string> bodies_;
    Observation observation_;
};

TEST_F(OutputChangeTest, APlugAndAnUnplugAreToldOnceEachWhenTheyHaveSettled)
{
    listen();
    plug(dac);
    queue->advance(seconds(0.35));
    EXPECT_EQ(hardware->defaultID, dac.id);
    EXPECT_TRUE(bodies().empty()) << "the later refreshes may still change the output";
    queue->advance(settling);
    EXPECT_EQ(bodies(), std::vector<std::string>{"DAC connected"});
    EXPECT_EQ(model->lastOutputChange(), (OutputChangeNotice{"dac", "DAC", "DAC connected"}));

    unplug(dac);
    queue->advance(settling);
    EXPECT_EQ(bodies(), (std::vector<std::string>{"DAC connected", "DAC disconnected \u00b7 now Speakers"}));
    EXPECT_EQ(model->lastOutputChange()->title, "Speakers");
    EXPECT_EQ(model->outputChangeCount(), 2u);
}

// The user's own names for the devices are the ones told.
TEST_F(OutputChangeTest, RenamedDevicesAreToldByTheirShownNames)
{
    ASSERT_TRUE(model->renameDevice(dac.uid, "Desk DAC"));
    ASSERT_TRUE(model->renameDevice(speakers.uid, "Room"));
    listen();
    plug(dac);
    queue->advance(settling);
    EXPECT_EQ(model->lastOutputChange(), (OutputChangeNotice{"dac", "Desk DAC", "Desk DAC connected"}));
    unplug(dac);
    queue->advance(settling);
    EXPECT_EQ(model->lastOutputChange(),
              (OutputChangeNotice{"speakers", "Room", "Desk DAC disconnected \u00b7 now Room"}));
}

// Whether the refreshes of the settling run in between or not, a burst is one settling.
TEST_F(OutputChangeTest, ABurstIsToldOnceForWhereItEnds)
{
    const struct {
        const char* what;
        MainQueue::Clock::duration apart;
        bool endsPlugged;
        std::vector<std::string> expected;
    } cases[] = {
        {"quick cycles, back where it began", seconds(0.1), false, {}},
        {"slow cycles, back where it began", seconds(2.0), false, {}},
        {"quick cycles, ending plugged", seconds(0.1), true, {"DAC connected"}},
        {"slow cycles, ending plugged", seconds(2.0), true, {"DAC connected"}},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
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
        queue->advance(settling);
        EXPECT_EQ(bodies(), example.expected);
    }
}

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
        queue->advance(seconds(0.35));
        example.act(*model);
        EXPECT_NE(hardware->defaultID, speakers.id);
        queue->advance(settling);
        EXPECT_TRUE(bodies().empty());
    }

    // The start's own switch, and use now outside any settling.
    startWith({speakers, dac}, speakers.id, preferencesWith(entries({dac, speakers})));
    listen();
    EXPECT_EQ(hardware->defaultID, dac.id) << "the start switched";
    model->useNow("speakers");
    queue->advance(settling);
    EXPECT_TRUE(bodies().empty());
    EXPECT_EQ(model->outputChangeCount(), 0u);
}

TEST_F(OutputChangeTest, NothingIsToldWhenAutomaticSwitchingDidNotChooseTheOutput)
{
    const struct {
        const char* what;
        bool dacConnected;
        std::function<void()> act;
    } cases[] = {
        {"paused: the server's own fallback", true,
         [this] {
             model->useNow("dac");
             unplug(dac);
         }},
        {"the server lost and back", true,
         [this] {
             hardware->outputDevicesFailure = hardwareError("Couldn't read audio devices", 6);
             hardware->deliver(AudioChange::devices);
             queue->advance(settling);
             hardware->outputDevicesFailure.reset();
             hardware->deliver(AudioChange::devices);
         }},
        {"stopped during the settling", false,
         [this] {
             plug(dac);
             queue->advance(seconds(0.35));
             model->stop();
         }},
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
        EXPECT_TRUE(bodies().empty());
    }
}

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
        EXPECT_EQ(notice.title, example.now.name);
        EXPECT_EQ(notice.body, example.body);
    }
}

} // namespace
} // namespace quillmere::testing
