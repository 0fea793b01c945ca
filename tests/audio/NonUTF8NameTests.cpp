/*
 * Checks that a sink description holding a byte that is not valid UTF-8 comes out repaired, both
 * in what the program prints and in what it saves. The first test runs the built executable
 * against the shared server and searches its output. The second drives the engine in this process
 * over an in-memory store and decodes the stored document again for its checks.
 */
#include "ServerEngine.h"
#include "SharedSoundServer.h"

#include "core/DevicesJSON.h"
#include "core/InMemoryDefaults.h"
#include "core/UserDefaultsPreferencesStore.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;

namespace {

// PipeWire passes on sink texts that are not UTF-8; PulseAudio refuses them, so
// the case exists on PipeWire only.
class NonUTF8NameTest : public SharedSoundServerTest { };

// In UTF-8, 0xE9 opens a three-byte sequence, but a space follows instead of a continuation byte,
// so the text is malformed there.
const std::string latin1Description = "Caf\xE9 Speaker";
// EF BF BD encodes U+FFFD: the one bad byte becomes one replacement character and the text around
// it is kept.
const std::string repairedDescription = "Caf\xEF\xBF\xBD Speaker";

} // namespace

TEST_P(NonUTF8NameTest, DiagnosePrintsTheRepairedName)
{
    load(VirtualSink::usbHeadset("cafe_speaker", latin1Description));

    const auto result = runCommand(QUILLMERE_EXECUTABLE, {"--diagnose"}, server().clientEnvironment());

    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_NE(result.output.find("\"name\" : \"" + repairedDescription + "\""), std::string::npos) << result.output;
}

// The row of such a device stays after it is unplugged: every later save must still work.
TEST_P(NonUTF8NameTest, SavesKeepWorkingWhileTheDeviceIsListedAndAfterItLeaves)
{
    const auto cafe = load(VirtualSink::usbHeadset("cafe_speaker", latin1Description));
    load(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server().setDefaultSink("speakers");

    InMemoryDefaults defaults;
    const auto saved = [&] {
        // Decoded afresh on each call, so a check sees the latest save; with nothing stored the
        // list is empty and savedRow gives nullopt.
        const auto document = defaults.data(UserDefaultsPreferencesStore::key);
        return document ? decodeSwitchPreferences(*document).devices : std::vector<DevicePreference>();
    };
    const auto savedRow = [&](const std::string& uid) {
        const auto rows = saved();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& entry) { return entry.uid == uid; });
        return row == rows.end() ? std::optional<DevicePreference>() : *row;
    };
    ServerEngine engine(server().serverAddress(), std::make_unique<UserDefaultsPreferencesStore>(defaults));
    const auto& queue = engine.queue;
    const auto& model = engine.model;

    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
    ASSERT_TRUE(savedRow("cafe_speaker").has_value()) << "the first refresh saved the connected devices";
    EXPECT_EQ(savedRow("cafe_speaker")->name, repairedDescription);

    unload(cafe);
    ASSERT_TRUE(queue->runUntil([&] { return model->connectedCount() == 1; }, 5s));
    // Changing the row of the unplugged device calls for another save with the repaired name in
    // it; the isEnabled check below reads that save back.
    model->setEnabled("cafe_speaker", false);

    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
    ASSERT_TRUE(savedRow("cafe_speaker").has_value());
    EXPECT_FALSE(savedRow("cafe_speaker")->isEnabled);
    model->stop();
}

INSTANTIATE_TEST_SUITE_P(Servers, NonUTF8NameTest, ::testing::Values(SoundServerKind::pipeWire), serverName);
