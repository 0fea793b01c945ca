#pragma once

#include <QWidget>

#include <functional>

namespace quillmere {

class AmpPushButton;
class KitText;
class LoginItemController;
class SettingRow;
class SwitcherModel;

// The settings page: launch at login (with the login item's error), following
// system sounds, waiting for a display that sleeps, notifying of automatic
// switches, taking the output's microphone, and the explanation. An autostart entry needs no approval, so
// there is no approval hint.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(SwitcherModel& model, LoginItemController& loginItem, bool hasRoutingController,
                 QWidget* parent = nullptr);

    void syncFromModel();
    void syncFromLoginItem();

    SettingRow* launchAtLoginRow() const { return launchAtLogin_; }
    SettingRow* systemSoundsRow() const { return systemSounds_; }
    SettingRow* displaySleepRow() const { return displaySleep_; }
    SettingRow* outputChangesRow() const { return outputChanges_; }
    SettingRow* outputsMicrophoneRow() const { return outputsMicrophone_; }
    AmpPushButton* doneButton() const { return done_; }
    // Empty while no error is shown.
    QString shownLoginError() const;
    QString explanation() const;

signals:
    void doneClicked();

private:
    SwitcherModel& model_;
    LoginItemController& loginItem_;
    bool hasRoutingController_;
    AmpPushButton* done_;
    SettingRow* launchAtLogin_;
    KitText* loginError_;
    SettingRow* systemSounds_;
    SettingRow* displaySleep_;
    SettingRow* outputChanges_;
    SettingRow* outputsMicrophone_;
    KitText* explanation_;
};

} // namespace quillmere
