#pragma once

#include "core/Observable.h"

#include <memory>

// The switcher model's own settings that are no part of the preferences
// document, each a Boolean under its own key: read into the model once, and
// written back whenever the model's value changes. Main thread only.
namespace quillmere {

class Defaults;
class SwitcherModel;

class SwitcherSettings {
public:
    static constexpr const char* waitsForSleepingDisplayKey = "quillmere.waitsForSleepingDisplay";
    static constexpr const char* notifiesOutputChangesKey = "quillmere.notifiesOutputChanges";

    // Both must outlive this object. A key that is missing or can't be read gives the default (on).
    SwitcherSettings(SwitcherModel& model, std::shared_ptr<Defaults> defaults);

private:
    struct Saved {
        bool waitsForSleepingDisplay = true;
        bool notifiesOutputChanges = true;
    };

    void saveChanges();

    SwitcherModel& model_;
    std::shared_ptr<Defaults> defaults_;
    Saved saved_;
    Observation observation_;
};

} // namespace quillmere
