/*
 * Builds a throw-away tree of USB device folders and checks the list that registryDevices reads
 * from it, then feeds such a list to canFollowPortChanges. Tests write their folders with device()
 * under root, which SetUp creates fresh and TearDown deletes, so no real hardware is needed.
 */
#include "audio/USBRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace quillmere;

namespace {

// A small copy of /sys/bus/usb/devices.
class USBRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-usb-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void device(const std::string& folder, const std::map<std::string, std::string>& attributes,
                std::optional<int> serialIndex)
    {
        const auto path = root / folder;
        std::filesystem::create_directories(path);
        for (const auto& [name, value] : attributes)
            std::ofstream(path / name) << value << "\n";
        // No index means no descriptors file at all, unlike index 0, which writes a descriptor
        // that names no serial string.
        if (serialIndex) {
            std::string descriptor(18, '\0');
            descriptor[0] = 18; // bLength
            descriptor[1] = 1;  // DEVICE
            descriptor[16] = static_cast<char>(*serialIndex);
            descriptor += std::string("\x09\x02", 2); // a configuration descriptor follows
            std::ofstream(path / "descriptors", std::ios::binary) << descriptor;
        }
    }

    std::filesystem::path root;
};

} // namespace

TEST_F(USBRegistryTest, ReadsEveryDeviceWithItsSerialFactsAndPortLocation)
{
    device("1-2", {{"manufacturer", "Acme"}, {"product", "Desk Mic"}, {"serial", "A1B2"}, {"busnum", "1"}, {"devpath", "2"}}, 3);
    device("1-2.4", {{"manufacturer", "Acme"}, {"product", "Headset"}, {"busnum", "1"}, {"devpath", "2.4"}}, 0);
    // A colon in the folder name marks an interface, not a device, so this one is absent from the
    // expected list.
    device("1-2:1.0", {{"manufacturer", "Acme"}, {"product", "Interface"}, {"busnum", "1"}, {"devpath", "2"}}, 0);
    device("3-1", {{"manufacturer", "NoDescriptors"}, {"product", "Dongle"}, {"busnum", "3"}, {"devpath", "1"}}, std::nullopt);
    device("usb2", {{"manufacturer", "Linux xhci-hcd"}, {"product", "xHCI Host Controller"}, {"busnum", "2"}, {"devpath", "0"}}, 1);
    device("2-1", {{"product", "No Manufacturer"}, {"busnum", "2"}, {"devpath", "1"}}, 0);
    // Below the bus byte a location has room for six ports of one hex digit each. Seven ports here
    // and port 16 in the next entry don't fit, so both are left out.
    device("2-9", {{"manufacturer", "Deep"}, {"product", "Hub"}, {"busnum", "2"}, {"devpath", "1.2.3.4.5.6.7"}}, 0);
    device("2-8", {{"manufacturer", "Wide"}, {"product", "Hub"}, {"busnum", "2"}, {"devpath", "16"}}, 0);

    // A location is the bus in the top byte, then one hex digit per port from the left: bus 1 with
    // devpath 2.4 gives 0x01240000, and devpath 0 on bus 2 gives 0x02000000. The order of the
    // entries counts in the comparison.
    const std::vector<USBRegistryDevice> expected{
        {"Acme", "Desk Mic", 0x01200000, 3, "A1B2"},
        {"Acme", "Headset", 0x01240000, 0, std::nullopt},
        {"NoDescriptors", "Dongle", 0x03100000, std::nullopt, std::nullopt},
        {"Linux xhci-hcd", "xHCI Host Controller", 0x02000000, 1, std::nullopt},
    };
    EXPECT_EQ(USBDeviceIdentity::registryDevices(root), expected);
}

TEST_F(USBRegistryTest, AnUnreadableFolderGivesAnEmptyList)
{
    EXPECT_TRUE(USBDeviceIdentity::registryDevices(root / "missing").empty());
}

TEST_F(USBRegistryTest, TheSnapshotFeedsThePortChangeRule)
{
    device("1-2.4", {{"manufacturer", "Acme"}, {"product", "Headset"}, {"busnum", "1"}, {"devpath", "2.4"}}, 0);
    const auto registry = USBDeviceIdentity::registryDevices(root);
    // The field 01240000 is the location that bus 1 and devpath 2.4 produce, so this identifier
    // matches the headset. The next one carries no location and gets no answer, which is distinct
    // from false.
    EXPECT_EQ(USBDeviceIdentity::canFollowPortChanges("AppleUSBAudioEngine:Acme:Headset:01240000:1,2", registry), true);
    EXPECT_EQ(USBDeviceIdentity::canFollowPortChanges("alsa_output.usb-Acme_Headset-00.analog-stereo", registry),
              std::nullopt);
}
