// A monitor that goes to sleep takes its sink with it: automatic switching
// waits a while for it before falling back, so that the sound doesn't jump to
// the speakers and back. Meanwhile a hidden silent output is the default.
#include "core/Diagnostics.h"
#include "core/SwitcherModel.h"

#include <algorithm>

namespace quillmere {

namespace {

SilentOutputHolding* silentOutputOf(AudioHardwareControlling& hardware)
{
    return dynamic_cast<SilentOutputHolding*>(&hardware);
}

// The same physical device, also when it came back under another uid (a name suffix, a new port).
bool sameDevice(const AudioDevice& a, const AudioDevice& b)
{
    return a.uid == b.uid || (!a.identity.empty() && a.identity == b.identity);
}

} // namespace

void SwitcherModel::setWaitsForSleepingDisplay(bool on)
{
    if (waitsForSleepingDisplay_ == on)
        return;
    waitsForSleepingDisplay_ = on;
    notifyObservers();
    if (!on && sleepingDisplayUID_) {
        endDisplayWait();
        outputs_->applyPriority();
    }
    updateSilentOutput();
}

bool SwitcherModel::displayWaitApplies() const
{
    return waitsForSleepingDisplay_ && outputs_->automaticSwitching() && !outputs_->blockReason()
        && silentOutputOf(*hardware_) != nullptr;
}

// Starts the wait when the display that was the current output is gone; ends
// it when a listed output is the default again: the display back, or another
// one chosen elsewhere.
void SwitcherModel::followDisplaySleep(const std::optional<AudioDevice>& previousCurrent)
{
    if (sleepingDisplayUID_) {
        if (!displayWaitApplies() || outputs_->currentDevice())
            endDisplayWait();
        return;
    }
    if (!previousCurrent || previousCurrent->transport != DeviceTransport::display || !displayWaitApplies())
        return;
    const auto& devices = outputs_->devices();
    if (std::any_of(devices.begin(), devices.end(),
                    [&](const AudioDevice& device) { return sameDevice(device, *previousCurrent); }))
        return;

    sleepingDisplayUID_ = previousCurrent->uid;
    sleepingDisplay_ = previousCurrent;
    notifyObservers();
    try {
        silentOutputWanted_ = true;
        silentOutputOf(*hardware_)->useSilentOutput();
        outputs_->readDefaultAgain();
    } catch (const std::exception& error) {
        silentOutputWanted_.reset(); // asked for again at the next refresh
        // Without it the wait still keeps the sound off the next device's list.
        diagnostics::report(diagnostics::Category::switching, "Couldn't use the silent output: ", error);
    }
    std::weak_ptr<SwitcherModel> weakModel = weak_from_this();
    displayWaitTask_ = mainQueue_->postAfter(displaySleepWait, [weakModel] {
        const auto model = weakModel.lock();
        if (!model)
            return;
        model->displayWaitTask_.reset();
        model->endDisplayWait();
        model->outputs_->applyPriorityAutomatically();
        model->updateSilentOutput();
    });
}

void SwitcherModel::endDisplayWait()
{
    if (displayWaitTask_) {
        mainQueue_->cancel(*displayWaitTask_);
        displayWaitTask_.reset();
    }
    if (!sleepingDisplayUID_)
        return;
    sleepingDisplayUID_.reset();
    sleepingDisplay_.reset();
    notifyObservers();
}

bool SwitcherModel::keepsWaiting()
{
    if (listAwaitsSleepingDisplay())
        return true;
    endDisplayWait();
    return false;
}

bool SwitcherModel::listAwaitsSleepingDisplay() const
{
    if (!sleepingDisplay_)
        return false;
    const auto& devices = outputs_->devices();
    if (std::any_of(devices.begin(), devices.end(),
                    [&](const AudioDevice& device) { return sameDevice(device, *sleepingDisplay_); }))
        return false; // back
    auto withDisplay = devices;
    withDisplay.push_back(*sleepingDisplay_);
    const auto chosen =
        DevicePriority::preferredDevice(activeDevicePreferences(), withDisplay, outputs_->preferences().hiddenUIDs);
    return chosen && chosen->uid == sleepingDisplay_->uid;
}

// The silent output exists while a display is the current output (so that the
// server itself falls back to it when the display goes) and while waiting.
void SwitcherModel::updateSilentOutput()
{
    const auto current = outputs_->currentDevice();
    const bool needed =
        displayWaitApplies() && (sleepingDisplayUID_ || (current && current->transport == DeviceTransport::display));
    if (!needed) {
        removeSilentOutput();
        return;
    }
    if (silentOutputWanted_ == true)
        return;
    try {
        silentOutputWanted_ = true;
        silentOutputOf(*hardware_)->prepareSilentOutput();
    } catch (const std::exception& error) {
        silentOutputWanted_.reset(); // asked for again at the next refresh
        diagnostics::report(diagnostics::Category::switching, "Couldn't prepare the silent output: ", error);
    }
}

void SwitcherModel::removeSilentOutput()
{
    if (silentOutputWanted_ == false)
        return;
    silentOutputWanted_ = false;
    if (auto* silent = silentOutputOf(*hardware_))
        silent->removeSilentOutput();
}

} // namespace quillmere
