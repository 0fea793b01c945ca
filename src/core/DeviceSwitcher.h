#pragma once

#include "core/AudioHardware.h"
#include "core/DevicePriority.h"
#include "core/Devices.h"
#include "core/MainQueue.h"
#include "core/Observable.h"
#include "core/OutputChangeNotice.h"
#include "core/PreferencesStore.h"
#include "core/SettleRefreshes.h"
#include "core/SettlingNotice.h"

#include <cstddef>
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

struct DirectionTexts;

class DeviceSwitcher final : public Observable, public std::enable_shared_from_this<DeviceSwitcher> {
public:
    enum class Direction { output, input };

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

    // What the owner of one direction adds to the engine: for outputs the
    // profiles, the wait for a sleeping display and system sounds, for inputs
    // the output's microphone. Nothing by default. Asked afresh at every
    // decision; when an answer changes without the engine's doing, the owner
    // calls choiceMayHaveChanged().
    class Policy {
    public:
        virtual ~Policy() = default;
        // The profile whose list is in force, an index into preferences().profiles; absent: the main list.
        virtual std::optional<std::size_t> activeProfileIndex() const { return std::nullopt; }
        // A device chosen before the list whenever it is connected.
        virtual std::optional<AudioDevice> leadingDevice() const { return std::nullopt; }
        // Switch to the list's choice even when it is the default already (it moves more than the default).
        virtual bool switchesAgain() const { return false; }
        // The devices were read, before enforcing; previous was the current device before.
        virtual void devicesRead(const std::optional<AudioDevice>& previous) { (void)previous; }
        // A vanished current device is waited for: meanwhile the list's choice waits too.
        virtual bool isWaiting() const { return false; }
        // Asked before enforcing during a wait: whether it still holds. One that doesn't is ended.
        virtual bool keepsWaiting() { return false; }
        // Whether a vanished default would be waited for, so that the hardware leaves it be.
        virtual bool waitsForVanished() const { return false; }
        // The user chose for themselves: Use now, or automatic switching turned off.
        virtual void userChose() { }
        // After each decision: a refresh, an enforcement, Use now, a pause.
        virtual void decided() { }
    };

    // Over the hardware's inputs; an empty list, never failing, without AudioInputControlling.
    static std::unique_ptr<Hardware> inputsOf(std::shared_ptr<AudioHardwareControlling> hardware);

    // Loads the list once; touches no hardware. A list that can't be read
    // starts empty and paused, and errorMessage says so; without a store the
    // list lives in memory, switching automatically. policy, when given,
    // outlives the engine.
    static std::shared_ptr<DeviceSwitcher> create(Direction direction, std::unique_ptr<Hardware> hardware,
                                                  std::unique_ptr<PreferencesStoring> store,
                                                  std::shared_ptr<MainQueue> mainQueue, Policy* policy = nullptr);
    ~DeviceSwitcher() override;

    // Published state; observers hear of every assignment.
    const SwitchPreferences& preferences() const { return preferences_; }
    // The main list's rows (the outputs' Default list).
    const std::vector<DevicePreference>& devicePreferences() const { return preferences_.devices; }
    const std::vector<AudioDevice>& devices() const { return devices_; }
    std::optional<std::uint32_t> currentID() const { return currentID_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // Grows with every failure told through errorMessage, the same text again too:
    // whether an operation failed is told by this, never by comparing texts.
    std::uint64_t failureCount() const { return failureCount_; }
    bool automaticSwitching() const { return preferences_.automaticSwitching; }
    // When present, nothing changes the default (another copy of the program holds it), and this says why.
    const std::optional<std::string>& blockReason() const { return blockReason_; }
    bool isStarted() const { return isStarted_; }

    // Derived.
    // The active profile's list, else the main one.
    const std::vector<DevicePreference>& activeDevicePreferences() const;
    std::optional<AudioDevice> currentDevice() const;
    // The leading device when there is one, else the first enabled, shown, connected row of the active list.
    std::optional<AudioDevice> preferredDevice() const;
    std::size_t connectedCount() const { return devices_.size(); }

    // What the policy answers may be other now: the hardware is told the new candidates.
    void choiceMayHaveChanged() { keepReplacementCurrent(); }
    // Sets a block reason; one set pauses automatic switching and saves that.
    void setBlockReason(const std::optional<std::string>& reason);
    // The owner moved the default itself (the silent output): reads it again. Throws as the hardware does.
    void readDefaultAgain();
    // Changes the owner's own part of the document (profiles, rules, settings), then tells and saves.
    void edit(const std::function<void(SwitchPreferences&)>& change);

    // Lifecycle and following the hardware. The owner delivers the hardware's changes.
    void start();
    void stop();
    void refresh(bool enforcePriority);
    // Shows the devices at once, then three debounced enforcing refreshes
    // 0.35 s, 1.15 s and 1.5 s apart, restarted by every call. A vanished
    // current device is replaced sooner still, by the hardware, when it can.
    void devicesMayHaveChanged();
    // The default changed elsewhere: recorded, not switched back at once.
    void defaultMayHaveChanged() { refresh(false); }
    void applyPriority();
    // applyPriority as automatic switching's own move (told like the settling's).
    void applyPriorityAutomatically();
    void switchTo(const AudioDevice& device);
    void retry();

    // Editing the active list. Every operation edits, saves, and only then enforces.
    void move(const std::string& uid, int offset);
    // Returns whether the list changed.
    bool moveToRankOf(const std::string& uid, const std::string& targetUID);
    void moveToFirst(const std::string& uid);
    void setEnabled(const std::string& uid, bool enabled);
    void forget(const std::string& uid);
    // Pauses automatic switching and switches to the device; false when it isn't connected or control is blocked.
    bool useNow(const std::string& uid);
    void setAutomaticSwitching(bool on);
    void resume() { setAutomaticSwitching(true); }

    // Renaming and hiding devices, by uid, in every list. Published names (the
    // devices', the lists' rows) are the shown ones: the user's, else the
    // device's own. Nothing reaches the sound server. False for a uid no list
    // holds. A name empty after trimming, or the device's own, gives the
    // device's own name back.
    bool renameDevice(const std::string& uid, std::string_view name);
    bool isRenamed(const std::string& uid) const { return preferences_.customNames.contains(uid); }
    // The name the sound server gives the device; absent for a uid no list holds.
    std::optional<std::string> ownName(const std::string& uid) const;
    // A hidden device leaves the list, cycling and automatic switching, and keeps its rank.
    bool setHidden(const std::string& uid, bool hidden);
    bool isHidden(const std::string& uid) const { return preferences_.hiddenUIDs.contains(uid); }
    bool listsDevice(const std::string& uid) const;
    // The name the active list shows for the device: the user's own name for it first.
    std::string shownName(const AudioDevice& device) const;

    // What automatic switching did after devices changed, told as it happens.
    // A settling runs from a device change until the refreshes that follow the
    // last change are done and nothing is waited for. Its first move to what
    // the list chose is told at once; a later move of the same settling
    // replaces that notice, and a settling that ends where it began withdraws
    // it (lastChange absent). The server's own fallback counts when it is what
    // the list chose; a switch the user made tells nothing. Every notice and
    // withdrawal counts.
    const std::optional<OutputChangeNotice>& lastChange() const { return lastChange_; }
    std::uint64_t changeCount() const { return changeCount_; }
    bool isSettling() const;

    void save();

private:
    struct PrivateTag { };

public:
    DeviceSwitcher(PrivateTag, Direction direction, std::unique_ptr<Hardware> hardware,
                   std::unique_ptr<PreferencesStoring> store, std::shared_ptr<MainQueue> mainQueue, Policy* policy);

private:
    std::vector<DevicePreference>& mutableActiveDevicePreferences();
    void rememberDefaultLeft(const AudioDevice& device);
    void noteDeviceChange();
    // Tells, replaces or withdraws the settling's notice as the default now is; forgets a settling that is over.
    void followChange();
    void publishChange(std::optional<OutputChangeNotice> notice);
    // Every assignment of published state: the hardware's replacement of a
    // vanished default follows it first, then the observers hear of it.
    void notifyObservers();
    void keepReplacementCurrent();
    void setErrorMessage(std::optional<std::string> message);
    void edited();
    void dropCustomisationsOfUnlisted(const std::string& uid);
    // The preferences as stored: the rows with the devices' own names.
    SwitchPreferences storedPreferences() const;

    const DirectionTexts& texts_;
    std::unique_ptr<Hardware> hardware_;
    std::unique_ptr<PreferencesStoring> store_;
    std::shared_ptr<MainQueue> mainQueue_;
    Policy& policy_;

    SwitchPreferences preferences_;
    std::vector<AudioDevice> devices_;
    std::optional<std::uint32_t> currentID_;
    bool errorIsReadFailure_ = false; // errorMessage_ tells that the devices couldn't be read
    std::optional<std::string> errorMessage_;
    std::uint64_t failureCount_ = 0;
    std::optional<std::string> blockReason_;
    // Every identity seen this run, so that a row whose device is gone is still recognised.
    DevicePriority::KnownIdentities knownIdentities_;
    // The own name of each renamed device, the rows showing the user's.
    std::map<std::string, std::string> ownNames_;
    std::optional<VanishedOutputReplacing::Replacement> toldReplacement_;
    SettlingNotice settlingNotice_;
    bool switchesAutomatically_ = false; // inside a refresh of the settling, or the end of a wait
    std::optional<OutputChangeNotice> lastChange_;
    std::uint64_t changeCount_ = 0;
    // The device the default left while it was still listed, and what was listed
    // then, for a moment: the server may move the default off a device before it
    // tells that the device went.
    struct DefaultLeft {
        AudioDevice device;
        std::vector<AudioDevice> devices;
    };
    std::optional<DefaultLeft> defaultLeft_;
    std::optional<MainQueue::TaskID> defaultLeftExpiry_;
    SettleRefreshes settleRefreshes_{*mainQueue_};
    bool isStarted_ = false;
};

} // namespace quillmere
