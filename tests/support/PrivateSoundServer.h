#pragma once

#include "ChildProcess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A sound server of the tests' own, in a temporary folder: PulseAudio, or the
// PipeWire stack (private D-Bus session, pipewire, pipewire-pulse,
// WirePlumber). It never touches the user's sound setup, and everything it
// started is stopped when it is destroyed, also when a test fails.
namespace quillmere::testsupport {

enum class SoundServerKind { pulseAudio, pipeWire };

// "PulseAudio" or "PipeWire", for test names.
const char* name(SoundServerKind kind);
// Test parameters print by name.
void PrintTo(SoundServerKind kind, std::ostream* stream);
// Whether the programs for that server are installed.
bool isInstalled(SoundServerKind kind);

// A null sink whose properties imitate a real device.
struct VirtualSink {
    std::string name; // sink name (a device's uid)
    std::string description; // shown name
    std::map<std::string, std::string> properties;
    unsigned channels = 2;

    static VirtualSink usbHeadset(std::string name, std::string description = "USB Headset");
    static VirtualSink bluetoothHeadphones(std::string name, std::string description = "Bluetooth Headphones");
    static VirtualSink hdmiDisplay(std::string name, std::string description = "HDMI Display");
    static VirtualSink builtInSpeakers(std::string name, std::string description = "Built-in Speakers");
    // No hardware properties at all: a virtual device.
    static VirtualSink plain(std::string name, std::string description = "Virtual Output");
};

// A source whose properties imitate a real device's microphone: PulseAudio's
// module-null-source, or on PipeWire a null node of class Audio/Source/Virtual.
struct VirtualSource {
    std::string name; // source name (a device's uid)
    std::string description; // shown name
    std::map<std::string, std::string> properties;
    unsigned channels = 1;

    // The three share one USB or Bluetooth identity with the output of the same
    // name when given the same `serial` or `address`.
    static VirtualSource usbHeadsetMicrophone(std::string name, std::string description = "USB Headset Microphone",
                                              std::string serial = "HS-0001");
    static VirtualSource webcamMicrophone(std::string name, std::string description = "Webcam Microphone");
    static VirtualSource bluetoothHeadset(std::string name, std::string description = "Bluetooth Headset",
                                          std::string address = "00:1A:7D:DA:71:13");
    // No hardware properties at all: a virtual device, as a filter's or a remap's.
    static VirtualSource plain(std::string name, std::string description = "Virtual Input");
};

// Stream properties of a test stream.
struct TestStreamOptions {
    std::optional<std::string> sink{}; // the server's default when absent
    std::string applicationName = "Quillmere Test Player";
    std::optional<std::string> mediaRole{}; // "event" for an event sound
    std::map<std::string, std::string> streamProperties{};
    std::map<std::string, std::string> clientProperties{}; // application.id, application.process.binary, ...
};

// A real playback stream (pacat playing silence) that lasts until it is destroyed.
class TestStream {
public:
    pid_t pid() const { return process_->pid(); }
    bool isRunning() { return process_->isRunning(); }
    void stop() { process_->stop(); }

private:
    friend class PrivateSoundServer;
    explicit TestStream(std::unique_ptr<ChildProcess> process)
        : process_(std::move(process))
    {
    }
    std::unique_ptr<ChildProcess> process_;
};

// What a server needs beyond the tests' defaults, e.g. emulated sound cards.
struct ServerSetup {
    // Writes extra files into the server's folder before it first starts, and returns
    // extra environment entries ("KEY=value") for the server's own processes.
    std::function<std::vector<std::string>(const std::filesystem::path& folder)> prepare{};
};

class PrivateSoundServer {
public:
    // Starts the server and waits until it answers. Throws std::runtime_error when it can't.
    explicit PrivateSoundServer(SoundServerKind kind, const ServerSetup& setup = {});
    ~PrivateSoundServer();

    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    SoundServerKind kind() const { return kind_; }
    const std::filesystem::path& directory() const { return directory_; }
    // The address to connect to ("unix:/tmp/.../native"), stable across restarts.
    const std::string& serverAddress() const { return serverAddress_; }
    // The environment for a client process of this server only (PULSE_SERVER,
    // a client.conf without autospawn, a private HOME). Pass it to runCommand.
    std::vector<std::string> clientEnvironment() const;

    // Starts the server again after stop() or kill(), at the same address.
    void start();
    // Stops every process of the server, gently.
    void stop();
    // Kills every process of the server at once, as in a crash.
    void kill();
    void restart();
    bool isRunning() const;
    // Freezes the server (SIGSTOP) until resume(): it accepts connections but never answers.
    void suspend();
    void resume();

    // pactl with these arguments; throws std::runtime_error on failure. Returns standard output.
    std::string pactl(const std::vector<std::string>& args) const;

    // Loads a null sink; returns its module index (for unloadModule).
    std::uint32_t loadSink(const VirtualSink& sink);
    void unloadModule(std::uint32_t module);
    // The sink's index, absent when there is no such sink.
    std::optional<std::uint32_t> sinkIndex(const std::string& sinkName) const;
    std::vector<std::string> sinkNames() const;
    std::string defaultSinkName() const;
    void setDefaultSink(const std::string& sinkName);

    // Loads a source; returns its module index (for unloadModule).
    std::uint32_t loadSource(const VirtualSource& source);
    // The source's index, absent when there is no such source.
    std::optional<std::uint32_t> sourceIndex(const std::string& sourceName) const;
    std::string defaultSourceName() const;
    void setDefaultSource(const std::string& sourceName);
    // Starts a real recording stream (parec into nothing) from a source, the default when absent,
    // and waits until the server lists it.
    std::unique_ptr<TestStream> record(const std::optional<std::string>& source = {},
                                       const std::string& applicationName = "Quillmere Test Recorder");
    // The source that recording stream records from, by application.name; empty when there is none.
    std::string recordingSource(const std::string& applicationName) const;
    // The sink names that the server's current playback streams play to, by the stream's application.name.
    std::map<std::string, std::string> streamSinks() const;
    // The server's index of the playback stream with this application.name; absent when there is none.
    std::optional<std::uint32_t> streamIndex(const std::string& applicationName) const;
    // Moves that stream as a user would (pactl move-sink-input).
    void moveStream(const std::string& applicationName, const std::string& sinkName);

    // Starts a real playback stream and waits until the server lists it.
    std::unique_ptr<TestStream> play(const TestStreamOptions& options = {});
    // The same from a PipeWire-native client (pw-cat, a minute of silence): its stream
    // names no process, only its client does. PipeWire only.
    std::unique_ptr<TestStream> playNative(const TestStreamOptions& options = {});

private:
    std::vector<std::string> serverEnvironment() const;
    // A command of PulseAudio's command line, through its socket; throws std::runtime_error when it fails.
    void serverCommand(const std::string& command) const;
    void startPulseAudio();
    void startPipeWire();
    void waitUntil(const std::string& what, const std::function<bool()>& ready);
    std::filesystem::path silenceFile();

    SoundServerKind kind_;
    std::filesystem::path directory_;
    std::string serverAddress_;
    std::vector<std::string> setupEnvironment_;
    std::vector<std::unique_ptr<ChildProcess>> processes_; // in start order
};

} // namespace quillmere::testsupport
