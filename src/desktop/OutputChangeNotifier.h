#pragma once

#include "core/Observable.h"
#include "desktop/DesktopNotifications.h"

#include <cstdint>

// Tells the user of each output change the switcher model reports, while
// they want to hear of them, as a desktop notification: the new output's
// name as its title, the reason as its text. A notice the model withdraws
// is closed. Main thread.
namespace quillmere {

class SwitcherModel;

class OutputChangeNotifier final {
public:
    // The model must outlive this object.
    OutputChangeNotifier(SwitcherModel& model, QDBusConnection bus);

    // The sender as the desktop knows this program: its name, icon and desktop entry.
    static DesktopNotifications::Sender sender();

private:
    void follow();

    SwitcherModel& model_;
    DesktopNotifications notifications_;
    std::uint64_t toldCount_;
    Observation observation_;
};

} // namespace quillmere
