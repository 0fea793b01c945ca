/*
 * Checks a hardware object with a fixed device list and a store that keeps saved preferences in
 * its own instance. The store lists three devices while the hardware reports two, with the
 * speakers missing. The last test passes both through DevicePriority to show that this gap changes
 * neither the list nor the choice of headphones.
 */
#include "core/DevicePriority.h"
#include "core/PreviewHardware.h"
#include "core/PreviewStore.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(PreviewHardware, ListsHeadphonesAndBuiltInWithTheHeadphonesCurrent)
{
    PreviewHardware hardware;
    const auto devices = hardware.outputDevices();
    ASSERT_EQ(devices.size(), 2u);
    // Ids 1 and 3 are listed; 2 belongs to the speakers, which speakers() returns but the listing
    // leaves out.
    EXPECT_EQ(devices[0], (AudioDevice{1, "preview-headphones", "AirPods Pro", DeviceTransport::bluetooth, {}}));
    EXPECT_EQ(devices[1], (AudioDevice{3, "preview-built-in", "MacBook Pro Speakers", DeviceTransport::builtIn, {}}));
    EXPECT_EQ(PreviewHardware::speakers(),
              (AudioDevice{2, "preview-speakers", "Studio Speakers", DeviceTransport::usb, {}}));
    EXPECT_EQ(hardware.defaultOutputID(), 1u);
}

TEST(PreviewHardware, SetOutputTakesAnyDeviceAndNeverFailsOrReports)
{
    PreviewHardware hardware;
    int changes = 0;
    // Counts callbacks while both setOutput calls move the default, and must still be 0 at the
    // end.
    hardware.startMonitoring([&](AudioChange) { ++changes; });
    hardware.setOutput(PreviewHardware::speakers(), true);
    EXPECT_EQ(hardware.defaultOutputID(), 2u) << "even though the speakers are not listed";
    hardware.setOutput(PreviewHardware::builtIn(), false);
    EXPECT_EQ(hardware.defaultOutputID(), 3u);
    hardware.stopMonitoring();
    // A second stop in a row must do no harm.
    hardware.stopMonitoring();
    EXPECT_EQ(changes, 0);
}

TEST(PreviewStore, StartsFromTheFixedListAndForgetsChangesWithTheInstance)
{
    PreviewStore store;
    const auto initial = store.load();
    EXPECT_EQ(initial.devices,
              (std::vector{DevicePreference(PreviewHardware::headphones(), true),
                           DevicePreference(PreviewHardware::speakers(), true),
                           DevicePreference(PreviewHardware::builtIn(), true)}));
    EXPECT_TRUE(initial.automaticSwitching);
    EXPECT_FALSE(initial.followSystemSounds);
    EXPECT_TRUE(initial.profiles.empty());
    EXPECT_TRUE(initial.appRules.empty());
    EXPECT_TRUE(initial.followsApplicationRules);
    EXPECT_EQ(initial.selectedProfileID, std::nullopt);

    // Changes a flag and the length of the list, so a store that kept only one of them would fail
    // the comparison.
    auto changed = initial;
    changed.automaticSwitching = false;
    changed.devices.pop_back();
    store.save(changed);
    EXPECT_EQ(store.load(), changed);
    EXPECT_EQ(PreviewStore().load(), initial) << "a new launch starts again";
}

TEST(PreviewStore, HeadphonesStayPreferredWhileTheSpeakersAreAway)
{
    PreviewHardware hardware;
    PreviewStore store;
    const auto list =
        DevicePriority::reconcile(store.load().devices, hardware.outputDevices(), hardware.defaultOutputID());
    EXPECT_EQ(list, store.load().devices) << "reconciling changes nothing";
    // The headphones are first in the list and connected, so they win; the absent speakers behind
    // them stay in the list without being chosen.
    EXPECT_EQ(DevicePriority::preferredDevice(list, hardware.outputDevices()), PreviewHardware::headphones());
}
