/*
 * Adapts the input side of the switcher model to the interface that a priority list reads and
 * commands. Calls go straight to the DeviceSwitcher taken from the model at construction, so no
 * list state is kept here and a getter answers with what the switcher holds at that moment. Three
 * answers come from elsewhere: the observable is the whole model, the texts are fixed, and control
 * is never reported as blocked.
 */
#include "panel/InputListSource.h"

#include "core/DeviceSwitcher.h"
#include "core/SwitcherModel.h"

namespace quillmere {

// Both references are bound once and own nothing, so the model and its input switcher have to
// outlive this object.
InputListSource::InputListSource(SwitcherModel& model)
    : model_(model)
    , inputs_(model.inputs())
{
}

// The model tells its observers of the input side's changes too.
Observable& InputListSource::observable() const
{
    return model_;
}

const PriorityListWords& InputListSource::words() const
{
    // Built on the first call and shared by all instances, so the returned reference stays valid
    // after this object is gone. The values are matched to the fields by position: two swapped
    // strings would still compile and show up in the wrong place.
    static const PriorityListWords words{
        QStringLiteral("input"),
        QStringLiteral("No input devices yet"),
        QStringLiteral("Connect a headset, a webcam, or a microphone. Each one appears here so you can rank it."),
        QStringLiteral("The input is left unchanged until a device in your list connects, or you include one from "
                       "its ⋯ menu."),
        QStringLiteral("Drag to set priority. The first available input is used."),
        QStringLiteral("No input connected"),
        QStringLiteral("mic.slash"),
        // A transport's symbol is a speaker or headphones: a microphone says which list this is.
        QStringLiteral("mic"),
    };
    return words;
}

// Hands on a reference, not a snapshot; a caller that changes the list while reading it needs its
// own copy.
const std::vector<DevicePreference>& InputListSource::entries() const
{
    return inputs_.devicePreferences();
}

const std::vector<AudioDevice>& InputListSource::devices() const
{
    return inputs_.devices();
}

std::optional<AudioDevice> InputListSource::currentDevice() const
{
    return inputs_.currentDevice();
}

std::optional<AudioDevice> InputListSource::preferredDevice() const
{
    return inputs_.preferredDevice();
}

bool InputListSource::automaticSwitching() const
{
    return inputs_.automaticSwitching();
}

std::optional<std::string> InputListSource::errorMessage() const
{
    return inputs_.errorMessage();
}

// Nothing holds the inputs back: the other copy's block is the outputs'.
bool InputListSource::isControlBlocked() const
{
    return false;
}

bool InputListSource::isHidden(const std::string& uid) const
{
    return inputs_.isHidden(uid);
}

bool InputListSource::isRenamed(const std::string& uid) const
{
    return inputs_.isRenamed(uid);
}

std::optional<std::string> InputListSource::ownName(const std::string& uid) const
{
    return inputs_.ownName(uid);
}

void InputListSource::setAutomaticSwitching(bool on)
{
    inputs_.setAutomaticSwitching(on);
}

void InputListSource::retry()
{
    inputs_.retry();
}

// The switcher's result is dropped, since this override has no return value to pass it on.
void InputListSource::useNow(const std::string& uid)
{
    (void)inputs_.useNow(uid);
}

void InputListSource::move(const std::string& uid, int offset)
{
    inputs_.move(uid, offset);
}

void InputListSource::moveToFirst(const std::string& uid)
{
    inputs_.moveToFirst(uid);
}

bool InputListSource::moveToRankOf(const std::string& uid, const std::string& targetUID)
{
    return inputs_.moveToRankOf(uid, targetUID);
}

void InputListSource::setEnabled(const std::string& uid, bool enabled)
{
    inputs_.setEnabled(uid, enabled);
}

void InputListSource::forget(const std::string& uid)
{
    inputs_.forget(uid);
}

bool InputListSource::rename(const std::string& uid, std::string_view name)
{
    return inputs_.renameDevice(uid, name);
}

bool InputListSource::setHidden(const std::string& uid, bool hidden)
{
    return inputs_.setHidden(uid, hidden);
}

} // namespace quillmere
