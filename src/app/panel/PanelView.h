#pragma once

#include "panel/PanelHeader.h"

#include <QWidget>

#include <functional>
#include <memory>

class QStackedWidget;

namespace quillmere {

class AmpCompactToggle;
class ApplicationOutputsView;
class ApplicationRoutingController;
class BlockNote;
class ErrorNotice;
class KitText;
class LoginItemAdapter;
class LoginItemController;
class PriorityListSource;
class OutputNavigation;
class OutputPlate;
class OutputSummaryCard;
class PanelFooter;
class PanelHeader;
class PanelScrollArea;
class PriorityListView;
class ProfileSelectorView;
class RoutingControllerAdapter;
class SettingsPage;
class SwitcherModel;
class SwitcherModelAdapter;

// The whole content of the panel: header, content well and footer, 408 wide,
// as high as its content. With a routing controller it shows layout A
// (navigation and pages), without one layout B (output plate, profile
// selector and priority list). It follows the model and the login item through their adapters, at
// most once per turn of the event loop. Ctrl+comma and (layout A) Ctrl+1 to
// Ctrl+3 work while its window is active; Ctrl+Q and Escape are the host window's.
// Main thread only.
class PanelView : public QWidget {
    Q_OBJECT

public:
    static constexpr int Width = 408;
    static constexpr int PageAreaHeight = 440;

    PanelView(SwitcherModel& model, LoginItemController& loginItem, ApplicationRoutingController* routing,
              QWidget* parent = nullptr);
    ~PanelView() override;

    // The panel's own view state.
    bool hasRoutingController() const { return routing_ != nullptr; }
    bool showsSettings() const { return showsSettings_; }
    PanelPage page() const { return page_; }
    bool showsApplications() const { return page_ == PanelPage::applications; }
    bool showsInputs() const { return page_ == PanelPage::defaultInput; }
    const QString& applicationSearch() const { return applicationSearch_; }
    void setShowsSettings(bool shows);
    // Chooses a page (layout A) and closes the settings.
    void showPage(PanelPage page);
    void showPage(bool applications) { showPage(applications ? PanelPage::applications : PanelPage::defaultOutput); }
    void setApplicationSearch(const QString& text);

    // Brings every section up to date with the model and the login item now
    // (the adapters do this on the next turn of the event loop by themselves).
    void syncNow();
    // Makes Tab follow the screen: header, navigation, the page from top to
    // bottom, footer. Runs by itself on the next turn after every change of
    // what is shown.
    void updateFocusChain();

    // What "SOUND SETTINGS…" does; by default it starts the desktop's sound
    // settings. It answers whether a program was started.
    void setSoundSettingsOpener(std::function<bool()> open);

    // The sections, for the host's focus handling, tests and the gallery.
    PanelHeader* header() const { return header_; }
    OutputNavigation* navigation() const { return navigation_; }
    OutputPlate* outputPlate() const { return plate_; }
    OutputSummaryCard* summaryCard() const { return summary_; }
    AmpCompactToggle* automaticSwitchingToggle() const { return automaticSwitching_; }
    BlockNote* blockNote() const { return blockNote_; }
    KitText* blockText() const { return blockText_; }
    ErrorNotice* errorNotice() const { return errorNotice_; }
    SettingsPage* settingsPage() const { return settings_; }
    PriorityListView* priorityList() const { return list_; }
    // Layout A's input page: its own switch, current input and list.
    AmpCompactToggle* inputSwitchingToggle() const { return inputSwitching_; }
    OutputSummaryCard* inputSummaryCard() const { return inputSummary_; }
    ErrorNotice* inputErrorNotice() const { return inputErrorNotice_; }
    PriorityListView* inputList() const { return inputList_; }
    // Layout A's application page; layout B's profile selector.
    ApplicationOutputsView* applicationOutputs() const { return applicationOutputs_; }
    ProfileSelectorView* profileSelector() const { return profileSelector_; }
    PanelFooter* footer() const { return footer_; }
    // The page now on screen in the content well.
    QWidget* currentPage() const;
    SwitcherModelAdapter* modelAdapter() const { return modelAdapter_; }
    LoginItemAdapter* loginItemAdapter() const { return loginItemAdapter_; }

signals:
    // The footer's QUIT: the host ends the program.
    void quitRequested();
    // A sound settings program was started: the host may close the popup.
    void soundSettingsOpened();
    void showsSettingsChanged(bool shows);
    void showsApplicationsChanged(bool shows);
    void pageChanged(PanelPage page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildLayoutA(QWidget* well);
    void buildLayoutB(QWidget* well);
    QWidget* buildDefaultOutputPage();
    QWidget* buildApplicationsPage();
    QWidget* buildInputPage();
    // Brings a page's hidden devices into sight when they are opened.
    void revealHiddenDevices(PriorityListView* list, QWidget* page, PanelScrollArea* scroll);
    void installShortcuts();
    void syncFromModel();
    void syncFromLoginItem();
    void showCurrentPage();
    void fitHeight();
    void scheduleFocusChain();

    SwitcherModel& model_;
    LoginItemController& loginItem_;
    ApplicationRoutingController* routing_;

    bool showsSettings_ = false;
    PanelPage page_ = PanelPage::defaultOutput;
    QString applicationSearch_;
    std::function<bool()> openSoundSettings_;

    std::unique_ptr<PriorityListSource> outputs_;
    std::unique_ptr<PriorityListSource> inputs_;
    SwitcherModelAdapter* modelAdapter_;
    LoginItemAdapter* loginItemAdapter_;
    RoutingControllerAdapter* routingAdapter_ = nullptr;

    PanelHeader* header_ = nullptr;
    OutputNavigation* navigation_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* defaultOutputPage_ = nullptr;
    QWidget* applicationsPage_ = nullptr;
    QWidget* inputPage_ = nullptr;
    PanelScrollArea* inputScroll_ = nullptr;
    AmpCompactToggle* inputSwitching_ = nullptr;
    OutputSummaryCard* inputSummary_ = nullptr;
    ErrorNotice* inputErrorNotice_ = nullptr;
    PanelScrollArea* inputErrorScroll_ = nullptr;
    PriorityListView* inputList_ = nullptr;
    PanelScrollArea* settingsScroll_ = nullptr;
    // The default output page scrolls only when the hidden devices, opened, make it taller than its area.
    PanelScrollArea* defaultOutputScroll_ = nullptr;
    OutputPlate* plate_ = nullptr;
    OutputSummaryCard* summary_ = nullptr;
    AmpCompactToggle* automaticSwitching_ = nullptr;
    BlockNote* blockNote_ = nullptr;
    BlockNote* inputBlockNote_ = nullptr;
    QWidget* blockTextHolder_ = nullptr;
    KitText* blockText_ = nullptr;
    ErrorNotice* errorNotice_ = nullptr;
    PanelScrollArea* errorScroll_ = nullptr;
    SettingsPage* settings_ = nullptr;
    PriorityListView* list_ = nullptr;
    ApplicationOutputsView* applicationOutputs_ = nullptr;
    ProfileSelectorView* profileSelector_ = nullptr;
    PanelFooter* footer_ = nullptr;
    bool fittingHeight_ = false;
    bool focusChainPending_ = false;
};

} // namespace quillmere
