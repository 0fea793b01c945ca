/*
 * Adapts the output side of the switcher model to the interface that a priority list reads and
 * commands. Unlike the input adapter, it talks to the model itself, with no separate switcher in
 * between. Two answers are more than a forwarded call: the error is picked from two sources, and
 * the reason for a block is reduced to yes or no.
 */
#include "panel/OutputListSource.h"

#include "core/SwitcherModel.h"

namespace quillmere {

// Keeps a reference only, so the model has to outlive this object.
OutputListSource::OutputListSource(SwitcherModel& model)
    : model_(model)
{
}

Observable& OutputListSource::observable() const
{
    return model_;
}

const PriorityListWords& OutputListSource::words() const
{
    // Created once, on the first call, and matched to the fields by position, so the order here
    // must follow the declaration of PriorityListWords.
    static const PriorityListWords words{
        QStringLiteral("output"),
        QStringLiteral("No output devices yet"),
        QStringLiteral("Connect headphones, speakers, or a display. Each one appears here so you can rank it."),
        QStringLiteral("The output is left unchanged until a device in your list connects, or you include one from "
                       "its ⋯ menu."),
        QStringLiteral("Drag to set priority. The first available output is used."),
        QStringLiteral("No output connected"),
        QStringLiteral("speaker.slash"),
        QString(),
    };
    return words;
}

// Reads the model's active preferences, so the entries are those of whatever set the model counts
// as active at the time of the call.
const std::vector<DevicePreference>& OutputListSource::entries() const
{
    return model_.activeDevicePreferences();
}

const std::vector<AudioDevice>& OutputListSource::devices() const
{
    return model_.devices();
}

std::optional<AudioDevice> OutputListSource::currentDevice() const
{
    return model_.currentDevice();
}

std::optional<AudioDevice> OutputListSource::preferredDevice() const
{
    return model_.preferredDevice();
}

bool OutputListSource::automaticSwitching() const
{
    return model_.automaticSwitching();
}

std::optional<std::string> OutputListSource::errorMessage() const
{
    // The model's own error comes first and hides a monitoring error. With both set, the list
    // shows the first; once that clears, the next call returns the monitoring error. With neither,
    // the result is empty.
    if (model_.errorMessage())
        return model_.errorMessage();
    return model_.monitoringError();
}

bool OutputListSource::isControlBlocked() const
{
    // Only the presence of a reason is passed on, not the reason. OutputPlate::sync() tests the
    // same value to disable its resume button.
    return model_.outputControlBlockReason().has_value();
}

bool OutputListSource::isHidden(const std::string& uid) const
{
    return model_.isHidden(uid);
}

bool OutputListSource::isRenamed(const std::string& uid) const
{
    return model_.isRenamed(uid);
}

std::optional<std::string> OutputListSource::ownName(const std::string& uid) const
{
    return model_.ownName(uid);
}

void OutputListSource::setAutomaticSwitching(bool on)
{
    model_.setAutomaticSwitching(on);
}

void OutputListSource::retry()
{
    model_.retry();
}

void OutputListSource::useNow(const std::string& uid)
{
    model_.useNow(uid);
}

void OutputListSource::move(const std::string& uid, int offset)
{
    model_.move(uid, offset);
}

void OutputListSource::moveToFirst(const std::string& uid)
{
    model_.moveToFirst(uid);
}

bool OutputListSource::moveToRankOf(const std::string& uid, const std::string& targetUID)
{
    return model_.moveToRankOf(uid, targetUID);
}

void OutputListSource::setEnabled(const std::string& uid, bool enabled)
{
    model_.setEnabled(uid, enabled);
}

void OutputListSource::forget(const std::string& uid)
{
    model_.forget(uid);
}

bool OutputListSource::rename(const std::string& uid, std::string_view name)
{
    return model_.renameDevice(uid, name);
}

bool OutputListSource::setHidden(const std::string& uid, bool hidden)
{
    return model_.setHidden(uid, hidden);
}

} // namespace quillmere
