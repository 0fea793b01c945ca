#pragma once

#include "AmpChoice.h"

#include "core/Devices.h"
#include "core/ProfileApplication.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class AmpCompactToggle;
class AmpInfoPopover;
class AmpPushButton;
class AmpSearchField;
class AmpSelector;
class ApplicationRoutingController;
class KitText;
class ModelWatcher;
class SwitcherModel;

// One application's row: icon, name, output selector and status line.
class ApplicationOutputRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        ProfileApplication application;
        bool hasAssignment = false;
        bool isConnected = true;
        QString selection;
        std::optional<QString> displayTitle;
        QString selectorTooltip;
        // The second line, and whether it is the disconnected warning.
        QString statusLine;
        bool isWarning = false;
    };

    explicit ApplicationOutputRow(QWidget* parent = nullptr);

    void setState(const State& state, const AmpChoices& choices);
    const State& state() const { return state_; }
    AmpSelector* selector() const { return selector_; }
    // The second line's text; empty when none is shown.
    QString statusLine() const;
    bool isTinted() const { return state_.hasAssignment; }

signals:
    void outputChosen(const QString& choiceID);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Icon;
    class StatusLine;

    State state_;
    Icon* icon_;
    KitText* name_;
    AmpSelector* selector_;
    StatusLine* status_;
};

// The panel's application page: the routing switch, the search that also
// reaches installed applications, one row per application with its output,
// the routing error and the footer with its information popover. Reads the
// routing controller and the model's devices; calls only the controller's
// setEnabled() and assign().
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
    const std::vector<ProfileApplication>& visibleApplications() const { return visible_; }
    ApplicationOutputRow* row(const QString& applicationID) const;
    AmpCompactToggle* routingSwitch() const { return switch_; }
    AmpPushButton* retryButton() const { return retry_; }
    AmpPushButton* infoButton() const { return infoButton_; }
    QLineEdit* searchField() const { return search_; }
    QString hintText() const;
    QString errorText() const;
    // Title and hint of the empty state; empty while applications are listed.
    QStringList emptyStateTexts() const;
    QScrollArea* scrollArea() const { return scroll_; }

    // The selector options: "Unchanged", then the devices, virtual ones last.
    static AmpChoices outputChoices(const std::vector<AudioDevice>& devices);
    // The applications listed for a search: running and assigned ones, plus
    // installed ones while a search is typed; each id once, by name.
    static std::vector<ProfileApplication> visibleApplications(const std::vector<ProfileApplication>& routed,
                                                               const std::vector<ProfileApplication>& installed,
                                                               const QString& search);

signals:
    void searchTextChanged(const QString& text);
    // Other rows came into sight or changed places: the panel's Tab order follows.
    void rowsPlaced();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ListBox;

    // Places the rows: heights for every listed application, widgets only
    // for those in sight.
    void relayout();
    void placeRows();
    int rowHeight(const ApplicationOutputRow::State& state, int width);
    ApplicationOutputRow* makeRow(const QString& id);
    ApplicationOutputRow::State rowState(const ProfileApplication& application) const;
    void choose(const ProfileApplication& application, const QString& choiceID);

    ApplicationRoutingController& routing_;
    SwitcherModel& model_;
    InstalledApplications installedSource_;
    std::vector<ProfileApplication> installed_;
    std::vector<ProfileApplication> visible_;
    AmpChoices choices_;
    bool routingAvailable_ = true;

    AmpCompactToggle* switch_;
    AmpSearchField* searchBox_;
    QLineEdit* search_;
    QScrollArea* scroll_;
    QWidget* rowsHost_;
    QWidget* emptyState_;
    KitText* emptyTitle_;
    KitText* emptyHint_;
    KitText* error_;
    KitText* hint_;
    AmpPushButton* retry_;
    AmpPushButton* infoButton_;
    AmpInfoPopover* info_;
    // One row widget per application id, made when it first comes into sight
    // and reused; the listed applications' states, heights and tops.
    struct Measured {
        ApplicationOutputRow::State state;
        int width = -1;
        int height = 0;
    };
    QHash<QString, ApplicationOutputRow*> rows_;
    // Node-based, so the pointers in listed_ stay valid as entries are added.
    std::unordered_map<std::string, Measured> measured_;
    std::vector<const Measured*> listed_;
    std::vector<int> tops_;
    std::vector<ApplicationOutputRow*> shown_;
    KitText* nameMeasure_;
    KitText* statusMeasure_;
    int selectorHeight_ = 0;
    ModelWatcher* routingWatcher_;
    ModelWatcher* modelWatcher_;
};

} // namespace quillmere
