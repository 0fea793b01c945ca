#pragma once

#include "ApplicationOutputsModel.h"

#include "core/Devices.h"
#include "core/ProfileApplication.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QListView;
class QStackedLayout;

namespace quillmere {

class AmpCompactToggle;
class AmpInfoPopover;
class AmpPushButton;
class AmpSearchField;
class AmpSelectionList;
class ApplicationOutputDelegate;
class ApplicationRoutingController;
class KitText;
class ModelWatcher;
class SwitcherModel;

// The panel's application page: the routing switch, the search that also
// reaches installed applications, the list of applications with their
// outputs, the routing error and the footer with its information popover.
// Up and Down move through the list; Return, Space or a click on a row's
// selector opens its output list. Reads the routing controller and the
// model's devices; calls only the controller's setEnabled() and assign().
class ApplicationOutputsView : public QWidget {
    Q_OBJECT
public:
    using InstalledApplications = std::function<std::vector<ProfileApplication>()>;

    // `installed` lists the installed applications each time the page comes
    // on screen; by default the desktop's.
    ApplicationOutputsView(ApplicationRoutingController& routing, SwitcherModel& model,
                           InstalledApplications installed = {}, QWidget* parent = nullptr);
    ~ApplicationOutputsView() override;

    // The search belongs to the panel, which keeps it across page switches.
    QString searchText() const;
    void setSearchText(const QString& text);

    // False when the sound server refuses stream moves: the switch is then
    // disabled; outputs can still be chosen and are saved.
    void setRoutingAvailable(bool available);
    bool isRoutingAvailable() const { return routingAvailable_; }

    // Updates the page in place from the controller and the model. Runs by
    // itself once per event-loop turn after they change.
    void syncFromModel();
    // Reads the installed applications again (done whenever the page is shown).
    void reloadInstalled();

    void setInfoShown(bool shown);
    bool isInfoShown() const;
    QWidget* infoPopover() const;

    // What the page shows, for the panel and tests.
    const std::vector<ApplicationOutputState>& rows() const { return model_.rows(); }
    ApplicationOutputsModel* model() { return &model_; }
    QListView* list() const { return list_; }
    AmpCompactToggle* routingSwitch() const { return switch_; }
    AmpPushButton* retryButton() const { return retry_; }
    AmpPushButton* infoButton() const { return infoButton_; }
    QLineEdit* searchField() const { return search_; }
    QString hintText() const;
    QString errorText() const;
    // Title and hint of the empty state; empty while applications are listed.
    QStringList emptyStateTexts() const;

    // Opens the output list of an application's row; false when it isn't listed.
    bool openOutputList(const QString& applicationID);
    // The output list while one is open.
    AmpSelectionList* outputList() const;
    // Where a row's selector is drawn, in the list's viewport; empty when out of sight.
    QRect selectorRect(const QString& applicationID) const;

signals:
    void searchTextChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ListBox;

    void openOutputListAt(int row);
    void closeOutputList();
    void choose(const ProfileApplication& application, const QString& choiceID);

    ApplicationRoutingController& routing_;
    SwitcherModel& switcher_;
    InstalledApplications installedSource_;
    std::vector<ProfileApplication> installed_;
    ApplicationOutputsModel model_;
    bool routingAvailable_ = true;

    AmpCompactToggle* switch_;
    AmpSearchField* searchBox_;
    QLineEdit* search_;
    QListView* list_;
    ApplicationOutputDelegate* delegate_;
    QStackedLayout* listStack_;
    QWidget* emptyState_;
    KitText* emptyTitle_;
    KitText* emptyHint_;
    KitText* error_;
    KitText* hint_;
    AmpPushButton* retry_;
    AmpPushButton* infoButton_;
    AmpInfoPopover* info_;
    QPointer<AmpSelectionList> outputList_;
    // The application whose list is open: its row may move while it is.
    std::string outputListApplication_;
    ModelWatcher* routingWatcher_;
    ModelWatcher* modelWatcher_;
};

} // namespace quillmere
