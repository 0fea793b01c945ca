#pragma once

#include <QWidget>

#include <functional>

namespace quillmere {

class AmpPushButton;
class KitText;
class LoginItemController;
class SettingRow;
class SwitcherModel;

// The settings page: launch at login (with the approval hint and the login
// item's error), following system sounds, waiting for a display that sleeps,
// and the explanation.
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
    AmpPushButton* doneButton() const { return done_; }
    AmpPushButton* openLoginItemsButton() const { return openLoginItems_; }
    bool showsApprovalHint() const;
    // Empty while no error is shown.
    QString shownLoginError() const;
    QString explanation() const;

signals:
    void doneClicked();
    void openLoginItemsClicked();

private:
    SwitcherModel& model_;
    LoginItemController& loginItem_;
    bool hasRoutingController_;
    AmpPushButton* done_;
    SettingRow* launchAtLogin_;
    QWidget* approvalHint_;
    AmpPushButton* openLoginItems_;
    KitText* loginError_;
    SettingRow* systemSounds_;
    SettingRow* displaySleep_;
    KitText* explanation_;
};

} // namespace quillmere
