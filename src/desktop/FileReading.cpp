/*
 * Fills a buffer of the full limit with repeated reads, since one may return less than asked, then
 * cuts it to the bytes received.
 */
#include "desktop/FileReading.h"

#include <cerrno>
#include <unistd.h>

namespace quillmere {

std::string readAtMost(int descriptor, std::size_t limit)
{
    std::string contents(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const auto count = ::read(descriptor, contents.data() + filled, limit - filled);
        if (count < 0 && errno == EINTR)
            continue;
        // An error ends the loop like end of file, keeping what was read so far.
        if (count <= 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    contents.resize(filled);
    return contents;
}

} // namespace quillmere
