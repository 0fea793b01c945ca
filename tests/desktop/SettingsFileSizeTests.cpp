// However many outputs come and go, the saved settings stay readable: saves drop
// the rows of devices long unseen, and keep the file under what reads accept.
#include "FakeAudioHardware.h"
#include "FixtureTree.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/SettingsDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace quillmere {
namespace {

using namespace std::chrono_literals;

// Outputs with long names (a network sink's, say), `count` of them from `first`.
std::vector<AudioDevice> outputs(const std::string& kind, int first, int count)
{
    std::vector<AudioDevice> devices;
    for (int number = first; number < first + count; ++number) {
        const auto id = std::to_string(number);
        devices.push_back({static_cast<std::uint32_t>(number + 1),
                           "tunnel-sink." + kind + ".output-" + id + "." + std::string(70, 'u'),
                           "Network output " + id + " of the " + kind + " studio, " + std::string(90, 'n'),
                           DeviceTransport::other, std::nullopt});
    }
    return devices;
}

class SettingsFileSizeTest : public ::testing::Test {
protected:
    testing::FixtureTree tree;
    std::string path = tree.path("settings.conf");
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now() - std::chrono::days(100);
    std::shared_ptr<testing::FakeAudioHardware> hardware = std::make_shared<testing::FakeAudioHardware>();

    // One run of the program, as it starts and stops, with these outputs connected.
    template <typename During>
    void run(std::vector<AudioDevice> connected, During during)
    {
        hardware->devices = std::move(connected);
        hardware->defaultID = hardware->devices.empty() ? std::nullopt : std::optional(hardware->devices[0].id);
        SettingsDefaults defaults(path);
        auto model = SwitcherModel::create(
            hardware, std::make_unique<UserDefaultsPreferencesStore>(defaults, [this] { return now; }),
            std::make_shared<ManualMainQueue>());
        model->start();
        during(*model);
        model->stop();
    }

    // What the file holds, as the next start reads it.
    SwitchPreferences stored() const
    {
        SettingsDefaults defaults(path);
        return UserDefaultsPreferencesStore(defaults).load();
    }

    static std::vector<std::string> uids(const std::vector<DevicePreference>& list)
    {
        std::vector<std::string> result;
        for (const auto& entry : list)
            result.push_back(entry.uid);
        return result;
    }
};

} // namespace

TEST_F(SettingsFileSizeTest, AThousandLongNamedOutputsInFourListsStayReadableAcrossRestarts)
{
    const auto studio = outputs("first", 0, 1000);
    run(studio, [&](SwitcherModel& model) {
        for (const char* name : {"Work", "Evening", "Calls"})
            ASSERT_TRUE(model.createProfile(name));
        model.selectProfile(std::nullopt);
        model.refresh(true); // every list takes every output
        ASSERT_TRUE(model.renameDevice(studio[998].uid, "Desk monitor"));
        ASSERT_TRUE(model.setHidden(studio[999].uid, true));
        model.moveToFirst(studio[500].uid);
    });
    ASSERT_LT(std::filesystem::file_size(path), static_cast<std::uintmax_t>(SettingsDefaults::maximumFileBytes));
    auto kept = stored();
    ASSERT_EQ(kept.profiles.size(), 3u);
    const std::vector<std::string> top{studio[500].uid, studio[0].uid, studio[1].uid, studio[2].uid};
    const auto ranked = uids(kept.devices);
    ASSERT_GE(ranked.size(), top.size());
    EXPECT_EQ(std::vector<std::string>(ranked.begin(), ranked.begin() + 4), top);
    EXPECT_GE(kept.devices.size(), 300u) << "only what the file can't hold goes, the lowest ranked first";
    for (const auto& list : {kept.devices, kept.profiles[0].devices, kept.profiles[2].devices}) {
        const auto listed = uids(list);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), studio[998].uid), 1) << "the user's rows go last of all";
        EXPECT_EQ(std::count(listed.begin(), listed.end(), studio[999].uid), 1);
    }
    EXPECT_EQ(kept.customNames.at(studio[998].uid), "Desk monitor");

    // Restarted: everything reads. Device 20 is seen again 89 days later; the rest of the studio never.
    now += std::chrono::days(1);
    run(studio, [&](SwitcherModel& model) { EXPECT_FALSE(model.errorMessage()) << *model.errorMessage(); });
    now += std::chrono::days(10);
    run({studio[20]}, [](SwitcherModel&) {});

    // 90 days on, a few new outputs: of the studio, only device 20 and the user's own rows stay.
    now += std::chrono::days(89);
    const auto next = outputs("second", 2000, 50);
    run(next, [&](SwitcherModel& model) { EXPECT_FALSE(model.errorMessage()) << *model.errorMessage(); });
    ASSERT_LT(std::filesystem::file_size(path), static_cast<std::uintmax_t>(SettingsDefaults::maximumFileBytes));
    kept = stored();
    const auto listed = uids(kept.devices);
    for (const auto& device : studio) {
        const bool stays =
            device.uid == studio[20].uid || device.uid == studio[998].uid || device.uid == studio[999].uid;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), device.uid), stays ? 1 : 0) << device.uid;
    }
    EXPECT_EQ(listed.size(), 3u + next.size());
    run(next, [&](SwitcherModel& model) { EXPECT_FALSE(model.errorMessage()) << *model.errorMessage(); });
}

} // namespace quillmere
