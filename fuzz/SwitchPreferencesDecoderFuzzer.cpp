// Feeds arbitrary bytes to the preferences decoder. Besides crashes it checks
// that every document that decodes writes out and reads back as the same value.
#include "core/DevicesJSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    quillmere::SwitchPreferences preferences;
    try {
        preferences = quillmere::decodeSwitchPreferences(document);
    } catch (const quillmere::DecodingError&) {
        return 0;
    }
    // Decoded text is always valid UTF-8, so writing it can't fail.
    const std::string written = quillmere::encodeJSON(preferences);
    if (quillmere::decodeSwitchPreferences(written) != preferences)
        std::abort();
    if (quillmere::encodeJSON(quillmere::decodeSwitchPreferences(written)) != written)
        std::abort();
    return 0;
}
