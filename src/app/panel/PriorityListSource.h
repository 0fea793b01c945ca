#pragma once

#include "core/Devices.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

class Observable;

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

// One ranked list of devices as a list page sees it: what it shows and the
// edits it asks for. The output list and the input list each have one.
class PriorityListSource {
public:
    virtual ~PriorityListSource() = default;

    // Notifies on every change of what the methods below answer.
    virtual Observable& observable() const = 0;
    virtual const PriorityListWords& words() const = 0;

    virtual const std::vector<DevicePreference>& entries() const = 0;
    virtual const std::vector<AudioDevice>& devices() const = 0;
    virtual std::optional<AudioDevice> currentDevice() const = 0;
    virtual std::optional<AudioDevice> preferredDevice() const = 0;
    virtual bool automaticSwitching() const = 0;
    // What the error notice shows; none while all is well.
    virtual std::optional<std::string> errorMessage() const = 0;
    // True while another copy of the program holds the devices.
    virtual bool isControlBlocked() const = 0;
    virtual bool isHidden(const std::string& uid) const = 0;
    virtual bool isRenamed(const std::string& uid) const = 0;
    virtual std::optional<std::string> ownName(const std::string& uid) const = 0;

    virtual void setAutomaticSwitching(bool on) = 0;
    virtual void retry() = 0;
    virtual void useNow(const std::string& uid) = 0;
    virtual void move(const std::string& uid, int offset) = 0;
    virtual void moveToFirst(const std::string& uid) = 0;
    virtual bool moveToRankOf(const std::string& uid, const std::string& targetUID) = 0;
    virtual void setEnabled(const std::string& uid, bool enabled) = 0;
    virtual void forget(const std::string& uid) = 0;
    virtual bool rename(const std::string& uid, std::string_view name) = 0;
    virtual bool setHidden(const std::string& uid, bool hidden) = 0;
};

} // namespace quillmere
