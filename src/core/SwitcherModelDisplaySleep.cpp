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

} // namespace

void SwitcherModel::setWaitsForSleepingDisplay(bool on)
{
    if (waitsForSleepingDisplay_ == on)
        return;
    waitsForSleepingDisplay_ = on;
    notifyObservers();
    if (!on && sleepingDisplayUID_) {
        endDisplayWait();
        applyPriority();
    }
    updateSilentOutput();
}

bool SwitcherModel::displayWaitApplies() const
{
    return waitsForSleepingDisplay_ && preferences_.automaticSwitching && !outputControlBlockReason_
        && silentOutputOf(*hardware_) != nullptr;
}

// Starts the wait when the display that was the current output is gone, or
// no longer plays while nothing else does; ends
// it when a listed output is the default again: the display back, or another
// one chosen elsewhere.
void SwitcherModel::followDisplaySleep(const std::optional<AudioDevice>& previousCurrent)
{
    if (sleepingDisplayUID_) {
        if (!displayWaitApplies() || currentDevice())
            endDisplayWait();
        return;
    }
    if (!previousCurrent || previousCurrent->transport != DeviceTransport::display || !displayWaitApplies())
        return;
    // A card's display port can stay listed a moment after its sink went (its
    // profile is still said to be available): no listed output playing tells it too.
    if (currentDevice() && std::any_of(devices_.begin(), devices_.end(), [&](const AudioDevice& device) {
            return device.uid == previousCurrent->uid;
        }))
        return;

    sleepingDisplayUID_ = previousCurrent->uid;
    notifyObservers();
    try {
        silentOutputOf(*hardware_)->useSilentOutput();
        silentOutputPrepared_ = true;
        setCurrentOutputID(hardware_->defaultOutputID());
    } catch (const std::exception& error) {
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
        model->switchesAutomatically_ = true;
        model->applyPriority();
        model->switchesAutomatically_ = false;
        model->updateSilentOutput();
        model->followOutputChange();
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
    notifyObservers();
}

// The silent output exists while a display is the current output (so that the
// server itself falls back to it when the display goes) and while waiting.
void SwitcherModel::updateSilentOutput()
{
    const auto current = currentDevice();
    const bool needed =
        displayWaitApplies() && (sleepingDisplayUID_ || (current && current->transport == DeviceTransport::display));
    if (!needed) {
        removeSilentOutput();
        return;
    }
    if (silentOutputPrepared_)
        return;
    try {
        silentOutputOf(*hardware_)->prepareSilentOutput();
        silentOutputPrepared_ = true;
    } catch (const std::exception& error) {
        diagnostics::report(diagnostics::Category::switching, "Couldn't prepare the silent output: ", error);
    }
}

void SwitcherModel::removeSilentOutput()
{
    if (!silentOutputPrepared_)
        return;
    silentOutputPrepared_ = false;
    if (auto* silent = silentOutputOf(*hardware_))
        silent->removeSilentOutput();
}

} // namespace quillmere
