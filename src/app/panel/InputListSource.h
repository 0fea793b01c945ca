/*
 * Declares the adapter through which a priority list shows and edits the input devices. It holds
 * two references and no data of its own: one to the model, for observing changes, and one to the
 * model's input switcher, for reads and commands.
 */
#pragma once

#include "panel/PriorityListSource.h"

namespace quillmere {

// Forward declarations are enough because the members are references; code that calls into either
// class needs its full header.
class DeviceSwitcher;
class SwitcherModel;

// The switcher model's input list.
class InputListSource final : public PriorityListSource {
public:
    explicit InputListSource(SwitcherModel& model);

    Observable& observable() const override;
    const PriorityListWords& words() const override;
    const std::vector<DevicePreference>& entries() const override;
    const std::vector<AudioDevice>& devices() const override;
    std::optional<AudioDevice> currentDevice() const override;
    std::optional<AudioDevice> preferredDevice() const override;
    bool automaticSwitching() const override;
    std::optional<std::string> errorMessage() const override;
    bool isControlBlocked() const override;
    bool isHidden(const std::string& uid) const override;
    bool isRenamed(const std::string& uid) const override;
    std::optional<std::string> ownName(const std::string& uid) const override;

    void setAutomaticSwitching(bool on) override;
    void retry() override;
    void useNow(const std::string& uid) override;
    void move(const std::string& uid, int offset) override;
    void moveToFirst(const std::string& uid) override;
    bool moveToRankOf(const std::string& uid, const std::string& targetUID) override;
    void setEnabled(const std::string& uid, bool enabled) override;
    void forget(const std::string& uid) override;
    bool rename(const std::string& uid, std::string_view name) override;
    bool setHidden(const std::string& uid, bool hidden) override;

private:
    // Used only as the observable; the list's data is read through inputs_.
    SwitcherModel& model_;
    // Obtained from the model and not owned. Being a reference, it can't be pointed at another
    // switcher later.
    DeviceSwitcher& inputs_;
};

} // namespace quillmere
