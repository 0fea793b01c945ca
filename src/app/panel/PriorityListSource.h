#pragma once

#include "core/Devices.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

class DeviceSwitcher;
class Observable;
class SwitcherModel;

// The words a list page uses for the devices it ranks.
struct PriorityListWords {
    // "output" or "input", in running text.
    QString kind;
    QString emptyTitle;
    QString emptyMessage;
    // The waiting notice's message.
    QString waitingMessage;
    // The hint under the list with a routing controller.
    QString hint;
    // The summary card without a current device.
    QString noneConnected;
    // The symbol shown without a current device.
    QString noneSymbol;
    // The symbol of every current device; empty: its transport's.
    QString deviceSymbol;
};

// One ranked list of devices as a list page sees it: the direction's engine,
// the words the page uses for it, and what its error notice shows and retries.
// The output list and the input list each have one.
class PriorityListSource {
public:
    // The model's active output list (the active profile's, else the Default list).
    static std::unique_ptr<PriorityListSource> outputsOf(SwitcherModel& model);
    static std::unique_ptr<PriorityListSource> inputsOf(SwitcherModel& model);

    // Notifies on every change of the list: the model tells both directions' changes.
    Observable& observable() const;
    DeviceSwitcher& list() const { return list_; }
    const PriorityListWords& words() const { return words_; }
    // What the error notice shows; none while all is well.
    std::optional<std::string> errorMessage() const;
    // Reads the devices again, and for outputs restarts the monitoring too.
    void retry() const;
    // True while another copy of the program holds the devices.
    bool isControlBlocked() const;

private:
    PriorityListSource(SwitcherModel& model, DeviceSwitcher& list, const PriorityListWords& words);

    SwitcherModel& model_;
    DeviceSwitcher& list_;
    const PriorityListWords& words_;
};

} // namespace quillmere
