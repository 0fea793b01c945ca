#pragma once

#include <functional>

class QWidget;

namespace quillmere {

class ApplicationRoutingController;
class LoginItemController;
class SwitcherModel;

// Builds the panel over the engine objects it shows; onQuit runs when the
// panel asks to quit, onSoundSettingsOpened when it started the sound
// settings. routing may be null: the layout without routing.
QWidget* createPanel(SwitcherModel& model, LoginItemController& loginItem, ApplicationRoutingController* routing,
                     std::function<void()> onQuit, std::function<void()> onSoundSettingsOpened = {});

} // namespace quillmere
