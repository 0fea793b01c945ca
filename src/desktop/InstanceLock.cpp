/*
 * Takes a non-blocking exclusive flock on a file in the runtime folder and keeps the descriptor
 * open, because closing it would release the lock.
 */
#include "desktop/InstanceLock.h"

#include "desktop/InstanceNames.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmere {

InstanceLock::~InstanceLock()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::optional<std::string> InstanceLock::path()
{
    return instanceNames::lockPath();
}

bool InstanceLock::acquire()
{
    // A second open of the file would conflict with the lock already held here, so repeated calls
    // must end early.
    if (descriptor_ >= 0)
        return true;
    const auto file = path();
    if (!file)
        return true;
    // Never through a link; programs this one starts don't inherit it.
    const int descriptor = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descriptor < 0)
        return true;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Read before close(), which may change errno.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(descriptor);
        return !heldElsewhere;
    }
    descriptor_ = descriptor;
    return true;
}

} // namespace quillmere
