#pragma once

// The real switcher model and routing controller over the core fakes, run by
// a manual clock, and a throwaway tree of desktop entries and icons.
#include "FakeAudioHardware.h"
#include "FakeRoutingEngine.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace quillmere::tests {

inline const AudioDevice speakersDevice{1, "speakers.uid", "Speakers", DeviceTransport::builtIn, std::nullopt};
inline const AudioDevice deskDevice{7, "desk.uid", "Desk DAC", DeviceTransport::usb, std::nullopt};
inline const AudioDevice nullDevice{9, "null.uid", "A Null Output", DeviceTransport::virtual_, std::nullopt};

struct Engine : testing::FakeRoutingEngine<testing::FakeAudioHardware> {
    explicit Engine(std::vector<AudioDevice> devices = {speakersDevice, deskDevice}, SwitchPreferences preferences = {})
    {
        hardware->devices = devices;
        hardware->defaultID = devices.empty() ? std::nullopt : std::optional(devices.front().id);
        start(devices, std::move(preferences), "test.outputs");
    }
};

// Lets queued widget updates run.
inline void processEvents()
{
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
}

// Desktop entries and icons in a temporary folder.
class EntryTree {
public:
    std::string path(const std::string& relative = {}) const
    {
        return directory_.path().toStdString() + (relative.empty() ? "" : "/" + relative);
    }

    void write(const std::string& relative, const std::string& contents) const
    {
        const auto full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
    }

    // An application entry; returns its path.
    std::string entry(const std::string& relative, const std::string& name, const std::string& icon = {}) const
    {
        write(relative,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n"
                  + (icon.empty() ? "" : "Icon=" + icon + "\n"));
        return path(relative);
    }

    // A square PNG icon; returns its path.
    std::string icon(const std::string& relative, QRgb colour) const
    {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(colour);
        image.save(QString::fromStdString(path(relative)));
        return path(relative);
    }

private:
    QTemporaryDir directory_;
};

} // namespace quillmere::tests
