// Card inputs on a real PipeWire stack with emulated ALSA cards: the UCM
// card's source has two ports, Internal and Headset Microphone, the second on
// the headphone jack; a line input on a profile of its own ends the card's outputs. PulseAudio can't run a card without
// hardware; its rules are the same code, covered from view records in DeviceRowsTests.
#include "EmulatedSoundCards.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Cards = EmulatedSoundCards;

namespace {

// Emulated cards run on a sound server of their own, and the tests plug jacks, move the default
// sink and choose inputs there. Each test calls start() first, which builds the cards, a view of
// their server and the hardware on top of that view. Rows are read at two levels: the view's
// inputRows() also hold inputs that are held back, while hardware->inputDevices() has only those
// offered. Results are mostly asked from the server itself through pactl, so that they don't rest
// on the code under test.
class CardInputServerTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so no test has to check for the cards
    // itself.
    void SetUp() override
    {
        if (const auto missing = Cards::missingPart())
            GTEST_SKIP() << "no emulated sound cards: " << *missing;
    }

    // The order is fixed: the view needs the address of a running server, and the hardware is made
    // only over a view that is ready.
    void start(Cards::Options cardOptions = {})
    {
        cards = std::make_unique<Cards>(cardOptions);
        ServerView::Options options;
        options.server = cards->server().serverAddress();
        view = std::make_unique<ServerView>(options);
        ASSERT_TRUE(view->waitFor([](const ServerState& state) { return state.ready; }, 5s));
        hardware = std::make_unique<PulseAudioHardware>(queue, *view);
    }

    // The UCM card's input row of that port, as the view's rows have it, listed or not.
    std::optional<AudioDevice> ucmInputRow(const std::string& port, std::chrono::milliseconds wait = 5000ms)
    {
        // Filled from inside the wait's condition, so the row is copied from the very state that
        // ended the wait. It stays empty on a timeout.
        std::optional<AudioDevice> found;
        view->waitFor(
            [&](const ServerState& state) {
                // A row without a card is ruled out first, because at() needs an index to look up
                // and throws on an unknown one.
                for (const auto& row : state.inputRows())
                    if (row.card && state.cards.at(*row.card).name == Cards::ucmCard && row.port == port)
                        found = row.device;
                return found.has_value();
            },
            wait);
        return found;
    }

    // The same row, once the hardware lists it.
    std::optional<AudioDevice> ucmInput(const std::string& port, std::chrono::milliseconds wait = 5000ms)
    {
        // The wait covers only the appearance of the row. The hardware's list is then read once,
        // so a row that exists but is held back gives nullopt.
        const auto found = ucmInputRow(port, wait);
        if (!found)
            return std::nullopt;
        for (const auto& device : hardware->inputDevices())
            if (device.uid == found->uid)
                return device;
        return std::nullopt;
    }

    // Looks once and doesn't wait; callers poll it while the queue runs.
    bool listed(const std::string& uid)
    {
        const auto inputs = hardware->inputDevices();
        return std::any_of(inputs.begin(), inputs.end(), [&](const AudioDevice& device) { return device.uid == uid; });
    }

    std::string cardDescription()
    {
        // Stays empty if the card isn't in the view; a card without a description makes at()
        // throw.
        std::string description;
        view->inspect([&](const ServerState& state) {
            for (const auto& [index, card] : state.cards)
                if (card.name == Cards::ucmCard)
                    description = card.properties.at("device.description");
        });
        return description;
    }

    // Empty if the server doesn't have the card.
    std::string activeProfile()
    {
        for (auto& each : nlohmann::json::parse(cards->server().pactl({"-f", "json", "list", "cards"})))
            if (each.at("name") == Cards::ucmCard)
                return each.at("active_profile");
        return {};
    }

    // Two rows can share one source, so the source's name alone doesn't tell which of them
    // records; the active port does.
    std::string activeSourcePort(const std::string& source)
    {
        for (auto& each : nlohmann::json::parse(cards->server().pactl({"-f", "json", "list", "sources"})))
            if (each.at("name") == source)
                return each.at("active_port");
        return {};
    }

    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    // Members are destroyed from the last to the first: the hardware goes before the view it
    // refers to, and the view before the server it is connected to.
    std::unique_ptr<Cards> cards;
    std::unique_ptr<ServerView> view;
    std::unique_ptr<PulseAudioHardware> hardware;
};

} // namespace

TEST_F(CardInputServerTest, TheUCMSourcesPortsAreRowsAndTheHeadsetMicrophoneFollowsItsJack)
{
    start();
    const auto cardName = cardDescription();
    const auto internal = ucmInput(Cards::internalMicrophonePort);
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->name, "Internal Microphone \u2013 " + cardName);
    EXPECT_EQ(internal->transport, DeviceTransport::builtIn);
    // A short wait, because the row is expected to be missing and the default wait would take its
    // full five seconds.
    EXPECT_FALSE(ucmInput(Cards::headsetMicrophonePort, 300ms)) << "its jack is unplugged";
    // The profile-set card records from one mapping: its source is a row of its own.
    const auto inputs = hardware->inputDevices();
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(),
                            [](const AudioDevice& device) { return device.uid == Cards::analogSource; }));

    cards->plug(Cards::Jack::headphones);
    const auto headset = ucmInput(Cards::headsetMicrophonePort);
    ASSERT_TRUE(headset) << "plugged";
    EXPECT_EQ(headset->name, "Headset Microphone \u2013 " + cardName);
    // The part after the last slash has to be the port's name. Without a slash rfind gives npos,
    // npos + 1 is 0, and the whole uid would be compared.
    EXPECT_EQ(headset->uid.substr(headset->uid.rfind('/') + 1), Cards::headsetMicrophonePort);

    // WirePlumber moves the source to the port whose jack was plugged, a moment later.
    queue->runUntil([&] { return activeSourcePort(Cards::ucmMicrophoneSource) == Cards::headsetMicrophonePort; }, 2s);

    // This row was read before the jack was plugged and must still be good for a switch. The wait
    // above lets the automatic port move happen first, so that it can't undo this one.
    hardware->setInput(*internal);
    EXPECT_EQ(activeSourcePort(Cards::ucmMicrophoneSource), Cards::internalMicrophonePort);
    // The source is the same for both ports, so this name doesn't change between the two switches;
    // only the active port and the current id do.
    EXPECT_EQ(cards->server().defaultSourceName(), Cards::ucmMicrophoneSource);
    EXPECT_EQ(hardware->defaultInputID(), internal->id);

    hardware->setInput(*headset);
    EXPECT_EQ(activeSourcePort(Cards::ucmMicrophoneSource), Cards::headsetMicrophonePort);
    EXPECT_EQ(cards->server().defaultSourceName(), Cards::ucmMicrophoneSource);
    EXPECT_EQ(hardware->defaultInputID(), headset->id) << "the port's row is the current input";

    cards->unplug(Cards::Jack::headphones);
    EXPECT_TRUE(
        view->waitFor([&](const ServerState& state) { return !rowWithUID(state.inputRows(), headset->uid); }, 5s))
        << "unplugged again";
}

// The line input's profile plays nothing: while the card's speaker is the
// default output, or a stream plays on it, the line input is not listed and a
// switch to it is refused; once the speaker is idle its profile is set.
TEST_F(CardInputServerTest, AnInputWhoseProfileWouldEndTheOutputInUseIsHeldBackUntilTheOutputIsIdle)
{
    start({.lineInProfile = true});
    auto& server = cards->server();
    // Taken from the view's rows, as the hardware may already be holding the line input back.
    const auto lineIn = ucmInputRow(Cards::lineInPort);
    ASSERT_TRUE(lineIn);
    server.setDefaultSink(Cards::ucmSpeakerSink);
    // Played without naming a sink, so the stream goes to the default and moves along with it
    // later.
    const auto song = server.play({.applicationName = "Song"});
    EXPECT_TRUE(queue->runUntil([&] { return !listed(lineIn->uid); }, 5s)) << "the speaker is the default";

    try {
        hardware->setInput(*lineIn);
        // ADD_FAILURE lets the test go on, so the checks below still tell what a wrongly allowed
        // switch changed.
        ADD_FAILURE() << "switched";
    } catch (const AudioHardwareError& error) {
        EXPECT_EQ(error.errorDescription(),
                  "Couldn't switch to Line In \u2013 " + cardDescription() + ": it would end Speaker \u2013 "
                      + cardDescription() + ", which is playing (PulseAudio 26).");
    }
    // Gives a delayed profile change time to show before profile, default and stream are compared
    // with their state before the refusal.
    queue->runFor(500ms);
    EXPECT_EQ(activeProfile(), Cards::ucmProfile);
    EXPECT_EQ(server.defaultSinkName(), Cards::ucmSpeakerSink);
    EXPECT_EQ(server.streamSinks()["Song"], Cards::ucmSpeakerSink);

    server.setDefaultSink(Cards::analogSink);
    // Moving the default isn't enough while the song still plays on the speaker, so its move is
    // awaited before the line input is expected back.
    EXPECT_TRUE(queue->runUntil([&] { return server.streamSinks()["Song"] == Cards::analogSink; }, 5s));
    EXPECT_TRUE(queue->runUntil([&] { return listed(lineIn->uid); }, 5s)) << "the speaker plays nothing";
    {
        // Names its sink, so the default stays on the other card and the stream alone must hold
        // the input back. It ends with the scope.
        const auto routed = server.play({.sink = Cards::ucmSpeakerSink, .applicationName = "Routed"});
        EXPECT_TRUE(queue->runUntil([&] { return !listed(lineIn->uid); }, 5s)) << "a stream plays on the speaker";
    }
    EXPECT_TRUE(queue->runUntil([&] { return listed(lineIn->uid); }, 5s)) << "that stream ended";

    hardware->setInput(*lineIn);
    EXPECT_EQ(activeProfile(), Cards::lineInProfile);
    EXPECT_EQ(server.defaultSourceName(), Cards::lineInSource);
    // The output is on the other card by now, so the profile change must leave both the default
    // sink and the song where they are.
    EXPECT_EQ(server.defaultSinkName(), Cards::analogSink);
    EXPECT_EQ(server.streamSinks()["Song"], Cards::analogSink);
}

namespace {

// The input list beside an empty output list.
class InputListStore final : public InMemoryPreferencesStore {
public:
    // The base class is left with its default, empty preferences; only the inputs' list is filled.
    explicit InputListStore(SwitchPreferences inputs)
        : inputs_(std::move(inputs))
    {
    }
    // Builds a new store from the held list on each call, so what is saved through one isn't
    // written back to inputs_.
    std::unique_ptr<PreferencesStoring> inputStore() override
    {
        return std::make_unique<InMemoryPreferencesStore>(inputs_);
    }

private:
    SwitchPreferences inputs_;
};

} // namespace

TEST_F(CardInputServerTest, TheEngineRecordsFromTheNextInputWhileTheFirstWouldEndTheOutputInUse)
{
    start({.lineInProfile = true});
    auto& server = cards->server();
    server.setDefaultSink(Cards::ucmSpeakerSink);
    // The two lookups differ on purpose: the line input may be held back and is read from the
    // view's rows, while the internal microphone must really be listed.
    const auto lineIn = ucmInputRow(Cards::lineInPort);
    const auto internal = ucmInput(Cards::internalMicrophonePort);
    ASSERT_TRUE(lineIn && internal);
    SwitchPreferences inputs;
    // The order of the entries is their rank, so the line input is the one preferred whenever it
    // is available.
    inputs.devices.emplace_back(lineIn->uid, lineIn->name, DeviceTransport::builtIn, true);
    inputs.devices.emplace_back(internal->uid, internal->name, DeviceTransport::builtIn, true);
    inputs.automaticSwitching = true;
    // The model gets hardware of its own over the same queue and view; the fixture's serves only
    // the lookups above.
    const auto model = SwitcherModel::create(std::make_shared<PulseAudioHardware>(queue, *view),
                                             std::make_unique<InputListStore>(inputs), queue);
    model->start();

    // The current device is tested before it is read, since there may be none yet while the queue
    // is polled.
    const auto recordsFrom = [&](const AudioDevice& input) {
        return model->inputs().currentDevice() && model->inputs().currentDevice()->uid == input.uid;
    };
    EXPECT_TRUE(queue->runUntil([&] { return recordsFrom(*internal); }, 5s));
    queue->runFor(2s); // past every debounced refresh
    EXPECT_TRUE(recordsFrom(*internal));
    EXPECT_EQ(activeProfile(), Cards::ucmProfile);
    EXPECT_EQ(server.defaultSinkName(), Cards::ucmSpeakerSink);
    // No error may show: an input held back is passed over, not tried and refused. The text after
    // << is evaluated only on failure, so an empty message is never dereferenced.
    EXPECT_FALSE(model->inputs().errorMessage()) << *model->inputs().errorMessage();

    // Nothing is asked of the model here. The input becomes available as the speaker falls idle,
    // and automatic switching has to take it by itself.
    server.setDefaultSink(Cards::analogSink);
    EXPECT_TRUE(queue->runUntil([&] { return server.defaultSourceName() == Cards::lineInSource; }, 5s))
        << "the speaker is idle now";
    // Waited for separately, because the server's default can change before the model has taken
    // note of it.
    EXPECT_TRUE(queue->runUntil([&] { return recordsFrom(*lineIn); }, 5s));
    EXPECT_EQ(activeProfile(), Cards::lineInProfile);
    EXPECT_EQ(server.defaultSinkName(), Cards::analogSink);
    EXPECT_FALSE(model->inputs().errorMessage()) << *model->inputs().errorMessage();
    model->stop();
}
