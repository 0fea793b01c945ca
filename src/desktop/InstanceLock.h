#pragma once

#include <optional>
#include <string>

// A lock file in the runtime folder, held by the running instance for as long
// as it runs: the one-instance rule where the session bus can't tell (no bus,
// or an instance that was started without one). The kernel lets go of it when
// the process ends, however it ends.
namespace quillmere {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // $XDG_RUNTIME_DIR/<instance's bus name>.lock; absent without a runtime folder.
    static std::optional<std::string> path();

    // False only while another process holds the lock; without a runtime folder
    // or a lock that can be made there, there is nothing to go by and it is true.
    bool acquire();

private:
    int descriptor_ = -1;
};

} // namespace quillmere
