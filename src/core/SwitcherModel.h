#pragma once

#include "core/AudioHardware.h"
#include "core/DeviceSwitcher.h"
#include "core/Devices.h"
#include "core/MainQueue.h"
#include "core/Observable.h"
#include "core/OutputChangeNotice.h"
#include "core/PreferencesStore.h"
#include "core/RunningApplicationsReceiver.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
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
                            private DeviceSwitcher::Policy,
                            public std::enable_shared_from_this<SwitcherModel> {
public:
    // Loads the preferences once; touches no hardware. Callbacks hold the model
    // weakly, so it only exists behind a shared_ptr.
    static std::shared_ptr<SwitcherModel> create(std::shared_ptr<AudioHardwareControlling> hardware,
                                                 std::unique_ptr<PreferencesStoring> store,
                                                 std::shared_ptr<MainQueue> mainQueue);
    ~SwitcherModel() override;

    // The output side's engine; its changes reach this model's observers too.
    DeviceSwitcher& outputs() { return *outputs_; }
    const DeviceSwitcher& outputs() const { return *outputs_; }

    // Published state; observers hear of every assignment.
    const SwitchPreferences& preferences() const { return outputs_->preferences(); }
    const std::vector<AudioDevice>& devices() const { return outputs_->devices(); }
    std::optional<std::uint32_t> currentOutputID() const { return outputs_->currentID(); }
    const std::optional<std::string>& errorMessage() const { return outputs_->errorMessage(); }
    // Grows with every failure told through errorMessage, the same text again too:
    // whether an operation failed is told by this, never by comparing texts.
    std::uint64_t failureCount() const { return outputs_->failureCount(); }
    const std::optional<std::string>& monitoringError() const { return monitoringError_; }
    const std::set<std::string>& runningApplicationBundleIDs() const { return runningApplicationBundleIDs_; }
    const std::optional<std::string>& outputControlBlockReason() const { return outputs_->blockReason(); }
    bool isStarted() const { return outputs_->isStarted(); }

    // Derived, computed afresh on every call.
    std::optional<AudioDevice> currentDevice() const { return outputs_->currentDevice(); }
    std::optional<ApplicationProfileRule> matchedApplicationRule() const;
    std::optional<std::string> activeProfileID() const;
    std::optional<AudioProfile> activeProfile() const;
    std::string activeProfileName() const;
    const std::vector<DevicePreference>& activeDevicePreferences() const { return outputs_->activeDevicePreferences(); }
    bool activeFollowSystemSounds() const;
    // The first enabled, shown device of the active list that is connected.
    std::optional<AudioDevice> preferredDevice() const { return outputs_->preferredDevice(); }
    std::size_t connectedCount() const { return outputs_->connectedCount(); }
    bool automaticSwitching() const { return outputs_->automaticSwitching(); }

    // Lifecycle and following the hardware.
    void start();
    void stop();
    void startMonitoring();
    void refresh(bool enforcePriority) { outputs_->refresh(enforcePriority); }
    // Shows the devices at once (a refresh without enforcing), then, debounced,
    // three enforcing refreshes 0.35 s, 1.15 s and 1.5 s apart, restarted by
    // every call. A vanished current output is replaced sooner still, by the
    // hardware, when it can (VanishedOutputReplacing).
    void devicesMayHaveChanged() { outputs_->devicesMayHaveChanged(); }
    void retry();

    // Enforcing and switching.
    void applyPriority() { outputs_->applyPriority(); }
    void switchOutput(const AudioDevice& device) { outputs_->switchTo(device); }

    // When the current output is a display and goes away, automatic switching
    // waits this long for it (a monitor that went to sleep) before falling back,
    // with a hidden silent output as the default meanwhile. On by default.
    static constexpr auto displaySleepWait = std::chrono::seconds(10);
    bool waitsForSleepingDisplay() const { return waitsForSleepingDisplay_; }
    void setWaitsForSleepingDisplay(bool on);
    // The display being waited for; absent while nothing waits.
    const std::optional<std::string>& sleepingDisplayUID() const { return sleepingDisplayUID_; }
    void save() { outputs_->save(); }

    // What automatic switching did to the default output after devices
    // changed (DeviceSwitcher::lastChange), with the input's move of the same
    // burst in the same notice: a headset's both halves are told once. Every
    // notice and withdrawal counts, whether or not the user wants to hear of them.
    const std::optional<OutputChangeNotice>& lastOutputChange() const { return lastOutputChange_; }
    std::uint64_t outputChangeCount() const { return outputChangeCount_; }
    // Whether the user is told of them. On by default.
    bool notifiesOutputChanges() const { return notifiesOutputChanges_; }
    void setNotifiesOutputChanges(bool on);

    // The input side: its own list, automatic switching and notices, over the
    // hardware's inputs (an empty list without them). Its changes reach this
    // model's observers too; its notices are told through lastOutputChange.
    DeviceSwitcher& inputs() { return *inputs_; }
    const DeviceSwitcher& inputs() const { return *inputs_; }
    // When on, the input of the physical device that is the current output
    // comes before the input list. Off by default; stored with the input list.
    bool usesOutputsMicrophone() const { return inputs_->preferences().usesOutputsMicrophone; }
    void setUsesOutputsMicrophone(bool on);
    // The input that belongs to the current output's device, if connected.
    std::optional<AudioDevice> outputsMicrophone() const;

    // RunningApplicationsReceiver. A block holds both directions: the other
    // copy of the program switches inputs too.
    void setOutputControlBlockReason(const std::optional<std::string>& reason) override;
    void updateRunningApplications(const std::set<std::string>& bundleIDs) override;

    // Editing the active list and the switching settings.
    void move(const std::string& uid, int offset) { outputs_->move(uid, offset); }
    // Returns whether the list changed.
    bool moveToRankOf(const std::string& uid, const std::string& targetUID)
    {
        return outputs_->moveToRankOf(uid, targetUID);
    }
    void moveToFirst(const std::string& uid) { outputs_->moveToFirst(uid); }
    void setEnabled(const std::string& uid, bool enabled) { outputs_->setEnabled(uid, enabled); }
    void forget(const std::string& uid) { outputs_->forget(uid); }
    void useNow(const std::string& uid) { (void)outputs_->useNow(uid); }
    void setAutomaticSwitching(bool on) { outputs_->setAutomaticSwitching(on); }
    void setFollowSystemSounds(bool value);

    // Renaming and hiding outputs, by uid, in every list (DeviceSwitcher).
    bool renameDevice(const std::string& uid, std::string_view name) { return outputs_->renameDevice(uid, name); }
    bool isRenamed(const std::string& uid) const { return outputs_->isRenamed(uid); }
    std::optional<std::string> ownName(const std::string& uid) const { return outputs_->ownName(uid); }
    bool setHidden(const std::string& uid, bool hidden) { return outputs_->setHidden(uid, hidden); }
    bool isHidden(const std::string& uid) const { return outputs_->isHidden(uid); }
    bool listsDevice(const std::string& uid) const { return outputs_->listsDevice(uid); }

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
    // DeviceSwitcher::Policy: the output side's profiles, system sounds and display wait.
    std::optional<std::size_t> activeProfileIndex() const override;
    bool switchesAgain() const override { return activeFollowSystemSounds(); }
    void devicesRead(const std::optional<AudioDevice>& previous) override { followDisplaySleep(previous); }
    bool isWaiting() const override { return sleepingDisplayUID_.has_value(); }
    bool keepsWaiting() override;
    bool waitsForVanished() const override { return displayWaitApplies(); }
    void userChose() override { endDisplayWait(); }
    void decided() override;

    void connectEngines();
    void refreshIfActiveProfileChanged(const std::optional<std::string>& before);
    // Tells the engines what the model's own state changes for them, then the observers.
    void notifyObservers();
    void setMonitoringError(std::optional<std::string> message);

    // Display sleep (SwitcherModelDisplaySleep.cpp).
    bool displayWaitApplies() const;
    void followDisplaySleep(const std::optional<AudioDevice>& previousCurrent);
    void endDisplayWait();
    // Whether the wait still holds: the display is away, and the list, as the user
    // has it now, would choose it were it back.
    bool listAwaitsSleepingDisplay() const;
    void updateSilentOutput();
    void removeSilentOutput();

    // Notices of both directions (SwitcherModelOutputChanges.cpp): each side's
    // notice folded into lastOutputChange with the other's of the same burst.
    void followOutputChange();
    void followInputChange();
    // The output's microphone (SwitcherModelInputs.cpp).
    void followOutputMove();
    void followOutputWithMicrophone();

    std::shared_ptr<AudioHardwareControlling> hardware_;
    std::shared_ptr<MainQueue> mainQueue_;
    std::optional<std::string> monitoringError_;
    std::set<std::string> runningApplicationBundleIDs_;
    bool waitsForSleepingDisplay_ = true;
    std::optional<std::string> sleepingDisplayUID_;
    std::optional<AudioDevice> sleepingDisplay_; // as it was when it went
    std::optional<MainQueue::TaskID> displayWaitTask_;
    // What the hardware was last told of the silent output; absent until told,
    // so that the first word reaches it whatever an earlier run left behind.
    std::optional<bool> silentOutputWanted_;
    bool notifiesOutputChanges_ = true;

    std::optional<OutputChangeNotice> lastOutputChange_;
    std::uint64_t outputChangeCount_ = 0;
    // The notices of each side last folded into lastOutputChange.
    std::uint64_t toldOutputChangeCount_ = 0;
    std::uint64_t toldInputChangeCount_ = 0;
    bool inputNoticeStandsAlone_ = false; // the notice in force tells only an input's move
    // The output the input list last decided with, and the one the input's replacement was told for.
    std::optional<std::uint32_t> microphoneFollowedOutput_;
    std::optional<std::uint32_t> replacementFollowsOutput_;

    // Engines last: they hold the policies above.
    std::unique_ptr<DeviceSwitcher::Policy> inputPolicy_;
    std::shared_ptr<DeviceSwitcher> outputs_;
    std::shared_ptr<DeviceSwitcher> inputs_;
    Observation outputsObservation_;
    Observation inputsObservation_;
};

} // namespace quillmere
