/*
 * Carries two on/off settings between the switcher model and the Defaults store. The constructor
 * reads both keys and hands the values to the model; from then on each model notification leads to
 * saveChanges. That compares the model with saved_, which holds the values last read or passed to
 * write, and stores just the differences.
 */
#include "core/SwitcherSettings.h"

#include "core/Defaults.h"
#include "core/Diagnostics.h"
#include "core/SwitcherModel.h"

namespace quillmere {

namespace {

bool read(const Defaults& defaults, const char* key)
{
    try {
        return defaults.boolean(key).value_or(true);
    } catch (const std::exception& error) {
        diagnostics::report(diagnostics::Category::desktop, "Couldn't read ", key, ": ", error);
        return true;
    }
}

void write(Defaults& defaults, const char* key, bool value)
{
    try {
        defaults.setBoolean(key, value);
    } catch (const std::exception& error) {
        // The model keeps the value for this run.
        diagnostics::report(diagnostics::Category::desktop, "Couldn't save ", key, ": ", error);
    }
}

} // namespace

SwitcherSettings::SwitcherSettings(SwitcherModel& model, std::shared_ptr<Defaults> defaults)
    : model_(model)
    , defaults_(std::move(defaults))
{
    saved_.waitsForSleepingDisplay = read(*defaults_, waitsForSleepingDisplayKey);
    saved_.notifiesOutputChanges = read(*defaults_, notifiesOutputChangesKey);
    model_.setWaitsForSleepingDisplay(saved_.waitsForSleepingDisplay);
    model_.setNotifiesOutputChanges(saved_.notifiesOutputChanges);
    // Subscribed last: a notification between the two setters would find the second setting still
    // at the model's old value and store that over the one just read.
    observation_ = model_.observe([this] { saveChanges(); });
}

// Observers hear of every assignment: only a value that differs is written.
void SwitcherSettings::saveChanges()
{
    if (model_.waitsForSleepingDisplay() != saved_.waitsForSleepingDisplay) {
        // Updated before write, which reports a failure and returns, so a failed value isn't tried
        // again at the next notification.
        saved_.waitsForSleepingDisplay = model_.waitsForSleepingDisplay();
        write(*defaults_, waitsForSleepingDisplayKey, saved_.waitsForSleepingDisplay);
    }
    if (model_.notifiesOutputChanges() != saved_.notifiesOutputChanges) {
        saved_.notifiesOutputChanges = model_.notifiesOutputChanges();
        write(*defaults_, notifiesOutputChangesKey, saved_.notifiesOutputChanges);
    }
}

} // namespace quillmere
