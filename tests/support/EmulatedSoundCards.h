#pragma once

#include "PrivateSoundServer.h"

#include <optional>
#include <string>
#include <vector>

// A private PipeWire stack with two emulated ALSA cards, for the tests of
// cards, profiles, ports and jacks that need no hardware:
//  - the profile-set card (ACP without UCM): profiles analog, HDMI and HDMI 2,
//    each with an "+input:analog-stereo" variant; no ports at all;
//  - the UCM card: one profile, HiFi, with a sink of two ports (Speaker,
//    Headphones), a source of two ports (Internal and Headset Microphone) and
//    two HDMI sinks.
// Their PCMs play into nothing in real time. Two jacks, the headphone jack
// (Headphones and Headset Microphone) and the HDMI 2 jack, are the mute
// switches of a second private PulseAudio; both start unplugged.
//
// ACP finds no mixer behind null PCMs, so the profile-set card can have no
// jacks. A profile that comes and goes with a jack is the UCM card's optional
// second profile, Dock, whose one output is on the HDMI 2 jack. Its other
// optional second profile, Recording, records from a line input and plays nothing.
namespace quillmere::testsupport {

class EmulatedSoundCards {
public:
    static constexpr const char* profileSetCard = "alsa_card.pci-0000_00_1f.3";
    static constexpr const char* ucmCard = "alsa_card.pci-0000_00_1f.4";

    // Profiles of the profile-set card; the card starts on analogDuplexProfile.
    static constexpr const char* analogDuplexProfile = "output:analog-stereo+input:analog-stereo";
    static constexpr const char* hdmiProfile = "output:hdmi-stereo";
    static constexpr const char* hdmiDuplexProfile = "output:hdmi-stereo+input:analog-stereo";
    static constexpr const char* hdmi2Profile = "output:hdmi-stereo-extra1";
    static constexpr const char* hdmi2DuplexProfile = "output:hdmi-stereo-extra1+input:analog-stereo";

    // Sinks and the source of the profile-set card, each present only under its profiles.
    static constexpr const char* analogSink = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    static constexpr const char* hdmiSink = "alsa_output.pci-0000_00_1f.3.hdmi-stereo";
    static constexpr const char* hdmi2Sink = "alsa_output.pci-0000_00_1f.3.hdmi-stereo-extra1";
    static constexpr const char* analogSource = "alsa_input.pci-0000_00_1f.3.analog-stereo";

    // The UCM card's nodes, present together under its HiFi profile.
    static constexpr const char* ucmProfile = "HiFi";
    static constexpr const char* ucmSpeakerSink = "alsa_output.pci-0000_00_1f.4.HiFi__front_1__sink";
    static constexpr const char* ucmHdmi1Sink = "alsa_output.pci-0000_00_1f.4.HiFi__hdmi_1_0__sink";
    static constexpr const char* ucmHdmi2Sink = "alsa_output.pci-0000_00_1f.4.HiFi__hdmi_1_1__sink";
    static constexpr const char* ucmMicrophoneSource = "alsa_input.pci-0000_00_1f.4.HiFi__front_1__source";
    // Port names as the server lists them.
    static constexpr const char* speakerPort = "[Out] Speaker";
    static constexpr const char* headphonesPort = "[Out] Headphones";
    static constexpr const char* hdmi1Port = "[Out] HDMI1";
    static constexpr const char* hdmi2Port = "[Out] HDMI2";
    static constexpr const char* internalMicrophonePort = "[In] Mic1";
    static constexpr const char* headsetMicrophonePort = "[In] Mic2";

    // The UCM card's Dock profile (Options::dockProfile): available while the HDMI 2 jack is plugged.
    static constexpr const char* dockProfile = "Dock";
    static constexpr const char* dockSink = "alsa_output.pci-0000_00_1f.4.Dock__hdmi_1_2__sink";
    static constexpr const char* dockPort = "[Out] HDMI3";

    // The UCM card's Recording profile (Options::lineInProfile): a line input and no outputs at all.
    static constexpr const char* lineInProfile = "Recording";
    static constexpr const char* lineInSource = "alsa_input.pci-0000_00_1f.4.Recording__front_1__source";
    static constexpr const char* lineInPort = "[In] Line1";

    enum class Jack {
        headphones, // Headphones and Headset Microphone
        hdmi2, // the UCM card's HDMI2, and the output of its Dock profile
    };

    // What the fixture needs and this machine lacks, for a test's skip message; absent when nothing.
    static std::optional<std::string> missingPart();

    struct Options {
        bool dockProfile = false; // the UCM card gets its second profile, Dock
        bool lineInProfile = false; // the UCM card gets its second profile, Recording (not with Dock)
    };

    // Starts both servers and waits for both cards' nodes. Throws std::runtime_error when it can't.
    EmulatedSoundCards();
    explicit EmulatedSoundCards(Options options);

    // The PipeWire stack that the program under test connects to.
    PrivateSoundServer& server() { return server_; }
    const PrivateSoundServer& server() const { return server_; }

    // Restarts the PipeWire stack, keeping WirePlumber's state and the jacks, and waits for the cards.
    void restart();
    // Waits until both cards are listed, each with the sinks and sources of its active profile.
    // Throws std::runtime_error when they don't appear in time.
    void waitForCardNodes() const;

    // Plugs or unplugs a jack; the card's port availability follows a moment later.
    void plug(Jack jack);
    void unplug(Jack jack);

private:
    std::vector<std::string> prepare(const std::filesystem::path& folder, const Options& options);
    void setJack(Jack jack, bool plugged);

    PrivateSoundServer jacks_; // outlives the stack that reads its switches
    PrivateSoundServer server_;
};

} // namespace quillmere::testsupport
