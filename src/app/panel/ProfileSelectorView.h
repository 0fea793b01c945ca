#pragma once

#include "AmpChoice.h"

#include <QWidget>

namespace quillmere {

class AmpPushButton;
class AmpSelector;
class KitText;
class ModelWatcher;
class SwitcherModel;

// The well of the panel without routing: how the active priority list is
// chosen (application rules, the Default list or a profile), why it is the
// one in force, and "Manage", which opens the one profile editor window.
class ProfileSelectorView : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSelectorView(SwitcherModel& model, QWidget* parent = nullptr);

    void syncFromModel();

    AmpSelector* selector() const { return selector_; }
    AmpPushButton* manageButton() const { return manage_; }
    QString statusText() const;

    static AmpChoices profileChoices(const SwitcherModel& model);
    static QString statusLine(const SwitcherModel& model);

signals:
    // After "Manage" opened or raised the editor window.
    void manageRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SwitcherModel& model_;
    AmpSelector* selector_;
    AmpPushButton* manage_;
    KitText* status_;
    ModelWatcher* watcher_;
};

} // namespace quillmere
