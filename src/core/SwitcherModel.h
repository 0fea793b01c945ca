#pragma once

#include "core/AudioHardware.h"
#include "core/DevicePriority.h"
#include "core/DeviceSwitcher.h"
#include "core/Devices.h"
#include "core/MainQueue.h"
#include "core/Observable.h"
#include "core/OutputChangeNotice.h"
#include "core/PreferencesStore.h"
#include "core/RunningApplicationsReceiver.h"
#include "core/SettleRefreshes.h"
#include "core/SettlingNotice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The switching engine: owns the user's preferences and the last known
// hardware state, publishes both, and is the one place that decides when the
// default output changes. Main thread only.
namespace quillmere {

class SwitcherModel final : public Observable,
                            public RunningApplicationsReceiver,
                            public std::enable_shared_from_this<SwitcherModel> {
public:
    // Loads the preferences once; touches no hardware. Callbacks hold the model
    // weakly, so it only exists behind a shared_ptr.
    static std::shared_ptr<SwitcherModel> create(std::shared_ptr<AudioHardwareControlling> hardware,
                                                 std::unique_ptr<PreferencesStoring> store,
                                                 std::shared_ptr<MainQueue> mainQueue);
    ~SwitcherModel() override;

    // Published state; observers hear of every assignment.
    const SwitchPreferences& preferences() const { return preferences_; }
    const std::vector<AudioDevice>& devices() const { return devices_; }
    std::optional<std::uint32_t> currentOutputID() const { return currentOutputID_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // Grows with every failure told through errorMessage, the same text again too:
    // whether an operation failed is told by this, never by comparing texts.
    std::uint64_t failureCount() const { return failureCount_; }
    const std::optional<std::string>& monitoringError() const { return monitoringError_; }
    const std::set<std::string>& runningApplicationBundleIDs() const { return runningApplicationBundleIDs_; }
    const std::optional<std::string>& outputControlBlockReason() const { return outputControlBlockReason_; }
    bool isStarted() const { return isStarted_; }

    // Derived, computed afresh on every call.
    std::optional<AudioDevice> currentDevice() const;
    std::optional<ApplicationProfileRule> matchedApplicationRule() const;
    std::optional<std::string> activeProfileID() const;
    std::optional<AudioProfile> activeProfile() const;
    std::string activeProfileName() const;
    const std::vector<DevicePreference>& activeDevicePreferences() const;
    bool activeFollowSystemSounds() const;
    // The first enabled, shown device of the active list that is connected.
    std::optional<AudioDevice> preferredDevice() const;
    std::size_t connectedCount() const { return devices_.size(); }
    bool automaticSwitching() const { return preferences_.automaticSwitching; }

    // Lifecycle and following the hardware.
    void start();
    void stop();
    void startMonitoring();
    void refresh(bool enforcePriority);
    // Shows the devices at once (a refresh without enforcing), then, debounced,
    // three enforcing refreshes 0.35 s, 1.15 s and 1.5 s apart, restarted by
    // every call. A vanished current output is replaced sooner still, by the
    // hardware, when it can (VanishedOutputReplacing).
    void devicesMayHaveChanged();
    void retry();

    // Enforcing and switching.
    void applyPriority();
    void switchOutput(const AudioDevice& device);

    // When the current output is a display and goes away, automatic switching
    // waits this long for it (a monitor that went to sleep) before falling back,
    // with a hidden silent output as the default meanwhile. On by default.
    static constexpr auto displaySleepWait = std::chrono::seconds(10);
    bool waitsForSleepingDisplay() const { return waitsForSleepingDisplay_; }
    void setWaitsForSleepingDisplay(bool on);
    // The display being waited for; absent while nothing waits.
    const std::optional<std::string>& sleepingDisplayUID() const { return sleepingDisplayUID_; }
    void save();

    // What automatic switching did to the default output after devices
    // changed, told as it happens. A settling runs from a device change until
    // the refreshes that follow the last change are done and no display is
    // waited for. Its first move to what the list chose is told at once; a
    // later move of the same settling replaces that notice, and a settling
    // that ends where it began withdraws it (lastOutputChange absent). The
    // server's own fallback counts when it is what the list chose; a switch
    // the user made tells nothing. Every notice and withdrawal counts, whether
    // or not the user wants to hear of them.
    const std::optional<OutputChangeNotice>& lastOutputChange() const { return lastOutputChange_; }
    std::uint64_t outputChangeCount() const { return outputChangeCount_; }
    // Whether the user is told of them. On by default.
    bool notifiesOutputChanges() const { return notifiesOutputChanges_; }
    void setNotifiesOutputChanges(bool on);

    // The input side: its own list, automatic switching and notices, over the
    // hardware's inputs (an empty list without them). Its changes reach this
    // model's observers too; its notices are told through lastOutputChange,
    // one notice for a plug that switches both directions.
    DeviceSwitcher& inputs() { return *inputs_; }
    const DeviceSwitcher& inputs() const { return *inputs_; }
    // When on, the input of the physical device that is the current output
    // comes before the input list. Off by default; stored with the input list.
    bool usesOutputsMicrophone() const { return inputs_->usesOutputsMicrophone(); }
    void setUsesOutputsMicrophone(bool on);
    // The input that belongs to the current output's device, if connected.
    std::optional<AudioDevice> outputsMicrophone() const;

    // RunningApplicationsReceiver
    void setOutputControlBlockReason(const std::optional<std::string>& reason) override;
    void updateRunningApplications(const std::set<std::string>& bundleIDs) override;

    // Editing the active list and the switching settings.
    void move(const std::string& uid, int offset);
    // Returns whether the list changed.
    bool moveToRankOf(const std::string& uid, const std::string& targetUID);
    void moveToFirst(const std::string& uid);
    void setEnabled(const std::string& uid, bool enabled);
    void forget(const std::string& uid);
    void useNow(const std::string& uid);
    void setAutomaticSwitching(bool on);
    void setFollowSystemSounds(bool value);

    // Renaming and hiding devices, by uid, in every list. Published names (the
    // devices', the lists' rows) are the shown ones: the user's, else the
    // device's own. Nothing reaches the sound server. False for a uid no list holds.
    // A name empty after trimming, or the device's own, gives the device's own name back.
    bool renameDevice(const std::string& uid, std::string_view name);
    bool isRenamed(const std::string& uid) const { return preferences_.customNames.contains(uid); }
    // The name the sound server gives the device; absent for a uid no list holds.
    std::optional<std::string> ownName(const std::string& uid) const;
    // A hidden device leaves the list, cycling and automatic switching, and keeps its rank.
    bool setHidden(const std::string& uid, bool hidden);
    bool isHidden(const std::string& uid) const { return preferences_.hiddenUIDs.contains(uid); }
    bool listsDevice(const std::string& uid) const;

    // Profiles and application rules.
    // Absent id: the Default list.
    void selectProfile(const std::optional<std::string>& id);
    void useApplicationRules();
    // The new profile's id; absent when the name is empty after trimming.
    std::optional<std::string> createProfile(std::string_view name);
    void renameProfile(const std::string& id, std::string_view name);
    void deleteProfile(const std::string& id);
    void setApplicationRule(const std::string& applicationID, const std::string& appName, const std::string& profileID);
    void setRuleEnabled(const std::string& id, bool enabled);
    void removeRule(const std::string& id);
    void moveRule(const std::string& id, int offset);
    // Once per launch, before start(): folds a profile left active into the Default list.
    void migrateToIndependentAppOutputs();

    // Trims white space and line breaks at both ends, then keeps the first 64
    // user-perceived characters. Empty means refused.
    static std::string normalizedProfileName(std::string_view name);

private:
    struct PrivateTag { };

public:
    SwitcherModel(PrivateTag, std::shared_ptr<AudioHardwareControlling> hardware,
                  std::unique_ptr<PreferencesStoring> store, std::shared_ptr<MainQueue> mainQueue);

private:
    // The list that editing operations change: the active profile's, or the Default list.
    std::vector<DevicePreference>& mutableActiveDevicePreferences();
    std::optional<std::size_t> activeProfileIndex() const;
    void refreshIfActiveProfileChanged(const std::optional<std::string>& before);

    // Display sleep (SwitcherModelDisplaySleep.cpp).
    bool displayWaitApplies() const;
    void followDisplaySleep(const std::optional<AudioDevice>& previousCurrent);
    void endDisplayWait();
    // Whether the wait still holds: the display is away, and the list, as the user
    // has it now, would choose it were it back.
    bool listAwaitsSleepingDisplay() const;
    void updateSilentOutput();
    void removeSilentOutput();

    // Output changes (SwitcherModelOutputChanges.cpp).
    bool isSettling() const;
    void noteDeviceChange();
    void noteSwitch();
    // Tells, replaces or withdraws the settling's notice as the output now is; forgets a settling that is over.
    void followOutputChange();
    void publishOutputChange(std::optional<OutputChangeNotice> notice);
    std::string shownName(const AudioDevice& device) const;

    // Device names (SwitcherModelDevices.cpp).
    // The Default list and every profile's.
    static std::vector<std::vector<DevicePreference>*> allLists(SwitchPreferences& preferences);
    static std::vector<const std::vector<DevicePreference>*> allLists(const SwitchPreferences& preferences);
    static bool listsDevice(const SwitchPreferences& preferences, const std::string& uid);
    void takeStoredNames();
    void dropCustomisationsOfUnlisted(const std::string& uid);
    // The preferences as stored: the rows with the devices' own names.
    SwitchPreferences storedPreferences() const;

    // Every assignment of published state: the hardware's replacement of a
    // vanished output follows it first, then the observers hear of it.
    void notifyObservers();
    // The hardware's replacement of a vanished output, as the list and the settings have it now.
    void keepReplacementCurrent();

    void setPreferences(SwitchPreferences preferences);
    void setDevices(std::vector<AudioDevice> devices);
    void setCurrentOutputID(std::optional<std::uint32_t> id);
    void setErrorMessage(std::optional<std::string> message);
    void setMonitoringError(std::optional<std::string> message);

    std::shared_ptr<AudioHardwareControlling> hardware_;
    VanishedOutputReplacing* replacing_ = nullptr; // hardware_ when it can, else none
    std::optional<VanishedOutputReplacing::Replacement> toldReplacement_;
    std::unique_ptr<PreferencesStoring> store_;
    std::shared_ptr<MainQueue> mainQueue_;

    SwitchPreferences preferences_;
    std::vector<AudioDevice> devices_;
    std::optional<std::uint32_t> currentOutputID_;
    bool errorIsReadFailure_ = false; // errorMessage_ tells that the devices couldn't be read
    std::optional<std::string> errorMessage_;
    std::uint64_t failureCount_ = 0;
    std::optional<std::string> monitoringError_;
    std::set<std::string> runningApplicationBundleIDs_;
    std::optional<std::string> outputControlBlockReason_;
    // Every identity seen this run, so that a row whose device is gone is still recognised.
    DevicePriority::KnownIdentities knownIdentities_;
    // The own name of each renamed device, the rows showing the user's.
    std::map<std::string, std::string> ownNames_;
    bool waitsForSleepingDisplay_ = true;
    std::optional<std::string> sleepingDisplayUID_;
    std::optional<AudioDevice> sleepingDisplay_; // as it was when it went
    std::optional<MainQueue::TaskID> displayWaitTask_;
    // What the hardware was last told of the silent output; absent until told,
    // so that the first word reaches it whatever an earlier run left behind.
    std::optional<bool> silentOutputWanted_;
    // Absent when none runs, or the user switched during it.
    SettlingNotice settlingNotice_;
    bool switchesAutomatically_ = false; // inside a refresh of the settling or the end of a display wait
    std::optional<OutputChangeNotice> lastOutputChange_;
    std::uint64_t outputChangeCount_ = 0;
    bool notifiesOutputChanges_ = true;

    SettleRefreshes settleRefreshes_{*mainQueue_};
    bool isStarted_ = false;

    std::shared_ptr<DeviceSwitcher> inputs_;
    Observation inputsObservation_;
    // The input notice last folded into lastOutputChange.
    std::uint64_t toldInputChangeCount_ = 0;
    bool inputNoticeStandsAlone_ = false; // the notice in force tells only an input's move
    // Input changes (SwitcherModelInputs.cpp).
    void connectInputs();
    // Folds the input side's notice into lastOutputChange.
    void followInputChange();
    std::optional<OutputChangeNotice> toldOutputChange_; // the output side's own notice in force
};

} // namespace quillmere
