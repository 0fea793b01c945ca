/*
 * Keeps one direction's default device on the choice of a ranked list. A refresh reads the
 * hardware into locals, reconciles a copy of the preferences with what is connected, publishes
 * devices, default and rows one after another, and then may enforce the list through applyPriority
 * and switchTo. User edits change preferences_ in place, tell observers, save, and in many cases
 * enforce at once. Device changes start a settling, whose delayed refreshes do the switching and
 * whose outcome followChange publishes. Rows in memory carry the names shown to the user, while
 * ownNames_ holds the devices' own names for reconciling and saving.
 */
#include "core/DeviceSwitcher.h"

#include "core/Diagnostics.h"
#include "core/ErrorDescription.h"
#include "core/PlatformTexts.h"
#include "core/PriorityListEditing.h"

#include <algorithm>
#include <utility>

namespace quillmere {

// What one direction's messages call things.
struct DirectionTexts {
    const char* unreadable; // what errorMessage says of a list that can't be read
    const char* preferences; // in diagnostics
    const char* devices;
    const char* defaultDevice;
};

namespace {

const DirectionTexts outputTexts{
    "Saved preferences couldn't be read. Arrange your devices, then turn on automatic switching.",
    "preferences",
    "devices",
    "default output",
};
const DirectionTexts inputTexts{
    "Saved input preferences couldn't be read. Arrange your inputs, then turn on automatic switching.",
    "input preferences",
    "inputs",
    "default input",
};

using priorityList::positionOf;

// The main list and every profile's.
std::vector<std::vector<DevicePreference>*> allLists(SwitchPreferences& preferences)
{
    // The main list comes first, so lookups that stop at the first match prefer its row. The
    // pointers reach into preferences and hold only while its profiles are neither added, removed
    // nor replaced.
    std::vector<std::vector<DevicePreference>*> lists{&preferences.devices};
    for (auto& profile : preferences.profiles)
        lists.push_back(&profile.devices);
    return lists;
}

std::vector<const std::vector<DevicePreference>*> allLists(const SwitchPreferences& preferences)
{
    std::vector<const std::vector<DevicePreference>*> lists{&preferences.devices};
    for (const auto& profile : preferences.profiles)
        lists.push_back(&profile.devices);
    return lists;
}

// Stands in for an owner that gave no policy, because policy_ is a reference and needs an object.
// Sharing it between engines works since the base Policy keeps no state.
DeviceSwitcher::Policy noPolicy;

bool listed(const std::vector<AudioDevice>& devices, const std::string& uid)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& device) { return device.uid == uid; });
}

// Presents the input side of a hardware object as one direction. When the object doesn't implement
// AudioInputControlling, the cast gives null: the list is empty, the default absent, and setting
// does nothing.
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
    // False without input control, which spares keepReplacementCurrent from working out candidates
    // nobody would receive.
    bool replacesVanished() const override { return inputs_ != nullptr; }
    void setReplacement(VanishedOutputReplacing::Replacement replacement) override
    {
        if (inputs_)
            inputs_->setInputReplacement(std::move(replacement));
    }

private:
    // Shares ownership because inputs_ points into the same object. It must stay declared before
    // inputs_: members are initialised in declaration order, and the cast reads hardware_ after
    // the pointer was moved into it.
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
        // The failure path of the constructor relies on a default SwitchPreferences being paused,
        // so a list without a stored choice has to be switched on here.
        first.automaticSwitching = true;
        return first;
    }();
};

} // namespace

std::unique_ptr<DeviceSwitcher::Hardware> DeviceSwitcher::inputsOf(std::shared_ptr<AudioHardwareControlling> hardware)
{
    return std::make_unique<InputHardware>(std::move(hardware));
}

std::shared_ptr<DeviceSwitcher> DeviceSwitcher::create(Direction direction, std::unique_ptr<Hardware> hardware,
                                                       std::unique_ptr<PreferencesStoring> store,
                                                       std::shared_ptr<MainQueue> mainQueue, Policy* policy)
{
    // Replaced before construction, because the constructor calls load() on the store
    // unconditionally.
    if (!store)
        store = std::make_unique<MemoryListStore>();
    // The tag keeps construction to this function, so a shared_ptr owns the engine and
    // weak_from_this() gives the delayed callbacks something they can lock.
    return std::make_shared<DeviceSwitcher>(PrivateTag{}, direction, std::move(hardware), std::move(store),
                                            std::move(mainQueue), policy);
}

DeviceSwitcher::DeviceSwitcher(PrivateTag, Direction direction, std::unique_ptr<Hardware> hardware,
                               std::unique_ptr<PreferencesStoring> store, std::shared_ptr<MainQueue> mainQueue,
                               Policy* policy)
    : texts_(direction == Direction::output ? outputTexts : inputTexts)
    , hardware_(std::move(hardware))
    , store_(std::move(store))
    , mainQueue_(std::move(mainQueue))
    , policy_(policy ? *policy : noPolicy)
{
    try {
        preferences_ = store_->load();
    } catch (const std::exception& error) {
        // Start empty and paused; the stored document stays until the next save.
        diagnostics::report(diagnostics::Category::switching, "Couldn't read the ", texts_.preferences, ": ", error);
        preferences_ = SwitchPreferences{};
        // Assigned directly, not through setErrorMessage: failureCount_ stays 0, and
        // errorIsReadFailure_ stays false, so a later successful read of the devices doesn't wipe
        // this message.
        errorMessage_ = texts_.unreadable;
        store_->loadCustomisations(preferences_);
    }
    // Seeds the identities with the stored ones, so rows of devices that are gone at launch can be
    // recognised at the first refresh.
    knownIdentities_ = preferences_.deviceIdentities;
    // The loaded rows hold the devices' own names: remember them, show the user's.
    for (auto* list : allLists(preferences_)) {
        for (auto& entry : *list) {
            const auto name = preferences_.customNames.find(entry.uid);
            if (name == preferences_.customNames.end())
                continue;
            // Must run before the row's name is overwritten. A row stored as "USB Audio" with the
            // custom name "Desk" puts "USB Audio" into ownNames_ and then shows "Desk". When
            // several lists hold the uid, the first one's name is kept.
            ownNames_.try_emplace(entry.uid, entry.name);
            entry.name = name->second;
        }
    }
}

DeviceSwitcher::~DeviceSwitcher()
{
    // The pending callbacks hold the engine weakly and would find it gone; cancelling also takes
    // them off the queue.
    settleRefreshes_.cancel();
    if (defaultLeftExpiry_)
        mainQueue_->cancel(*defaultLeftExpiry_);
}

const std::vector<DevicePreference>& DeviceSwitcher::activeDevicePreferences() const
{
    // Asked at each call, so a changed profile takes effect without being told here. The index is
    // used unchecked: the policy must answer within preferences_.profiles. The returned reference
    // shouldn't be held across a refresh, which may replace preferences_.
    if (const auto index = policy_.activeProfileIndex())
        return preferences_.profiles[*index].devices;
    return preferences_.devices;
}

std::vector<DevicePreference>& DeviceSwitcher::mutableActiveDevicePreferences()
{
    if (const auto index = policy_.activeProfileIndex())
        return preferences_.profiles[*index].devices;
    return preferences_.devices;
}

// Absent when there is no default, and also when the default's id is not among the devices last
// read. During a refresh devices_ is published before currentID_, so an observer can briefly get
// either answer from a new list and an old id.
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
    // A leading device wins outright: neither the ranking nor the enabled and hidden state of its
    // row is looked at.
    if (auto leading = policy_.leadingDevice())
        return leading;
    return DevicePriority::preferredDevice(activeDevicePreferences(), devices_, preferences_.hiddenUIDs);
}

void DeviceSwitcher::notifyObservers()
{
    keepReplacementCurrent();
    Observable::notifyObservers();
}

// Told only when it changed.
void DeviceSwitcher::keepReplacementCurrent()
{
    if (!hardware_->replacesVanished())
        return;
    // Left as constructed when switching is off, blocked, waiting or not started, so the hardware
    // is then told that there are no candidates.
    VanishedOutputReplacing::Replacement replacement;
    const bool switches = isStarted_ && preferences_.automaticSwitching && !blockReason_ && !policy_.isWaiting();
    if (switches) {
        std::optional<std::string> leading;
        if (auto device = policy_.leadingDevice())
            leading = std::move(device->uid);
        replacement.candidates = priorityList::candidates(activeDevicePreferences(), preferences_.hiddenUIDs, leading);
        replacement.waitsForDisplays = policy_.waitsForVanished();
    }
    // toldReplacement_ starts absent, so the first call gets through even with an empty
    // replacement.
    if (toldReplacement_ == replacement)
        return;
    // Copied before the next line moves the replacement away.
    toldReplacement_ = replacement;
    hardware_->setReplacement(std::move(replacement));
}

void DeviceSwitcher::setErrorMessage(std::optional<std::string> message)
{
    // Any new message, or its removal, ends the read-failure state; refresh therefore raises the
    // flag only after calling this.
    errorIsReadFailure_ = false;
    if (message)
        ++failureCount_;
    errorMessage_ = std::move(message);
    notifyObservers();
}

void DeviceSwitcher::setBlockReason(const std::optional<std::string>& reason)
{
    if (reason == blockReason_)
        return;
    // Set before the first notification, which already makes keepReplacementCurrent withdraw the
    // candidates from the hardware.
    blockReason_ = reason;
    notifyObservers();
    if (!reason)
        return;
    // Stays false when the reason is later cleared: lifting a block doesn't resume switching, that
    // takes setAutomaticSwitching(true).
    preferences_.automaticSwitching = false;
    notifyObservers();
    // Cleared before saving, so that a failure of the save remains visible.
    setErrorMessage(std::nullopt);
    save();
}

void DeviceSwitcher::readDefaultAgain()
{
    // If the read throws, currentID_ keeps its value and observers hear nothing.
    currentID_ = hardware_->defaultID();
    notifyObservers();
}

void DeviceSwitcher::edit(const std::function<void(SwitchPreferences&)>& change)
{
    // Works on the live preferences, whose rows show the user's names. Nothing is enforced
    // afterwards; a caller whose change affects the choice has to ask for that itself.
    change(preferences_);
    notifyObservers();
    save();
}

void DeviceSwitcher::start()
{
    if (isStarted_)
        return;
    // Set before the replacement is worked out, which counts an engine that isn't started as not
    // switching. The hardware thus has its candidates even if the first refresh fails to read.
    isStarted_ = true;
    keepReplacementCurrent();
    refresh(true);
}

void DeviceSwitcher::stop()
{
    settleRefreshes_.cancel();
    settlingNotice_.forget();
    // Has to precede keepReplacementCurrent, which then tells the hardware an empty replacement.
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
    // Taken before the read, while devices_ and currentID_ still describe the earlier state;
    // policy_.devicesRead gets it below.
    auto previousCurrent = currentDevice();
    std::vector<AudioDevice> available;
    std::optional<std::uint32_t> current;
    // Both reads go into locals, so if either throws, the devices, default and rows published
    // before stay as they were.
    try {
        available = hardware_->devices();
        current = hardware_->defaultID();
    } catch (const std::exception& error) {
        setErrorMessage(errorDescription(error));
        errorIsReadFailure_ = true;
        return;
    }
    // The server answers again: a failed read it showed is no longer true.
    if (errorIsReadFailure_)
        setErrorMessage(std::nullopt);
    // The server may move the default off a device before it tells that the device
    // went: the device the default left a moment ago was current until it went.
    if (defaultLeft_ && !listed(available, defaultLeft_->device.uid))
        previousCurrent = std::exchange(defaultLeft_, std::nullopt)->device;
    else if (previousCurrent && listed(available, previousCurrent->uid)) {
        // Example: the default moves from "a" to "b" while "a" is still listed, so "a" is
        // remembered. If a refresh within the next second no longer lists "a", it becomes
        // previousCurrent there, in place of "b". The comparison is by uid, so a device that
        // merely got a new id hasn't been left.
        const auto now = std::find_if(available.begin(), available.end(),
                                      [&](const AudioDevice& device) { return current && device.id == *current; });
        if (now == available.end() || now->uid != previousCurrent->uid)
            rememberDefaultLeft(*previousCurrent);
    }

    std::vector<std::string> connected;
    for (const auto& device : available)
        connected.push_back(device.uid);
    try {
        store_->noteConnected(connected);
    } catch (const std::exception& error) {
        // Only the pruning of long unseen rows waits for it; the next refresh notes them again.
        diagnostics::report(diagnostics::Category::switching, "Couldn't note the connected ", texts_.devices, ": ",
                            error);
    }

    // Reconciled with the devices' own names; the shown ones go on after.
    auto updated = preferences_;
    // Works on the copy, so comparing it with preferences_ shows whether anything changed. The
    // flag covers what that comparison can't see: a renamed device's row keeps the user's name
    // while its own name in ownNames_ changes, and that must be saved too.
    const bool ownNameChanged =
        priorityList::reconcile(updated, allLists(updated), available, current, knownIdentities_, ownNames_);
    // Each assignment is told on its own, as observers expect.
    devices_ = std::move(available);
    notifyObservers();
    currentID_ = current;
    notifyObservers();
    if (updated != preferences_ || ownNameChanged) {
        preferences_ = std::move(updated);
        notifyObservers();
        save();
    }

    // Comes before enforcing, because applyPriority asks the policy whether it is waiting and that
    // may depend on what was just read.
    policy_.devicesRead(previousCurrent);
    if (enforcePriority)
        applyPriority();
    // applyPriority reports a decision only when it runs to its end, and not when paused, blocked
    // or held by a wait. The policy can therefore hear decided() twice in one refresh.
    policy_.decided();
    followChange();
}

// Only for a moment: a device that goes later is news of its own.
void DeviceSwitcher::rememberDefaultLeft(const AudioDevice& device)
{
    // refresh calls this before it replaces devices_, so the list stored here is the one from
    // before the current read.
    defaultLeft_ = DefaultLeft{device, devices_};
    // Without this, the timer of an earlier departure would clear the newer record before its own
    // second is over.
    if (defaultLeftExpiry_)
        mainQueue_->cancel(*defaultLeftExpiry_);
    std::weak_ptr<DeviceSwitcher> weak = weak_from_this();
    defaultLeftExpiry_ = mainQueue_->postAfter(seconds(1), [weak] {
        if (const auto switcher = weak.lock()) {
            switcher->defaultLeftExpiry_.reset();
            switcher->defaultLeft_.reset();
        }
    });
}

void DeviceSwitcher::devicesMayHaveChanged()
{
    // Both values are captured first, because the restart below begins a settling and the refresh
    // may use up defaultLeft_.
    const bool wasSettling = isSettling();
    const auto left = defaultLeft_;
    // Must come before the restart, so that it passes on whether a settling was already running
    // and which device was current before this change.
    noteDeviceChange();
    std::weak_ptr<DeviceSwitcher> weak = weak_from_this();
    settleRefreshes_.restart(
        [weak] {
            if (const auto switcher = weak.lock()) {
                // Marks the switches of this refresh as automatic; otherwise switchTo would take
                // them for the user's and drop the notice being followed.
                switcher->switchesAutomatically_ = true;
                switcher->refresh(true);
                switcher->switchesAutomatically_ = false;
            }
        },
        [weak] {
            if (const auto switcher = weak.lock())
                switcher->followChange();
        });
    // The list shows what the server has now; switching waits for the devices to settle.
    refresh(false);
    // The device the default left went with this change: the settling began on it.
    if (left && !defaultLeft_ && !wasSettling) {
        // The call above may have seen the server's fallback as the current device. This starts
        // again from the device that went, with the devices listed at that time.
        settlingNotice_.noteDeviceChange(false, left->device, left->devices);
        followChange();
    }
}

bool DeviceSwitcher::isSettling() const
{
    return settleRefreshes_.isRunning() || policy_.isWaiting();
}

void DeviceSwitcher::applyPriority()
{
    if (blockReason_ || !preferences_.automaticSwitching)
        return;
    // A wait holds only while the list would choose what it waits for: the
    // user's edits, and the device back under any uid, end it, and the list decides.
    if (policy_.isWaiting() && policy_.keepsWaiting())
        return;
    // Without a connected candidate the default is left alone. With one, the switch is skipped
    // when its id is already current, say 5 and 5, unless the policy asks for it again.
    const auto target = preferredDevice();
    if (target && (!currentID_ || *currentID_ != target->id || policy_.switchesAgain()))
        switchTo(*target);
    policy_.decided();
}

void DeviceSwitcher::applyPriorityAutomatically()
{
    switchesAutomatically_ = true;
    applyPriority();
    switchesAutomatically_ = false;
    followChange();
}

// Sets the default, then reads it back rather than assuming success. Asked for id 5 and reading
// back 3, it records 3 and reports that the switch hasn't happened yet. It doesn't look at
// blockReason_; applyPriority and useNow do that before calling.
void DeviceSwitcher::switchTo(const AudioDevice& device)
{
    // A switch the user asked for is theirs: the settling it falls in tells nothing more.
    if (!switchesAutomatically_) {
        settlingNotice_.forget();
        defaultLeft_.reset();
    }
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
        // An exception may have come after the default moved, so it is read once more. An absent
        // answer keeps the last known id here, unlike after a successful switch, where it is
        // recorded.
        if (const auto reread = hardware_->defaultID()) {
            currentID_ = reread;
            notifyObservers();
        }
    } catch (const std::exception& error) {
        // Keep the last known value.
        diagnostics::report(diagnostics::Category::switching, "Couldn't read the ", texts_.defaultDevice,
                            " again: ", error);
    }
    setErrorMessage(std::move(firstError));
}

void DeviceSwitcher::save()
{
    try {
        store_->save(storedPreferences());
    } catch (const std::exception& error) {
        // A failed save is reported and not passed on: the edit stays in force in memory and goes
        // out with the next successful save.
        setErrorMessage("Couldn't save your preferences: " + errorDescription(error));
        diagnostics::report(diagnostics::Category::switching, "Couldn't save the ", texts_.preferences, ": ", error);
    }
}

SwitchPreferences DeviceSwitcher::storedPreferences() const
{
    // The reverse of what the constructor does: a row shown as "Desk" is written as "USB Audio",
    // while "Desk" stays in customNames. Done on a copy, so the published rows don't change.
    auto stored = preferences_;
    for (auto* list : allLists(stored))
        for (auto& entry : *list)
            if (const auto own = ownNames_.find(entry.uid); own != ownNames_.end())
                entry.name = own->second;
    return stored;
}

void DeviceSwitcher::edited()
{
    notifyObservers();
    save();
    // Decides with the devices last read. Outside an automatic refresh the resulting switch counts
    // as the user's, so it ends the notice of a settling in progress.
    applyPriority();
}

void DeviceSwitcher::move(const std::string& uid, int offset)
{
    if (priorityList::move(mutableActiveDevicePreferences(), uid, offset, preferences_.hiddenUIDs))
        edited();
}

bool DeviceSwitcher::moveToRankOf(const std::string& uid, const std::string& targetUID)
{
    if (!priorityList::moveToRankOf(mutableActiveDevicePreferences(), uid, targetUID))
        return false;
    edited();
    return true;
}

void DeviceSwitcher::moveToFirst(const std::string& uid)
{
    if (priorityList::moveToFirst(mutableActiveDevicePreferences(), uid))
        edited();
}

void DeviceSwitcher::setEnabled(const std::string& uid, bool enabled)
{
    if (priorityList::setEnabled(mutableActiveDevicePreferences(), uid, enabled))
        edited();
}

void DeviceSwitcher::forget(const std::string& uid)
{
    // Only a disconnected device can be forgotten; a connected one would come straight back.
    if (listed(devices_, uid))
        return;
    // Removes the row from the active list alone. Another profile may still list the uid, which is
    // why the customisations are checked afterwards and not simply erased.
    std::erase_if(mutableActiveDevicePreferences(), [&](const DevicePreference& entry) { return entry.uid == uid; });
    dropCustomisationsOfUnlisted(uid);
    notifyObservers();
    save();
    // Otherwise nothing needs enforcing: a disconnected row couldn't have been the preferred
    // device.
    if (policy_.isWaiting())
        applyPriority(); // a forgotten device is waited for no longer
}

// Names and hidden state belong to a uid, not to a list: they go with its last row.
void DeviceSwitcher::dropCustomisationsOfUnlisted(const std::string& uid)
{
    if (listsDevice(uid))
        return;
    preferences_.customNames.erase(uid);
    preferences_.hiddenUIDs.erase(uid);
    ownNames_.erase(uid);
}

bool DeviceSwitcher::useNow(const std::string& uid)
{
    if (blockReason_)
        return false;
    const auto device = std::find_if(devices_.begin(), devices_.end(),
                                     [&](const AudioDevice& candidate) { return candidate.uid == uid; });
    if (device == devices_.end())
        return false;
    // Copied: observers may run before the switch and the list may be re-read.
    const AudioDevice chosen = *device;
    policy_.userChose();
    // Paused before the switch, so the notification withdraws the replacement candidates and the
    // list can't pull the default back from the user's choice.
    preferences_.automaticSwitching = false;
    notifyObservers();
    setErrorMessage(std::nullopt);
    save();
    switchTo(chosen);
    policy_.decided();
    // True means the switch was attempted. Whether it failed shows in errorMessage and
    // failureCount.
    return true;
}

void DeviceSwitcher::setAutomaticSwitching(bool on)
{
    // Only turning on is refused during a block; turning off goes through.
    if (on && blockReason_)
        return;
    preferences_.automaticSwitching = on;
    if (!on)
        policy_.userChose();
    notifyObservers();
    setErrorMessage(std::nullopt);
    save();
    // Turning on reads the hardware again and enforces, and that refresh reports the decision
    // itself; pausing has to report it here.
    if (on)
        refresh(true);
    else
        policy_.decided();
}

bool DeviceSwitcher::listsDevice(const std::string& uid) const
{
    const auto lists = allLists(preferences_);
    return std::any_of(lists.begin(), lists.end(),
                       [&](const auto* list) { return positionOf(*list, uid).has_value(); });
}

std::optional<std::string> DeviceSwitcher::ownName(const std::string& uid) const
{
    // Looked up first because the rows of a renamed device show the user's name.
    if (const auto own = ownNames_.find(uid); own != ownNames_.end())
        return own->second;
    // Not renamed: what the rows show is the device's own name.
    for (const auto* list : allLists(preferences_))
        if (const auto position = positionOf(*list, uid))
            return (*list)[*position].name;
    return std::nullopt;
}

bool DeviceSwitcher::renameDevice(const std::string& uid, std::string_view name)
{
    // Fetched before the rename, which may change the rows it is read from.
    const auto own = ownName(uid);
    if (!own)
        return false;
    if (priorityList::rename(allLists(preferences_), devices_, preferences_.customNames, ownNames_, uid, *own, name)) {
        notifyObservers();
        save();
    }
    // True says that the uid is listed, not that the name changed; a rename without effect is
    // neither told nor saved.
    return true;
}

bool DeviceSwitcher::setHidden(const std::string& uid, bool hidden)
{
    if (!listsDevice(uid))
        return false;
    // Already in the wanted state: no save, and no enforcement that could move the default.
    if (hidden == isHidden(uid))
        return true;
    if (hidden)
        preferences_.hiddenUIDs.insert(uid);
    else
        preferences_.hiddenUIDs.erase(uid);
    // Hiding the current device moves on, as excluding it does.
    edited();
    return true;
}

std::string DeviceSwitcher::shownName(const AudioDevice& device) const
{
    // Falls back from the user's name to the active list's row and then to the name the device
    // reports, so a device in no list still gets a name.
    if (const auto custom = preferences_.customNames.find(device.uid); custom != preferences_.customNames.end())
        return custom->second;
    const auto& list = activeDevicePreferences();
    if (const auto position = positionOf(list, device.uid))
        return list[*position].name;
    return device.name;
}

void DeviceSwitcher::noteDeviceChange()
{
    settlingNotice_.noteDeviceChange(isSettling(), currentDevice(), devices_);
}

void DeviceSwitcher::followChange()
{
    if (!settlingNotice_.isFollowing())
        return;
    // A snapshot of the state as it is now. A block counts as switching being off, and shownName
    // lets the notice use the names the user sees.
    const SettlingNotice::Now now{preferences_.automaticSwitching && !blockReason_,
                                  isSettling(),
                                  currentDevice(),
                                  preferredDevice(),
                                  devices_,
                                  [this](const AudioDevice& device) { return shownName(device); }};
    if (auto change = settlingNotice_.follow(now, lastChange_))
        publishChange(std::move(*change));
}

void DeviceSwitcher::publishChange(std::optional<OutputChangeNotice> notice)
{
    // An absent notice withdraws the previous one. The count rises in both cases and before
    // observers are told, so they can tell a new notice with the same content from no news.
    lastChange_ = std::move(notice);
    ++changeCount_;
    notifyObservers();
}

} // namespace quillmere
