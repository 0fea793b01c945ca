// Card outputs on a real PipeWire stack with emulated ALSA cards: a profile-set
// card whose outputs are its profiles' (analog, HDMI, HDMI 2), and a UCM card
// whose outputs are ports (Speaker and Headphones on one sink, two HDMI sinks)
// with jacks. PulseAudio can't run a card without hardware; its rules are the
// same code, covered from view records in OutputRowsTests.
#include "EmulatedSoundCards.h"
#include "RoutingHarness.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/InMemoryDefaults.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Cards = EmulatedSoundCards;

namespace {

// The switching engine as the program assembles it, over the cards' server.
struct Engine {
    // Only puts the parts together; nothing is switched until the caller starts the model, which
    // leaves room for settings before that.
    Engine(const PrivateSoundServer& server, std::unique_ptr<PreferencesStoring> store)
        : view(viewOf(server))
        , model(SwitcherModel::create(std::make_shared<PulseAudioHardware>(queue, view), std::move(store), queue))
    {
    }

    // Static, because it is called while view is still being constructed.
    static ServerView::Options viewOf(const PrivateSoundServer& server)
    {
        ServerView::Options options;
        options.server = server.serverAddress();
        return options;
    }

    // The order of the members matters: the model is created from queue and view, so both come
    // before it, and it is destroyed before the view its hardware refers to.
    std::shared_ptr<RunLoopMainQueue> queue = std::make_shared<RunLoopMainQueue>();
    ServerView view;
    std::shared_ptr<SwitcherModel> model;
};

// The fixture keeps a view of its own, look, apart from the one inside each Engine, so rows can be
// read before an engine exists. Tests call startCards() first, collect uids through look, start an
// engine with a ranked list and then compare the server's answers with the model's.
class CardOutputServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto missing = Cards::missingPart())
            GTEST_SKIP() << "no emulated sound cards: " << *missing;
    }

    void startCards(Cards::Options options = {})
    {
        cards = std::make_unique<Cards>(options);
        ServerView::Options viewOptions;
        viewOptions.server = server().serverAddress();
        look = std::make_unique<ServerView>(viewOptions);
        ASSERT_TRUE(look->waitFor([](const ServerState& state) { return state.ready; }, 5s));
    }

    // Usable only after startCards(), as cards is null until then.
    PrivateSoundServer& server() { return cards->server(); }

    // The uid of a card's output, as the device layer lists it.
    std::string uidOf(const std::string& card, const std::string& port)
    {
        // Throws if no such row appears within five seconds, so the test stops with the card and
        // port named instead of going on with an empty uid that matches nothing.
        std::string uid;
        look->waitFor(
            [&](const ServerState& state) {
                for (const auto& row : state.outputRows()) {
                    if (row.card && state.cards.at(*row.card).name == card && row.port == port)
                        uid = row.device.uid;
                }
                return !uid.empty();
            },
            5s);
        if (uid.empty())
            throw std::runtime_error("no row for " + card + " " + port);
        return uid;
    }

    // Gives JSON null if the server doesn't have the card.
    nlohmann::json card(const std::string& name)
    {
        for (auto& each : nlohmann::json::parse(server().pactl({"-f", "json", "list", "cards"})))
            if (each.at("name") == name)
                return each;
        return nullptr;
    }
    // For an unknown card at() is called on null and throws, so a mistyped name can't pass for an
    // empty profile.
    std::string activeProfile(const std::string& name) { return card(name).at("active_profile"); }
    // A sink that doesn't exist gives an empty string. A profile change can take a sink away for a
    // while, and a poll on its port then simply goes on.
    std::string activePort(const std::string& sink)
    {
        for (auto& each : nlohmann::json::parse(server().pactl({"-f", "json", "list", "sinks"})))
            if (each.at("name") == sink)
                return each.at("active_port");
        return {};
    }
    // Searches the text of the whole list, so it takes a full source name; a part of one would
    // match as well.
    bool sourceExists(const std::string& name)
    {
        return server().pactl({"list", "short", "sources"}).find(name) != std::string::npos;
    }

    // The order of the uids is the rank. The uid also serves as the name and each transport is
    // builtIn, as these tests find their devices by uid.
    static SwitchPreferences listOf(std::vector<std::string> uids)
    {
        SwitchPreferences preferences;
        for (const auto& uid : uids)
            preferences.devices.emplace_back(uid, uid, DeviceTransport::builtIn, true);
        preferences.automaticSwitching = true;
        return preferences;
    }

    // The display wait is set before the start, so it already holds for the first choice of an
    // output.
    std::unique_ptr<Engine> startEngine(SwitchPreferences preferences, bool waitsForDisplays = true)
    {
        auto engine = std::make_unique<Engine>(server(), std::make_unique<InMemoryPreferencesStore>(preferences));
        engine->model->setWaitsForSleepingDisplay(waitsForDisplays);
        engine->model->start();
        return engine;
    }

    // Declared before look, so the server is still there when the view is destroyed.
    std::unique_ptr<Cards> cards;
    std::unique_ptr<ServerView> look;
};

} // namespace

TEST_F(CardOutputServerTest, AnOutputOnAnInactiveProfileIsPlayedByItsProfileKeepingTheInputAndTheStreams)
{
    startCards();
    // HDMI 2 has a row although its profile isn't active, which is what allows it to be ranked and
    // chosen.
    const auto hdmi2 = uidOf(Cards::profileSetCard, "output:hdmi-stereo-extra1");
    const auto analog = uidOf(Cards::profileSetCard, "output:analog-stereo");
    server().setDefaultSink(Cards::analogSink);
    // Names no sink, so it plays on the default and shows whether streams are taken along.
    auto stream = server().play({.applicationName = "Follower"});

    auto engine = startEngine(listOf({hdmi2, analog}));
    // The engine works on its queue, so the queue is run while the server is polled.
    EXPECT_TRUE(engine->queue->runUntil([&] { return server().defaultSinkName() == Cards::hdmi2Sink; }, 5s));
    EXPECT_EQ(activeProfile(Cards::profileSetCard), Cards::hdmi2DuplexProfile) << "the variant that keeps the input";
    EXPECT_TRUE(sourceExists(Cards::analogSource));
    EXPECT_TRUE(engine->queue->runUntil([&] { return server().streamSinks()["Follower"] == Cards::hdmi2Sink; }, 5s))
        << "the stream that followed the default follows it";
    ASSERT_TRUE(engine->model->currentDevice());
    EXPECT_EQ(engine->model->currentDevice()->uid, hdmi2);
    // The list stored this entry as builtIn; display must come from the device's row, not from the
    // stored preference.
    EXPECT_EQ(engine->model->currentDevice()->transport, DeviceTransport::display);
    EXPECT_FALSE(engine->model->errorMessage()) << *engine->model->errorMessage();

    // And back, by the list.
    engine->model->moveToFirst(analog);
    // The list is now analog, HDMI 2, so the card has to go back to its first profile and the
    // stream with it.
    EXPECT_TRUE(engine->queue->runUntil([&] { return server().defaultSinkName() == Cards::analogSink; }, 5s));
    EXPECT_EQ(activeProfile(Cards::profileSetCard), Cards::analogDuplexProfile);
    EXPECT_TRUE(engine->queue->runUntil([&] { return server().streamSinks()["Follower"] == Cards::analogSink; }, 5s));
}

TEST_F(CardOutputServerTest, AJackUnpluggedHandsOverToTheNextOutputAndPluggedBackTakesItBack)
{
    startCards();
    // The row of an unplugged jack isn't listed: read its uid while plugged.
    cards->plug(Cards::Jack::hdmi2);
    const auto hdmi2 = uidOf(Cards::ucmCard, Cards::hdmi2Port);
    const auto speaker = uidOf(Cards::ucmCard, Cards::speakerPort);
    cards->unplug(Cards::Jack::hdmi2);
    // The unplugging has to be through before the engine starts, or it would begin with HDMI 2
    // still present.
    ASSERT_TRUE(look->waitFor([&](const ServerState& state) { return !rowWithUID(state.outputRows(), hdmi2); }, 5s));

    // Without the display wait, which the next test covers.
    auto engine = startEngine(listOf({hdmi2, speaker}), false);
    // The default sink, its port and the model's device settle at different moments, so one poll
    // asks for all three at once. A default AudioDevice stands in while there is no current one,
    // and the poll goes on.
    const auto plays = [&](const char* sink, const char* port, const std::string& uid) {
        return engine->queue->runUntil(
            [&] {
                return server().defaultSinkName() == sink && activePort(sink) == port
                    && engine->model->currentDevice().value_or(AudioDevice{}).uid == uid;
            },
            5s);
    };
    // HDMI 2 ranks first but isn't there, so the next entry plays.
    EXPECT_TRUE(plays(Cards::ucmSpeakerSink, Cards::speakerPort, speaker));
    cards->plug(Cards::Jack::hdmi2);
    EXPECT_TRUE(plays(Cards::ucmHdmi2Sink, Cards::hdmi2Port, hdmi2));
    cards->unplug(Cards::Jack::hdmi2);
    EXPECT_TRUE(plays(Cards::ucmSpeakerSink, Cards::speakerPort, speaker));
    // A second round shows that the way back also works after a handover, not just from a fresh
    // start.
    cards->plug(Cards::Jack::hdmi2);
    EXPECT_TRUE(plays(Cards::ucmHdmi2Sink, Cards::hdmi2Port, hdmi2));
    EXPECT_FALSE(engine->model->errorMessage()) << *engine->model->errorMessage();
}

// WirePlumber moves a sink to a port whose jack was just plugged; the list
// moves it back once, and nothing moves it again.
TEST_F(CardOutputServerTest, SpeakersRankedAboveHeadphonesKeepThePortWithoutPingPong)
{
    startCards();
    cards->plug(Cards::Jack::headphones);
    const auto headphones = uidOf(Cards::ucmCard, Cards::headphonesPort);
    const auto speaker = uidOf(Cards::ucmCard, Cards::speakerPort);
    auto engine = startEngine(listOf({speaker, headphones}));
    // Speaker and Headphones share one sink, so the default sink's name would be the same for
    // either; the port has to be checked as well.
    EXPECT_TRUE(engine->queue->runUntil(
        [&] {
            return server().defaultSinkName() == Cards::ucmSpeakerSink
                && activePort(Cards::ucmSpeakerSink) == Cards::speakerPort;
        },
        5s));

    cards->unplug(Cards::Jack::headphones);
    cards->plug(Cards::Jack::headphones);
    // However the jack's events land, the list has the last word.
    engine->queue->runFor(2s);
    // Counts port changes between samples: speaker, headphones, speaker would make 2. Counting
    // starts after the two seconds above, so the list's own correction isn't included.
    int moves = 0;
    std::string last = activePort(Cards::ucmSpeakerSink);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        // Samples about every 100 ms, which also keeps the engine working; a move there and back
        // between two samples goes unseen.
        engine->queue->runFor(100ms);
        const auto now = activePort(Cards::ucmSpeakerSink);
        moves += now != last;
        last = now;
    }
    // Checked beside the count, because a port resting on the headphones would give no moves
    // either.
    EXPECT_EQ(last, Cards::speakerPort);
    EXPECT_EQ(moves, 0) << "the port moved after the list had put it right";
    EXPECT_EQ(server().defaultSinkName(), Cards::ucmSpeakerSink);
    EXPECT_EQ(engine->model->currentDevice().value_or(AudioDevice{}).uid, speaker);
}

// A display whose profile goes with its jack: the server moves the card to
// another profile when it is unplugged, and the wait keeps the sound off the
// speakers until the display is back on its own profile.
TEST_F(CardOutputServerTest, ADisplayOnAProfileOfItsOwnIsWaitedForAndItsProfileComesBack)
{
    startCards({.dockProfile = true});
    // The dock output depends on this jack, so it is plugged before the uid is read.
    cards->plug(Cards::Jack::hdmi2);
    const auto dock = uidOf(Cards::ucmCard, Cards::dockPort);
    const auto speaker = uidOf(Cards::ucmCard, Cards::speakerPort);
    auto engine = startEngine(listOf({dock, speaker}));
    EXPECT_TRUE(engine->queue->runUntil([&] { return server().defaultSinkName() == Cards::dockSink; }, 5s));
    EXPECT_EQ(activeProfile(Cards::ucmCard), Cards::dockProfile);

    cards->unplug(Cards::Jack::hdmi2);
    // The model must remember the display by its uid even though its row goes with the jack.
    EXPECT_TRUE(engine->queue->runUntil([&] { return engine->model->sleepingDisplayUID() == dock; }, 5s));
    EXPECT_TRUE(engine->queue->runUntil([&] { return activeProfile(Cards::ucmCard) == Cards::ucmProfile; }, 5s))
        << "the server moved the card on";
    // Long enough for every enforcing refresh: none plays on the speakers.
    const auto until = std::chrono::steady_clock::now() + 2s;
    // Checked over and over, since a single look at the end would miss sound that went to the
    // speakers for a moment only.
    while (std::chrono::steady_clock::now() < until) {
        engine->queue->runFor(50ms);
        EXPECT_NE(server().defaultSinkName(), Cards::ucmSpeakerSink);
    }

    cards->plug(Cards::Jack::hdmi2);
    EXPECT_TRUE(engine->queue->runUntil([&] { return server().defaultSinkName() == Cards::dockSink; }, 5s));
    EXPECT_EQ(activeProfile(Cards::ucmCard), Cards::dockProfile);
    // Polled apart from the sink, as the model may end its wait a little after the server has
    // switched.
    EXPECT_TRUE(engine->queue->runUntil([&] { return !engine->model->sleepingDisplayUID(); }, 5s));
}

TEST_F(CardOutputServerTest, AStoredSinkRowBecomesTheRowOfThePortItPlays)
{
    startCards();
    const auto speaker = uidOf(Cards::ucmCard, Cards::speakerPort);
    const auto hdmi1 = uidOf(Cards::ucmCard, Cards::hdmi1Port);
    // The first entry is the sink's own name instead of the uid of a port's row, and has to be
    // matched to the port that the sink is playing.
    auto preferences = listOf({Cards::ucmSpeakerSink, hdmi1});
    // listOf enables every entry, so switching this one off shows whether the setting is carried
    // over to the new row.
    preferences.devices[0].isEnabled = false;
    auto engine = startEngine(preferences);

    // Read without running the queue, so the entry must have been replaced by the time start()
    // returns.
    const auto& list = engine->model->preferences().devices;
    // Further outputs may have been added behind the two, so only a minimum is asked for. It is an
    // assertion because the entries are indexed next.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].uid, speaker);
    EXPECT_FALSE(list[0].isEnabled);
    EXPECT_EQ(list[1].uid, hdmi1);
    // The old entry must be replaced, not left standing beside the port's row.
    EXPECT_TRUE(std::none_of(list.begin(), list.end(),
                             [](const DevicePreference& entry) { return entry.uid == Cards::ucmSpeakerSink; }));
}

TEST_F(CardOutputServerTest, ARestartAfterAProfileChangeKeepsTheRowsAndTheirRanks)
{
    startCards();
    const auto hdmi2 = uidOf(Cards::profileSetCard, "output:hdmi-stereo-extra1");
    const auto analog = uidOf(Cards::profileSetCard, "output:analog-stereo");
    // Outlives both engines and is the only thing passed from one run to the next besides the
    // server's own state.
    InMemoryDefaults defaults;
    // One run stands for one life of the program: the store, view and model are new each time and
    // gone when the lambda returns. The list is copied before the model stops.
    const auto run = [&] {
        Engine engine(server(), std::make_unique<UserDefaultsPreferencesStore>(defaults));
        engine.model->start();
        // In the second run the default is already HDMI 2, so the wait can end at once.
        engine.queue->runUntil([&] { return server().defaultSinkName() == Cards::hdmi2Sink; }, 5s);
        auto list = engine.model->preferences().devices;
        engine.model->stop();
        return list;
    };
    {
        // A store used just to write the list, gone before the first run reads the same defaults.
        UserDefaultsPreferencesStore store(defaults);
        store.save(listOf({hdmi2, analog}));
    }
    const auto first = run();
    EXPECT_EQ(activeProfile(Cards::profileSetCard), Cards::hdmi2DuplexProfile);
    // Starts with the HDMI profile active where the first run found the analog one; rows named
    // after the active profile's sinks would differ here.
    const auto second = run();
    EXPECT_EQ(second, first);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[0].uid, hdmi2);
    EXPECT_EQ(second[1].uid, analog);
}

// A profile change recreates every node of the card: an application routed to
// one of its outputs is placed again when that output is back.
TEST_F(CardOutputServerTest, AnApplicationRoutedToACardsOutputIsPlacedAgainAfterItsProfileComesBack)
{
    startCards();
    const auto analog = uidOf(Cards::profileSetCard, "output:analog-stereo");
    // The default lies on the other card, so the application's move to the analog sink can come
    // only from its assignment.
    server().setDefaultSink(Cards::ucmHdmi1Sink);
    RoutingHarness routing;
    routing.attach(server());
    routing.startRouting();
    const auto stream = routing.play(one, "One song", "music");
    ASSERT_TRUE(routing.playsOn("One song", Cards::ucmHdmi1Sink));

    routing.assign(one, analog);
    routing.controller->setEnabled(true);
    EXPECT_TRUE(routing.playsOn("One song", Cards::analogSink)) << "now on " << routing.sinkOf("One song");
    // The status names the output by its listed name, not by its uid or sink.
    EXPECT_TRUE(routing.shows(one, ApplicationRouteStatus::routing("Analog Stereo \u2013 Built-in Audio")))
        << routing.statusOf(one);

    // The profile is changed from outside the application. The analog sink goes away, and the
    // route must show as disconnected while the assignment is kept.
    server().pactl({"set-card-profile", Cards::profileSetCard, Cards::hdmi2DuplexProfile});
    EXPECT_TRUE(routing.shows(one, ApplicationRouteStatus::disconnected())) << routing.statusOf(one);
    // The sink comes back as a new node under the same name, and nothing is assigned again: the
    // kept assignment has to find it.
    server().pactl({"set-card-profile", Cards::profileSetCard, Cards::analogDuplexProfile});
    EXPECT_TRUE(routing.playsOn("One song", Cards::analogSink)) << "now on " << routing.sinkOf("One song");
    // Being there once could be a passing state, so the stream must also stay for half a second.
    EXPECT_TRUE(routing.staysOn("One song", Cards::analogSink, 500ms));
    routing.quit();
}
