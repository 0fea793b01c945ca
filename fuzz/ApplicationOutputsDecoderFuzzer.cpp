// Feeds arbitrary bytes to the application-outputs decoder. Besides crashes it
// checks that every list that decodes writes out and reads back as the same list.
#include "core/ApplicationOutput.h"
#include "core/DevicesJSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    std::vector<quillmere::ApplicationOutput> outputs;
    try {
        outputs = quillmere::decodeApplicationOutputs(document);
    } catch (const quillmere::DecodingError&) {
        return 0;
    }
    const std::string written = quillmere::encodeJSON(outputs);
    if (quillmere::decodeApplicationOutputs(written) != outputs)
        std::abort();
    if (quillmere::encodeJSON(quillmere::decodeApplicationOutputs(written)) != written)
        std::abort();
    return 0;
}
