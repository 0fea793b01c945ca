#include "core/SwitcherModel.h"

#include "core/DevicePriority.h"
#include "core/Diagnostics.h"
#include "core/ErrorDescription.h"
#include "core/PlatformTexts.h"
#include "core/PriorityListEditing.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmere {

namespace {

constexpr const char* unreadablePreferencesMessage =
    "Saved preferences couldn't be read. Arrange your devices, then turn on automatic switching.";

// Settle times after a device change: devices that appear slowly are caught by the later rounds.
constexpr std::array refreshDelays{seconds(0.35), seconds(1.15), seconds(1.5)};

} // namespace

// One run of the debounced refresh. Cancelling it also drops its queued step.
class SwitcherModel::RefreshSequence {
public:
    bool cancelled = false;
    std::size_t nextStep = 0;
    std::optional<MainQueue::TaskID> pending;
};

std::shared_ptr<SwitcherModel> SwitcherModel::create(std::shared_ptr<AudioHardwareControlling> hardware,
                                                     std::unique_ptr<PreferencesStoring> store,
                                                     std::shared_ptr<MainQueue> mainQueue)
{
    auto model =
        std::make_shared<SwitcherModel>(PrivateTag{}, std::move(hardware), std::move(store), std::move(mainQueue));
    model->connectInputs();
    return model;
}

SwitcherModel::SwitcherModel(PrivateTag, std::shared_ptr<AudioHardwareControlling> hardware,
                             std::unique_ptr<PreferencesStoring> store, std::shared_ptr<MainQueue> mainQueue)
    : hardware_(std::move(hardware))
    , replacing_(dynamic_cast<VanishedOutputReplacing*>(hardware_.get()))
    , store_(std::move(store))
    , mainQueue_(std::move(mainQueue))
{
    try {
        preferences_ = store_->load();
    } catch (const std::exception& error) {
        // Start empty and paused; the stored document stays until the next save.
        diagnostics::report(diagnostics::Category::switching, "Couldn't read the preferences: ", error);
        preferences_ = SwitchPreferences{};
        preferences_.automaticSwitching = false;
        preferences_.followSystemSounds = false;
        preferences_.followsApplicationRules = true;
        errorMessage_ = unreadablePreferencesMessage;
        store_->loadCustomisations(preferences_);
    }
    knownIdentities_ = preferences_.deviceIdentities;
    takeStoredNames();
    inputs_ = DeviceSwitcher::create(DeviceSwitcher::inputsOf(hardware_), store_->inputStore(), mainQueue_);
}

SwitcherModel::~SwitcherModel()
{
    cancelRefreshTask();
}

std::optional<AudioDevice> SwitcherModel::currentDevice() const
{
    if (!currentOutputID_)
        return std::nullopt;
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [&](const AudioDevice& device) { return device.id == *currentOutputID_; });
    if (found == devices_.end())
        return std::nullopt;
    return *found;
}

std::optional<ApplicationProfileRule> SwitcherModel::matchedApplicationRule() const
{
    if (!preferences_.followsApplicationRules)
        return std::nullopt;
    for (const auto& rule : preferences_.appRules) {
        if (!rule.isEnabled || !runningApplicationBundleIDs_.contains(rule.applicationID))
            continue;
        const bool profileExists =
            std::any_of(preferences_.profiles.begin(), preferences_.profiles.end(),
                        [&](const AudioProfile& profile) { return profile.id == rule.profileID; });
        if (profileExists)
            return rule;
    }
    return std::nullopt;
}

std::optional<std::string> SwitcherModel::activeProfileID() const
{
    if (preferences_.followsApplicationRules) {
        if (auto rule = matchedApplicationRule())
            return rule->profileID;
        return std::nullopt;
    }
    return preferences_.selectedProfileID;
}

std::optional<std::size_t> SwitcherModel::activeProfileIndex() const
{
    const auto id = activeProfileID();
    if (!id)
        return std::nullopt;
    for (std::size_t index = 0; index < preferences_.profiles.size(); ++index) {
        if (preferences_.profiles[index].id == *id)
            return index;
    }
    return std::nullopt;
}

std::optional<AudioProfile> SwitcherModel::activeProfile() const
{
    if (const auto index = activeProfileIndex())
        return preferences_.profiles[*index];
    return std::nullopt;
}

std::string SwitcherModel::activeProfileName() const
{
    if (const auto index = activeProfileIndex())
        return preferences_.profiles[*index].name;
    return "Default";
}

const std::vector<DevicePreference>& SwitcherModel::activeDevicePreferences() const
{
    if (const auto index = activeProfileIndex())
        return preferences_.profiles[*index].devices;
    return preferences_.devices;
}

std::vector<DevicePreference>& SwitcherModel::mutableActiveDevicePreferences()
{
    if (const auto index = activeProfileIndex())
        return preferences_.profiles[*index].devices;
    return preferences_.devices;
}

bool SwitcherModel::activeFollowSystemSounds() const
{
    if (const auto index = activeProfileIndex())
        return preferences_.profiles[*index].followSystemSounds;
    return preferences_.followSystemSounds;
}

std::optional<AudioDevice> SwitcherModel::preferredDevice() const
{
    return DevicePriority::preferredDevice(activeDevicePreferences(), devices_, preferences_.hiddenUIDs);
}

void SwitcherModel::notifyObservers()
{
    keepReplacementCurrent();
    Observable::notifyObservers();
}

// Told only when it changed: this runs on every assignment, so it compares in place.
void SwitcherModel::keepReplacementCurrent()
{
    if (!replacing_)
        return;
    const bool switches =
        isStarted_ && preferences_.automaticSwitching && !outputControlBlockReason_ && !sleepingDisplayUID_;
    const bool waitsForDisplays = switches && displayWaitApplies();
    const auto shown = [&](const DevicePreference& entry) {
        return entry.isEnabled && !preferences_.hiddenUIDs.contains(entry.uid);
    };
    const auto& list = activeDevicePreferences();
    if (toldReplacement_ && toldReplacement_->waitsForDisplays == waitsForDisplays) {
        const auto& told = toldReplacement_->candidates;
        std::size_t index = 0;
        bool same = true;
        for (const auto& entry : list) {
            if (!switches || !shown(entry))
                continue;
            if (index >= told.size() || told[index] != entry.uid) {
                same = false;
                break;
            }
            ++index;
        }
        if (same && index == told.size())
            return;
    }
    VanishedOutputReplacing::Replacement replacement;
    replacement.waitsForDisplays = waitsForDisplays;
    for (const auto& entry : list)
        if (switches && shown(entry))
            replacement.candidates.push_back(entry.uid);
    toldReplacement_ = replacement;
    replacing_->setReplacement(std::move(replacement));
}

void SwitcherModel::setPreferences(SwitchPreferences preferences)
{
    preferences_ = std::move(preferences);
    notifyObservers();
}

void SwitcherModel::setDevices(std::vector<AudioDevice> devices)
{
    devices_ = std::move(devices);
    notifyObservers();
}

void SwitcherModel::setCurrentOutputID(std::optional<std::uint32_t> id)
{
    currentOutputID_ = id;
    notifyObservers();
}

void SwitcherModel::setErrorMessage(std::optional<std::string> message)
{
    errorIsReadFailure_ = false;
    if (message)
        ++failureCount_;
    errorMessage_ = std::move(message);
    notifyObservers();
}

void SwitcherModel::setMonitoringError(std::optional<std::string> message)
{
    monitoringError_ = std::move(message);
    notifyObservers();
}

void SwitcherModel::start()
{
    if (isStarted_)
        return;
    isStarted_ = true;
    keepReplacementCurrent();
    startMonitoring();
    refresh(true);
    inputs_->start();
}

void SwitcherModel::stop()
{
    cancelRefreshTask();
    endDisplayWait();
    removeSilentOutput();
    settling_.reset();
    hardware_->stopMonitoring();
    inputs_->stop();
    isStarted_ = false;
    keepReplacementCurrent();
}

void SwitcherModel::startMonitoring()
{
    std::weak_ptr<SwitcherModel> weakModel = weak_from_this();
    std::optional<std::string> failure;
    try {
        hardware_->startMonitoring([weakModel](AudioChange change) {
            const auto model = weakModel.lock();
            if (!model)
                return;
            // A change that arrives proves monitoring works (it may have begun late).
            if (model->monitoringError_)
                model->setMonitoringError(std::nullopt);
            switch (change) {
            case AudioChange::defaultOutput:
                // Record an output chosen elsewhere without switching back at once.
                model->refresh(false);
                break;
            case AudioChange::devices:
                model->devicesMayHaveChanged();
                break;
            case AudioChange::inputDevices:
                model->inputs_->devicesMayHaveChanged();
                break;
            case AudioChange::defaultInput:
                model->inputs_->defaultMayHaveChanged();
                break;
            }
        });
    } catch (const std::exception& error) {
        failure = "Device monitoring is unavailable. " + errorDescription(error);
    }
    setMonitoringError(std::move(failure));
}

void SwitcherModel::retry()
{
    setErrorMessage(std::nullopt);
    startMonitoring();
    refresh(true);
    inputs_->retry();
}

void SwitcherModel::refresh(bool enforcePriority)
{
    const auto previousCurrent = currentDevice();
    std::vector<AudioDevice> available;
    std::optional<std::uint32_t> current;
    try {
        available = hardware_->outputDevices();
        current = hardware_->defaultOutputID();
    } catch (const std::exception& error) {
        setErrorMessage(errorDescription(error));
        errorIsReadFailure_ = true;
        return;
    }
    // The server answers again: a failed read it showed is no longer true.
    if (errorIsReadFailure_)
        setErrorMessage(std::nullopt);

    std::vector<std::string> connected;
    for (const auto& device : available)
        connected.push_back(device.uid);
    try {
        store_->noteConnected(connected);
    } catch (const std::exception& error) {
        // Only the pruning of long unseen rows waits for it; the next refresh notes them again.
        diagnostics::report(diagnostics::Category::switching, "Couldn't note the connected devices: ", error);
    }

    // Reconciled with the devices' own names; the shown ones go on after.
    auto updated = preferences_;
    const bool ownNameChanged =
        priorityList::reconcile(updated, allLists(updated), available, current, knownIdentities_, ownNames_);
    setDevices(std::move(available));
    setCurrentOutputID(current);

    if (updated != preferences_ || ownNameChanged) {
        setPreferences(std::move(updated));
        save();
    }

    followDisplaySleep(previousCurrent);
    if (enforcePriority)
        applyPriority();
    // The output's microphone follows the output.
    if (enforcePriority && inputs_->isStarted() && inputs_->usesOutputsMicrophone())
        inputs_->applyPriority();
    updateSilentOutput();
    followOutputChange();
}

void SwitcherModel::devicesMayHaveChanged()
{
    noteDeviceChange();
    cancelRefreshTask();
    refreshTask_ = std::make_shared<RefreshSequence>();
    runRefreshStep(refreshTask_);
    // The list shows what the server has now; switching waits for the devices to settle.
    refresh(false);
}

// Queues the sequence's next round; each round checks for cancellation after its sleep.
void SwitcherModel::runRefreshStep(const std::shared_ptr<RefreshSequence>& sequence)
{
    if (sequence->cancelled)
        return;
    if (sequence->nextStep >= refreshDelays.size()) {
        followOutputChange();
        return;
    }
    std::weak_ptr<SwitcherModel> weakModel = weak_from_this();
    sequence->pending = mainQueue_->postAfter(refreshDelays[sequence->nextStep], [weakModel, sequence] {
        sequence->pending.reset();
        if (sequence->cancelled)
            return;
        const auto model = weakModel.lock();
        if (!model)
            return;
        model->switchesAutomatically_ = true;
        model->refresh(true);
        model->switchesAutomatically_ = false;
        ++sequence->nextStep;
        model->runRefreshStep(sequence);
    });
}

bool SwitcherModel::isSettling() const
{
    const bool refreshing = refreshTask_ && !refreshTask_->cancelled && refreshTask_->nextStep < refreshDelays.size();
    return refreshing || sleepingDisplayUID_;
}

void SwitcherModel::cancelRefreshTask()
{
    if (!refreshTask_)
        return;
    refreshTask_->cancelled = true;
    if (refreshTask_->pending) {
        mainQueue_->cancel(*refreshTask_->pending);
        refreshTask_->pending.reset();
    }
}

void SwitcherModel::applyPriority()
{
    if (outputControlBlockReason_)
        return;
    if (!preferences_.automaticSwitching)
        return;
    const auto target = preferredDevice();
    // The wait holds only while the list would choose the display: the user's
    // edits, and the display back under any uid, end it here, and the list decides.
    const bool waitEnds = sleepingDisplayUID_ && !listAwaitsSleepingDisplay();
    if (sleepingDisplayUID_ && !waitEnds)
        return;
    if (waitEnds)
        endDisplayWait();
    if (target && (!currentOutputID_ || *currentOutputID_ != target->id || activeFollowSystemSounds()))
        switchOutput(*target);
    if (waitEnds)
        updateSilentOutput();
}

void SwitcherModel::switchOutput(const AudioDevice& device)
{
    noteSwitch();
    std::optional<std::uint32_t> confirmed;
    std::optional<std::string> firstError;
    try {
        hardware_->setOutput(device, activeFollowSystemSounds());
        confirmed = hardware_->defaultOutputID();
    } catch (const std::exception& error) {
        firstError = errorDescription(error);
        diagnostics::report(diagnostics::Category::switching, "Couldn't switch to ", device.name, ": ", *firstError);
    }

    if (!firstError) {
        setCurrentOutputID(confirmed);
        if (!confirmed || *confirmed != device.id) {
            setErrorMessage(std::string(platformTexts::notSwitchedPrefix) + device.name
                            + " yet. Try again once the device is ready.");
        } else {
            setErrorMessage(std::nullopt);
        }
        return;
    }

    std::optional<std::uint32_t> reread;
    try {
        reread = hardware_->defaultOutputID();
    } catch (const std::exception& error) {
        // Keep the last known value.
        diagnostics::report(diagnostics::Category::switching, "Couldn't read the default output again: ", error);
    }
    if (reread)
        setCurrentOutputID(reread);
    setErrorMessage(std::move(firstError));
}

void SwitcherModel::save()
{
    try {
        store_->save(storedPreferences());
    } catch (const std::exception& error) {
        setErrorMessage("Couldn't save your preferences: " + errorDescription(error));
        diagnostics::report(diagnostics::Category::switching, "Couldn't save the preferences: ", error);
    }
}

void SwitcherModel::setOutputControlBlockReason(const std::optional<std::string>& reason)
{
    if (reason == outputControlBlockReason_)
        return;
    outputControlBlockReason_ = reason;
    notifyObservers();
    if (!reason)
        return;
    preferences_.automaticSwitching = false;
    notifyObservers();
    setErrorMessage(std::nullopt);
    save();
}

} // namespace quillmere
