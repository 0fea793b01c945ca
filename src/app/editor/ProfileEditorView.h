/*
 * Declares the profile editor's form, the rows it lists for application rules and the dialog that
 * asks before a deletion. The form and its rows hold the same kind of model by reference, so that
 * model must outlive them. Accessors hand out child widgets as plain pointers, which lets the
 * window and the gallery drive the form without owning its parts. The two sheets are opened
 * through askToDelete and showPicker and are then reached through deleteSheet and picker, which
 * give null when no such dialog exists.
 */
#pragma once

#include "AmpChoice.h"
#include "core/Devices.h"
#include "core/ProfileApplication.h"
#include "editor/ProfileApplicationPicker.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class AmpPilotLamp;
class AmpPushButton;
class AmpSelector;
class AmpTextField;
class AmpToggle;
class KitText;
class ModelWatcher;

class SwitcherModel;

// The question before a profile is deleted.
class AmpDeleteProfileView : public QDialog {
    Q_OBJECT
public:
    AmpDeleteProfileView(const QString& name, QWidget* parent = nullptr);

    QString name() const { return name_; }
    AmpPushButton* confirmButton() const { return confirm_; }
    AmpPushButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Held by value, so name() gives the same answer if the profile is renamed or removed in the
    // model while the question is open.
    QString name_;
    AmpPushButton* confirm_;
    AmpPushButton* cancel_;
};

// One application rule: rank, switch, application, profile, order and remove.
class ProfileRuleRow : public QWidget {
    Q_OBJECT
public:
    explicit ProfileRuleRow(SwitcherModel& model, QWidget* parent = nullptr);

    void setRule(const ApplicationProfileRule& rule, int index, int count, bool isRunning, const AmpChoices& choices);
    // Refers to the row's own copy, not to the model's rule. Copy the result if it has to outlast
    // the row or another call to setRule.
    const ApplicationProfileRule& rule() const { return rule_; }
    AmpToggle* enableSwitch() const { return enable_; }
    AmpSelector* profileSelector() const { return profile_; }
    AmpPushButton* upButton() const { return up_; }
    AmpPushButton* downButton() const { return down_; }
    AmpPushButton* removeButton() const { return remove_; }
    QString rankText() const;
    QString runningText() const;

private:
    SwitcherModel& model_;
    ApplicationProfileRule rule_;
    KitText* rank_;
    AmpToggle* enable_;
    KitText* name_;
    KitText* running_;
    AmpSelector* profile_;
    AmpPushButton* up_;
    AmpPushButton* down_;
    AmpPushButton* remove_;
};

// Profiles and application rules, edited through the model's operations; the
// view keeps only the form's transient state.
class ProfileEditorView : public QWidget {
    Q_OBJECT
public:
    using InstalledApplications = std::function<std::vector<ProfileApplication>()>;

    // ProfileEditorWindow passes an empty function for installed, so the class has to work without
    // one. The gallery passes a lambda instead, to show a fixed list of applications.
    explicit ProfileEditorView(SwitcherModel& model, InstalledApplications installed = {}, QWidget* parent = nullptr);
    ~ProfileEditorView() override;

    void syncFromModel();

    // The form, for the window and tests.
    AmpSelector* editSelector() const { return editSelector_; }
    AmpPushButton* deleteButton() const { return delete_; }
    AmpTextField* renameField() const { return renameField_; }
    AmpPushButton* renameButton() const { return renameButton_; }
    AmpTextField* newNameField() const { return newNameField_; }
    AmpPushButton* createButton() const { return createButton_; }
    AmpPushButton* rulesButton() const { return rulesButton_; }
    AmpSelector* targetSelector() const { return targetSelector_; }
    AmpPushButton* addApplicationButton() const { return addButton_; }
    QScrollArea* ruleList() const { return ruleList_; }
    QWidget* rulePlaceholder() const { return placeholder_; }
    std::vector<ProfileRuleRow*> ruleRows() const;
    QString targetProfileID() const { return targetProfileID_; }
    QString statusProfileName() const;
    QString statusOutputText() const;
    AmpPilotLamp* lamp() const { return lamp_; }

    // The sheets while they are open.
    AmpDeleteProfileView* deleteSheet() const { return deleteSheet_; }
    ProfileApplicationPicker* picker() const { return picker_; }

    void createProfile();
    void renameProfile();
    void askToDelete();
    void showPicker();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Only named here, since a pointer is enough for this header. Their definitions can change
    // without rebuilding the files that include it.
    class Header;
    class StatusStrip;

    void syncFields();
    void updateButtons();
    AmpChoices profileChoices() const;

    SwitcherModel& model_;
    InstalledApplications installed_;
    QString targetProfileID_;
    // Two layers keep two kinds of empty apart: the outer one is empty while no value has been
    // stored, the inner one when the stored value is "no profile".
    std::optional<std::optional<std::string>> lastActiveProfileID_;

    AmpPilotLamp* lamp_;
    AmpSelector* editSelector_;
    AmpPushButton* delete_;
    QWidget* renameRow_;
    AmpTextField* renameField_;
    AmpPushButton* renameButton_;
    AmpTextField* newNameField_;
    AmpPushButton* createButton_;
    AmpPushButton* rulesButton_;
    QScrollArea* ruleList_;
    QWidget* ruleHost_;
    QVBoxLayout* ruleLayout_;
    QWidget* placeholder_;
    AmpSelector* targetSelector_;
    AmpPushButton* addButton_;
    StatusStrip* status_;
    // Neither this table nor ordered_ owns its rows. A row that is destroyed has to leave both, or
    // a dangling pointer stays behind.
    QHash<QString, ProfileRuleRow*> rows_;
    std::vector<ProfileRuleRow*> ordered_;
    // QPointer turns null by itself when the dialog is destroyed, so callers must test it after
    // events have run.
    QPointer<AmpDeleteProfileView> deleteSheet_;
    QPointer<ProfileApplicationPicker> picker_;
    ModelWatcher* watcher_;
};

} // namespace quillmere
