#pragma once

#include "core/AudioHardware.h"
#include "core/DevicePriority.h"
#include "core/Devices.h"
#include "core/MainQueue.h"
#include "core/Observable.h"
#include "core/OutputChangeNotice.h"
#include "core/PreferencesStore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The switching engine for one direction: a ranked list of devices, the
// devices connected now and the server's default among them. It reconciles the
// list with what is connected, keeps the default on the list's choice, lets the
// user edit the list, rename and hide devices, and tells what automatic
// switching did. Main thread only; lives behind a shared_ptr (callbacks hold it
// weakly).
namespace quillmere {

class DeviceSwitcher final : public Observable, public std::enable_shared_from_this<DeviceSwitcher> {
public:
    // What one direction of the hardware does.
    class Hardware {
    public:
        virtual ~Hardware() = default;
        // Every operation may throw AudioHardwareError.
        virtual std::vector<AudioDevice> devices() = 0;
        virtual std::optional<std::uint32_t> defaultID() = 0;
        virtual void setDefault(const AudioDevice& device) = 0;
        // Whether setReplacement reaches hardware that replaces a vanished default.
        virtual bool replacesVanished() const = 0;
        virtual void setReplacement(VanishedOutputReplacing::Replacement replacement) = 0;
    };

    // Over the hardware's inputs; an empty list, never failing, without AudioInputControlling.
    static std::unique_ptr<Hardware> inputsOf(std::shared_ptr<AudioHardwareControlling> hardware);

    // Loads the list once; touches no hardware. A store that can't read it
    // leaves the list empty with automatic switching on, and says so.
    static std::shared_ptr<DeviceSwitcher> create(std::unique_ptr<Hardware> hardware,
                                                  std::unique_ptr<PreferencesStoring> store,
                                                  std::shared_ptr<MainQueue> mainQueue);
    ~DeviceSwitcher() override;

    // Published state; observers hear of every assignment.
    const std::vector<DevicePreference>& devicePreferences() const { return preferences_.devices; }
    const std::vector<AudioDevice>& devices() const { return devices_; }
    std::optional<std::uint32_t> currentID() const { return currentID_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // Grows with every failure told through errorMessage.
    std::uint64_t failureCount() const { return failureCount_; }
    bool automaticSwitching() const { return preferences_.automaticSwitching; }
    bool isStarted() const { return isStarted_; }

    // Derived.
    std::optional<AudioDevice> currentDevice() const;
    // The leading device when there is one, else the first enabled, shown, connected row.
    std::optional<AudioDevice> preferredDevice() const;
    std::size_t connectedCount() const { return devices_.size(); }

    // A device chosen before the list whenever it is connected (the output's
    // microphone); none by default. Asked afresh at every decision.
    void setLeadingDevice(std::function<std::optional<AudioDevice>(const std::vector<AudioDevice>&)> leading);
    // Stored with the list (the input list's "use the output's microphone").
    bool usesOutputsMicrophone() const { return preferences_.usesOutputsMicrophone; }
    void setUsesOutputsMicrophone(bool on);

    // Lifecycle and following the hardware. The owner delivers the hardware's changes.
    void start();
    void stop();
    void refresh(bool enforcePriority);
    // Shows the devices at once, then three debounced enforcing refreshes
    // 0.35 s, 1.15 s and 1.5 s apart, restarted by every call.
    void devicesMayHaveChanged();
    // The default changed elsewhere: recorded, not switched back at once.
    void defaultMayHaveChanged() { refresh(false); }
    void applyPriority();
    void switchTo(const AudioDevice& device);
    void retry();

    // Editing the list. Every operation edits, saves, and only then enforces.
    void move(const std::string& uid, int offset);
    bool moveToRankOf(const std::string& uid, const std::string& targetUID);
    void moveToFirst(const std::string& uid);
    void setEnabled(const std::string& uid, bool enabled);
    void forget(const std::string& uid);
    // Pauses automatic switching and switches to the device; false when it isn't connected.
    bool useNow(const std::string& uid);
    void setAutomaticSwitching(bool on);
    void resume() { setAutomaticSwitching(true); }

    // Renaming and hiding, as for outputs.
    bool renameDevice(const std::string& uid, std::string_view name);
    bool isRenamed(const std::string& uid) const { return preferences_.customNames.contains(uid); }
    std::optional<std::string> ownName(const std::string& uid) const;
    bool setHidden(const std::string& uid, bool hidden);
    bool isHidden(const std::string& uid) const { return preferences_.hiddenUIDs.contains(uid); }
    bool listsDevice(const std::string& uid) const;
    std::string shownName(const AudioDevice& device) const;

    // What automatic switching did after devices changed, as for outputs: told
    // at once, replaced by a later move of the same settling, withdrawn when the
    // settling ends where it began.
    const std::optional<OutputChangeNotice>& lastChange() const { return lastChange_; }
    std::uint64_t changeCount() const { return changeCount_; }
    // Whether a settling is under way (a device change and its refreshes).
    bool isSettling() const;

    void save();

private:
    struct PrivateTag { };

public:
    DeviceSwitcher(PrivateTag, std::unique_ptr<Hardware> hardware, std::unique_ptr<PreferencesStoring> store,
                   std::shared_ptr<MainQueue> mainQueue);

private:
    class RefreshSequence;
    struct Settling {
        std::optional<AudioDevice> current;
        std::vector<AudioDevice> devices;
        bool told = false;
    };

    void runRefreshStep(const std::shared_ptr<RefreshSequence>& sequence);
    void cancelRefreshTask();
    void noteDeviceChange();
    void followChange();
    void publishChange(std::optional<OutputChangeNotice> notice);
    void keepReplacementCurrent();
    void notifyObservers();
    void setErrorMessage(std::optional<std::string> message);
    void showName(const std::string& uid, const std::string& name);
    void edited();
    SwitchPreferences storedPreferences() const;

    std::unique_ptr<Hardware> hardware_;
    std::unique_ptr<PreferencesStoring> store_;
    std::shared_ptr<MainQueue> mainQueue_;
    std::function<std::optional<AudioDevice>(const std::vector<AudioDevice>&)> leading_;

    SwitchPreferences preferences_;
    std::vector<AudioDevice> devices_;
    std::optional<std::uint32_t> currentID_;
    bool errorIsReadFailure_ = false;
    std::optional<std::string> errorMessage_;
    std::uint64_t failureCount_ = 0;
    DevicePriority::KnownIdentities knownIdentities_;
    std::map<std::string, std::string> ownNames_;
    std::optional<VanishedOutputReplacing::Replacement> toldReplacement_;
    std::optional<Settling> settling_;
    bool switchesAutomatically_ = false;
    std::optional<OutputChangeNotice> lastChange_;
    std::uint64_t changeCount_ = 0;
    std::shared_ptr<RefreshSequence> refreshTask_;
    bool isStarted_ = false;
};

} // namespace quillmere
