#include "core/DeviceSwitcher.h"

#include "core/Diagnostics.h"
#include "core/ErrorDescription.h"
#include "core/PlatformTexts.h"
#include "core/PriorityListEditing.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmere {

namespace {

constexpr const char* unreadableListMessage =
    "Saved input preferences couldn't be read. Arrange your inputs, then turn on automatic switching.";

// Settle times after a device change: devices that appear slowly are caught by the later rounds.
constexpr std::array refreshDelays{seconds(0.35), seconds(1.15), seconds(1.5)};

using priorityList::positionOf;

class InputHardware final : public DeviceSwitcher::Hardware {
public:
    explicit InputHardware(std::shared_ptr<AudioHardwareControlling> hardware)
        : hardware_(std::move(hardware))
        , inputs_(dynamic_cast<AudioInputControlling*>(hardware_.get()))
    {
    }

    std::vector<AudioDevice> devices() override
    {
        return inputs_ ? inputs_->inputDevices() : std::vector<AudioDevice>{};
    }
    std::optional<std::uint32_t> defaultID() override { return inputs_ ? inputs_->defaultInputID() : std::nullopt; }
    void setDefault(const AudioDevice& device) override
    {
        if (inputs_)
            inputs_->setInput(device);
    }
    bool replacesVanished() const override { return inputs_ != nullptr; }
    void setReplacement(VanishedOutputReplacing::Replacement replacement) override
    {
        if (inputs_)
            inputs_->setInputReplacement(std::move(replacement));
    }

private:
    std::shared_ptr<AudioHardwareControlling> hardware_;
    AudioInputControlling* inputs_;
};

// Kept in memory only, for a store that keeps no input list.
class MemoryListStore final : public PreferencesStoring {
public:
    SwitchPreferences load() override { return stored_; }
    void save(const SwitchPreferences& preferences) override { stored_ = preferences; }

private:
    SwitchPreferences stored_ = [] {
        SwitchPreferences first;
        first.automaticSwitching = true;
        return first;
    }();
};

} // namespace

class DeviceSwitcher::RefreshSequence {
public:
    bool cancelled = false;
    std::size_t nextStep = 0;
    std::optional<MainQueue::TaskID> pending;
};

std::unique_ptr<DeviceSwitcher::Hardware> DeviceSwitcher::inputsOf(std::shared_ptr<AudioHardwareControlling> hardware)
{
    return std::make_unique<InputHardware>(std::move(hardware));
}

std::shared_ptr<DeviceSwitcher> DeviceSwitcher::create(std::unique_ptr<Hardware> hardware,
                                                       std::unique_ptr<PreferencesStoring> store,
                                                       std::shared_ptr<MainQueue> mainQueue)
{
    if (!store)
        store = std::make_unique<MemoryListStore>();
    return std::make_shared<DeviceSwitcher>(PrivateTag{}, std::move(hardware), std::move(store), std::move(mainQueue));
}

DeviceSwitcher::DeviceSwitcher(PrivateTag, std::unique_ptr<Hardware> hardware,
                               std::unique_ptr<PreferencesStoring> store, std::shared_ptr<MainQueue> mainQueue)
    : hardware_(std::move(hardware))
    , store_(std::move(store))
    , mainQueue_(std::move(mainQueue))
{
    try {
        preferences_ = store_->load();
    } catch (const std::exception& error) {
        diagnostics::report(diagnostics::Category::switching, "Couldn't read the input preferences: ", error);
        preferences_ = SwitchPreferences{};
        preferences_.automaticSwitching = false;
        errorMessage_ = unreadableListMessage;
        store_->loadCustomisations(preferences_);
    }
    knownIdentities_ = preferences_.deviceIdentities;
    for (auto& entry : preferences_.devices) {
        if (const auto name = preferences_.customNames.find(entry.uid); name != preferences_.customNames.end()) {
            ownNames_.try_emplace(entry.uid, entry.name);
            entry.name = name->second;
        }
    }
}

DeviceSwitcher::~DeviceSwitcher()
{
    cancelRefreshTask();
}

std::optional<AudioDevice> DeviceSwitcher::currentDevice() const
{
    if (!currentID_)
        return std::nullopt;
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [&](const AudioDevice& device) { return device.id == *currentID_; });
    if (found == devices_.end())
        return std::nullopt;
    return *found;
}

std::optional<AudioDevice> DeviceSwitcher::preferredDevice() const
{
    if (leading_) {
        if (auto leading = leading_(devices_))
            return leading;
    }
    return DevicePriority::preferredDevice(preferences_.devices, devices_, preferences_.hiddenUIDs);
}

void DeviceSwitcher::setLeadingDevice(
    std::function<std::optional<AudioDevice>(const std::vector<AudioDevice>&)> leading)
{
    leading_ = std::move(leading);
}

void DeviceSwitcher::setUsesOutputsMicrophone(bool on)
{
    if (preferences_.usesOutputsMicrophone == on)
        return;
    preferences_.usesOutputsMicrophone = on;
    edited();
}

void DeviceSwitcher::notifyObservers()
{
    keepReplacementCurrent();
    Observable::notifyObservers();
}

void DeviceSwitcher::keepReplacementCurrent()
{
    if (!hardware_->replacesVanished())
        return;
    VanishedOutputReplacing::Replacement replacement;
    if (isStarted_ && preferences_.automaticSwitching) {
        std::optional<std::string> leading;
        if (leading_)
            if (auto device = leading_(devices_))
                leading = std::move(device->uid);
        replacement.candidates = priorityList::candidates(preferences_.devices, preferences_.hiddenUIDs, leading);
    }
    if (toldReplacement_ == replacement)
        return;
    toldReplacement_ = replacement;
    hardware_->setReplacement(std::move(replacement));
}

void DeviceSwitcher::setErrorMessage(std::optional<std::string> message)
{
    errorIsReadFailure_ = false;
    if (message)
        ++failureCount_;
    errorMessage_ = std::move(message);
    notifyObservers();
}

void DeviceSwitcher::start()
{
    if (isStarted_)
        return;
    isStarted_ = true;
    keepReplacementCurrent();
    refresh(true);
}

void DeviceSwitcher::stop()
{
    cancelRefreshTask();
    settling_.reset();
    isStarted_ = false;
    keepReplacementCurrent();
}

void DeviceSwitcher::retry()
{
    setErrorMessage(std::nullopt);
    refresh(true);
}

void DeviceSwitcher::refresh(bool enforcePriority)
{
    std::vector<AudioDevice> available;
    std::optional<std::uint32_t> current;
    try {
        available = hardware_->devices();
        current = hardware_->defaultID();
    } catch (const std::exception& error) {
        setErrorMessage(errorDescription(error));
        errorIsReadFailure_ = true;
        return;
    }
    if (errorIsReadFailure_)
        setErrorMessage(std::nullopt);

    auto updated = preferences_;
    const bool ownNameChanged =
        priorityList::reconcile(updated, {&updated.devices}, available, current, knownIdentities_, ownNames_);
    devices_ = std::move(available);
    currentID_ = current;
    notifyObservers();
    if (updated != preferences_ || ownNameChanged) {
        preferences_ = std::move(updated);
        notifyObservers();
        save();
    }
    if (enforcePriority)
        applyPriority();
    followChange();
}

void DeviceSwitcher::devicesMayHaveChanged()
{
    noteDeviceChange();
    cancelRefreshTask();
    refreshTask_ = std::make_shared<RefreshSequence>();
    runRefreshStep(refreshTask_);
    refresh(false);
}

void DeviceSwitcher::runRefreshStep(const std::shared_ptr<RefreshSequence>& sequence)
{
    if (sequence->cancelled)
        return;
    if (sequence->nextStep >= refreshDelays.size()) {
        followChange();
        return;
    }
    std::weak_ptr<DeviceSwitcher> weakSwitcher = weak_from_this();
    sequence->pending = mainQueue_->postAfter(refreshDelays[sequence->nextStep], [weakSwitcher, sequence] {
        sequence->pending.reset();
        if (sequence->cancelled)
            return;
        const auto switcher = weakSwitcher.lock();
        if (!switcher)
            return;
        switcher->switchesAutomatically_ = true;
        switcher->refresh(true);
        switcher->switchesAutomatically_ = false;
        ++sequence->nextStep;
        switcher->runRefreshStep(sequence);
    });
}

bool DeviceSwitcher::isSettling() const
{
    return refreshTask_ && !refreshTask_->cancelled && refreshTask_->nextStep < refreshDelays.size();
}

void DeviceSwitcher::cancelRefreshTask()
{
    if (!refreshTask_)
        return;
    refreshTask_->cancelled = true;
    if (refreshTask_->pending) {
        mainQueue_->cancel(*refreshTask_->pending);
        refreshTask_->pending.reset();
    }
}

void DeviceSwitcher::applyPriority()
{
    if (!preferences_.automaticSwitching)
        return;
    const auto target = preferredDevice();
    if (target && (!currentID_ || *currentID_ != target->id))
        switchTo(*target);
}

void DeviceSwitcher::switchTo(const AudioDevice& device)
{
    // A switch the user asked for is theirs: the settling it falls in tells nothing more.
    if (!switchesAutomatically_)
        settling_.reset();
    std::optional<std::uint32_t> confirmed;
    std::optional<std::string> firstError;
    try {
        hardware_->setDefault(device);
        confirmed = hardware_->defaultID();
    } catch (const std::exception& error) {
        firstError = errorDescription(error);
        diagnostics::report(diagnostics::Category::switching, "Couldn't switch to ", device.name, ": ", *firstError);
    }
    if (!firstError) {
        currentID_ = confirmed;
        notifyObservers();
        if (!confirmed || *confirmed != device.id)
            setErrorMessage(std::string(platformTexts::notSwitchedPrefix) + device.name
                            + " yet. Try again once the device is ready.");
        else
            setErrorMessage(std::nullopt);
        return;
    }
    try {
        if (const auto reread = hardware_->defaultID()) {
            currentID_ = reread;
            notifyObservers();
        }
    } catch (const std::exception& error) {
        diagnostics::report(diagnostics::Category::switching, "Couldn't read the default again: ", error);
    }
    setErrorMessage(std::move(firstError));
}

void DeviceSwitcher::save()
{
    try {
        store_->save(storedPreferences());
    } catch (const std::exception& error) {
        setErrorMessage("Couldn't save your preferences: " + errorDescription(error));
        diagnostics::report(diagnostics::Category::switching, "Couldn't save the input preferences: ", error);
    }
}

SwitchPreferences DeviceSwitcher::storedPreferences() const
{
    auto stored = preferences_;
    for (auto& entry : stored.devices)
        if (const auto own = ownNames_.find(entry.uid); own != ownNames_.end())
            entry.name = own->second;
    return stored;
}

void DeviceSwitcher::edited()
{
    notifyObservers();
    save();
    applyPriority();
}

void DeviceSwitcher::move(const std::string& uid, int offset)
{
    if (priorityList::move(preferences_.devices, uid, offset, preferences_.hiddenUIDs))
        edited();
}

bool DeviceSwitcher::moveToRankOf(const std::string& uid, const std::string& targetUID)
{
    if (!priorityList::moveToRankOf(preferences_.devices, uid, targetUID))
        return false;
    edited();
    return true;
}

void DeviceSwitcher::moveToFirst(const std::string& uid)
{
    if (priorityList::moveToFirst(preferences_.devices, uid))
        edited();
}

void DeviceSwitcher::setEnabled(const std::string& uid, bool enabled)
{
    if (priorityList::setEnabled(preferences_.devices, uid, enabled))
        edited();
}

void DeviceSwitcher::forget(const std::string& uid)
{
    // Only a disconnected device can be forgotten; a connected one would come straight back.
    if (std::any_of(devices_.begin(), devices_.end(), [&](const AudioDevice& device) { return device.uid == uid; }))
        return;
    std::erase_if(preferences_.devices, [&](const DevicePreference& entry) { return entry.uid == uid; });
    preferences_.customNames.erase(uid);
    preferences_.hiddenUIDs.erase(uid);
    ownNames_.erase(uid);
    notifyObservers();
    save();
}

bool DeviceSwitcher::useNow(const std::string& uid)
{
    const auto device = std::find_if(devices_.begin(), devices_.end(),
                                     [&](const AudioDevice& candidate) { return candidate.uid == uid; });
    if (device == devices_.end())
        return false;
    const AudioDevice chosen = *device;
    preferences_.automaticSwitching = false;
    notifyObservers();
    setErrorMessage(std::nullopt);
    save();
    switchTo(chosen);
    return true;
}

void DeviceSwitcher::setAutomaticSwitching(bool on)
{
    preferences_.automaticSwitching = on;
    notifyObservers();
    setErrorMessage(std::nullopt);
    save();
    if (on)
        refresh(true);
}

bool DeviceSwitcher::listsDevice(const std::string& uid) const
{
    return positionOf(preferences_.devices, uid).has_value();
}

std::optional<std::string> DeviceSwitcher::ownName(const std::string& uid) const
{
    if (const auto own = ownNames_.find(uid); own != ownNames_.end())
        return own->second;
    if (const auto position = positionOf(preferences_.devices, uid))
        return preferences_.devices[*position].name;
    return std::nullopt;
}

void DeviceSwitcher::showName(const std::string& uid, const std::string& name)
{
    for (auto& entry : preferences_.devices)
        if (entry.uid == uid)
            entry.name = name;
    for (auto& device : devices_)
        if (device.uid == uid)
            device.name = name;
}

bool DeviceSwitcher::renameDevice(const std::string& uid, std::string_view name)
{
    const auto own = ownName(uid);
    if (!own)
        return false;
    auto normalized = priorityList::userName(name);
    auto& names = preferences_.customNames;
    if (normalized.empty() || normalized == *own) {
        if (names.erase(uid) == 0)
            return true;
        ownNames_.erase(uid);
        showName(uid, *own);
    } else {
        const auto current = names.find(uid);
        if (current != names.end() && current->second == normalized)
            return true;
        ownNames_.try_emplace(uid, *own);
        names[uid] = normalized;
        showName(uid, normalized);
    }
    notifyObservers();
    save();
    return true;
}

bool DeviceSwitcher::setHidden(const std::string& uid, bool hidden)
{
    if (!listsDevice(uid))
        return false;
    if (hidden == isHidden(uid))
        return true;
    if (hidden)
        preferences_.hiddenUIDs.insert(uid);
    else
        preferences_.hiddenUIDs.erase(uid);
    edited();
    return true;
}

std::string DeviceSwitcher::shownName(const AudioDevice& device) const
{
    if (const auto custom = preferences_.customNames.find(device.uid); custom != preferences_.customNames.end())
        return custom->second;
    if (const auto position = positionOf(preferences_.devices, device.uid))
        return preferences_.devices[*position].name;
    return device.name;
}

void DeviceSwitcher::noteDeviceChange()
{
    if (!isSettling() || !settling_)
        settling_ = Settling{currentDevice(), devices_, false};
}

void DeviceSwitcher::followChange()
{
    if (!settling_)
        return;
    const auto now = currentDevice();
    const auto& start = settling_->current;
    if (preferences_.automaticSwitching && start && now) {
        const bool back = now->uid == start->uid || (!now->identity.empty() && now->identity == start->identity);
        if (back) {
            if (settling_->told && !isSettling()) {
                settling_->told = false;
                publishChange(std::nullopt);
            }
        } else if (const auto preferred = preferredDevice(); preferred && preferred->uid == now->uid) {
            auto notice = describeOutputChange(*start, settling_->devices, *now, devices_,
                                               [this](const AudioDevice& device) { return shownName(device); });
            if (!settling_->told || lastChange_ != notice) {
                settling_->told = true;
                publishChange(std::move(notice));
            }
        }
    }
    if (!isSettling())
        settling_.reset();
}

void DeviceSwitcher::publishChange(std::optional<OutputChangeNotice> notice)
{
    lastChange_ = std::move(notice);
    ++changeCount_;
    notifyObservers();
}

} // namespace quillmere
