// Hands arbitrary bytes to the settings store as its file, then loads the
// preferences and the application outputs from it as the program does at
// start. Besides crashes it checks that whatever bytes the store reads under
// the preferences key are written and read back unchanged.
#include "core/ApplicationOutputStore.h"
#include "core/DevicesJSON.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/SettingsDefaults.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One private folder for the whole run, on a memory file system where there is
// one; removed when the run ends.
struct Folder {
    std::string path;
    Folder()
    {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        path = (base / ("quillmere-fuzz-settings-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

const std::string& folder()
{
    static const Folder made;
    return made.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto damaged = folder() + "/damaged.conf";
    std::ofstream(damaged, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::optional<std::string> stored;
    {
        quillmere::SettingsDefaults defaults(damaged);
        try {
            quillmere::UserDefaultsPreferencesStore(defaults).load();
        } catch (const quillmere::DecodingError&) {
        } catch (const quillmere::UnreadableValueError&) {
            // cut short: reported as unreadable, as it should be
        }
        quillmere::ApplicationOutputStore(defaults, quillmere::applicationOutputsKey(false)).load();
        try {
            stored = defaults.data(quillmere::UserDefaultsPreferencesStore::key);
        } catch (const quillmere::UnreadableValueError&) {
        }
    }
    if (stored) {
        const auto copy = folder() + "/copy.conf";
        std::filesystem::remove(copy);
        quillmere::SettingsDefaults(copy).setData(quillmere::UserDefaultsPreferencesStore::key, *stored);
        if (quillmere::SettingsDefaults(copy).data(quillmere::UserDefaultsPreferencesStore::key) != stored)
            std::abort();
    }
    return 0;
}
