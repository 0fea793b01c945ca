/*
 * Builds the panel's widget tree once, in one of two layouts fixed by whether a routing controller
 * was passed in, and afterwards pushes state into it. User actions go out to the model, the input
 * engine or the view's own flags; model and login item changes come back through the adapters into
 * the two sync methods, which reread what they show instead of tracking differences.
 * showCurrentPage turns showsSettings_ and page_ into what the well displays. Page changes and
 * model syncs also request a new tab order, gathered into one run per turn of the event loop. The
 * height follows the layout through LayoutRequest events.
 */
#include "panel/PanelView.h"

#include "core/ApplicationRoutingController.h"
#include "core/SwitcherModel.h"
#include "desktop/LoginItemController.h"
#include "desktop/SoundSettings.h"
#include "panel/ApplicationOutputsView.h"
#include "panel/EngineAdapters.h"
#include "panel/HiddenDevicesView.h"
#include "panel/OutputSections.h"
#include "panel/PanelFooter.h"
#include "panel/PanelHeader.h"
#include "panel/PanelParts.h"
#include "panel/PanelTexts.h"
#include "panel/PriorityListSource.h"
#include "panel/PriorityListView.h"
#include "panel/ProfileSelectorView.h"
#include "panel/SettingsPage.h"

#include "AmpToggle.h"
#include "FocusChain.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Palette.h"
#include "Surfaces.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// The content well: canvas in a rounded rectangle with a faint white edge. It
// also casts the output plate's shadow, which falls outside the plate.
class ContentWell : public QWidget {
public:
    explicit ContentWell(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("contentWell"));
    }

    // The child must be a direct child of the well, because its geometry is used as it stands in
    // the well's own coordinates. The pointer is guarded, so it turns null when the child is
    // deleted.
    void setShadowedChild(QWidget* child) { shadowed_ = child; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = KitPainting::roundedRect(QRectF(rect()), 8);
        painter.fillPath(shape, Palette::canvas(this));
        // The alpha is a fraction of 255: 0.05 * 255 = 12.75, rounded to 13.
        KitPainting::strokeInside(painter, shape, QColor(255, 255, 255, qRound(0.05 * 255)), 1);
        if (shadowed_ && shadowed_->isVisible()) {
            const QPainterPath plate = KitPainting::roundedRect(QRectF(shadowed_->geometry()), 5);
            KitPainting::paintShadow(painter, plate, QColor(0, 0, 0, qRound(0.30 * 255)), 2, QPointF(0, 2));
        }
    }

private:
    QPointer<QWidget> shadowed_;
};

} // namespace

// The model, the login item and the routing controller are kept by reference or pointer, not
// owned, so they must outlive the panel. A null routing controller is valid and selects layout B
// for the panel's whole life.
PanelView::PanelView(SwitcherModel& model, LoginItemController& loginItem, ApplicationRoutingController* routing,
                     QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , loginItem_(loginItem)
    , routing_(routing)
    , openSoundSettings_([] { return openSoundSettings(); })
    , outputs_(PriorityListSource::outputsOf(model))
    , inputs_(PriorityListSource::inputsOf(model))
    , modelAdapter_(new SwitcherModelAdapter(model, this))
    , loginItemAdapter_(new LoginItemAdapter(loginItem, this))
{
    KitAccessibility::install();
    setObjectName(QStringLiteral("panelView"));
    setAccessibleName(QStringLiteral("Quillmere"));
    setFixedWidth(Width);
    if (routing_)
        routingAdapter_ = new RoutingControllerAdapter(*routing_, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PanelHeader(routing_ != nullptr);
    column->addWidget(header_);

    auto* well = new ContentWell;
    auto* wellHolder = new QVBoxLayout;
    wellHolder->setContentsMargins(8, 0, 8, 8);
    wellHolder->addWidget(well);
    column->addLayout(wellHolder);
    // Either builder sets settings_ and list_, which the connections and the first sync below use
    // without a null check.
    if (routing_)
        buildLayoutA(well);
    else
        buildLayoutB(well);

    footer_ = new PanelFooter;
    column->addWidget(footer_);

    connect(header_, &PanelHeader::settingsButtonClicked, this, [this] { setShowsSettings(!showsSettings_); });
    connect(settings_, &SettingsPage::doneClicked, this, [this] { setShowsSettings(false); });
    // The opener is read at the click, not here, so one set later with setSoundSettingsOpener
    // takes effect. An empty function counts as a failed start.
    connect(footer_, &PanelFooter::soundSettingsClicked, this, [this] {
        const bool opened = openSoundSettings_ && openSoundSettings_();
        footer_->setSoundSettingsFailed(!opened);
        if (opened)
            emit soundSettingsOpened();
    });
    connect(footer_, &PanelFooter::quitClicked, this, &PanelView::quitRequested);
    connect(modelAdapter_, &SwitcherModelAdapter::changed, this, &PanelView::syncFromModel);
    connect(list_, &PriorityListView::tabOrderChanged, this, &PanelView::scheduleFocusChain);
    // Layout B builds no input list.
    if (inputList_)
        connect(inputList_, &PriorityListView::tabOrderChanged, this, &PanelView::scheduleFocusChain);
    connect(loginItemAdapter_, &LoginItemAdapter::changed, this, &PanelView::syncFromLoginItem);
    installShortcuts();

    // The adapters report changes, so the starting state is pulled in by hand. The height comes
    // last because it depends on the texts and on which sections are visible.
    showCurrentPage();
    syncFromModel();
    syncFromLoginItem();
    fitHeight();
}

// The widgets go before the list sources they ask: a row's rename that ends
// as it goes still reaches its list.
PanelView::~PanelView()
{
    // Left to the QWidget destructor, the children would go only after outputs_ and inputs_ were
    // destroyed, and the lists hold references to those. Direct children are enough, as each
    // deletes its own; the adapters aren't widgets looked up here and go later.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// The order matters: a page must be built before its scroll area wraps it, and revealHiddenDevices
// needs the list, the page and the scroll area all in place.
void PanelView::buildLayoutA(QWidget* well)
{
    auto* content = new QVBoxLayout(well);
    content->setContentsMargins(8, 8, 8, 12);
    content->setSpacing(12);

    navigation_ = new OutputNavigation;
    content->addWidget(navigation_);
    // showPage also has a bool overload, so the connection has to name the one that takes a
    // PanelPage.
    connect(navigation_, &OutputNavigation::pageChosen, this, qOverload<PanelPage>(&PanelView::showPage));

    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("pageArea"));
    // With a fixed height, switching between a short page and a long one leaves the page area's
    // size alone; longer content has to scroll inside it.
    pages_->setFixedHeight(PageAreaHeight);
    defaultOutputPage_ = buildDefaultOutputPage();
    applicationsPage_ = buildApplicationsPage();
    auto* settingsHolder = new QWidget;
    auto* settingsColumn = new QVBoxLayout(settingsHolder);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    settingsColumn->setSpacing(0);
    settings_ = new SettingsPage(model_, loginItem_, true);
    settingsColumn->addWidget(settings_);
    settingsColumn->addStretch(1);
    settingsScroll_ = new PanelScrollArea(settingsHolder);
    settingsScroll_->setObjectName(QStringLiteral("settingsScroll"));
    defaultOutputScroll_ = new PanelScrollArea(defaultOutputPage_);
    defaultOutputScroll_->setObjectName(QStringLiteral("defaultOutputScroll"));
    revealHiddenDevices(list_, defaultOutputPage_, defaultOutputScroll_);
    inputPage_ = buildInputPage();
    inputScroll_ = new PanelScrollArea(inputPage_);
    inputScroll_->setObjectName(QStringLiteral("defaultInputScroll"));
    revealHiddenDevices(inputList_, inputPage_, inputScroll_);
    pages_->addWidget(defaultOutputScroll_);
    pages_->addWidget(applicationsPage_);
    pages_->addWidget(inputScroll_);
    pages_->addWidget(settingsScroll_);
    content->addWidget(pages_);
}

// Returns the page without a parent; buildLayoutA hands it to a scroll area. It also sets list_
// and the output notices that syncFromModel fills.
QWidget* PanelView::buildDefaultOutputPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("defaultOutputPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    automaticSwitching_ = new AmpCompactToggle(QStringLiteral("Automatic switching"));
    automaticSwitching_->setObjectName(QStringLiteral("automaticSwitchingToggle"));
    column->addWidget(automaticSwitching_);
    // clicked comes from the user, while toggled would also fire on setChecked. That keeps
    // syncFromModel from writing the model's own value back to it.
    connect(automaticSwitching_, &AmpCompactToggle::clicked, this,
            [this] { model_.setAutomaticSwitching(automaticSwitching_->isChecked()); });

    summary_ = new OutputSummaryCard;
    column->addWidget(summary_);

    blockNote_ = new BlockNote;
    column->addWidget(blockNote_);

    errorNotice_ = new ErrorNotice;
    errorScroll_ = new PanelScrollArea(errorNotice_, 70);
    errorScroll_->setObjectName(QStringLiteral("errorScroll"));
    column->addWidget(errorScroll_);
    connect(errorNotice_, &ErrorNotice::retryClicked, this, [this] { model_.retry(); });

    list_ = new PriorityListView(*outputs_, true);
    column->addWidget(list_);
    column->addStretch(1);
    return page;
}

// Opened, the hidden devices come into sight once the page has made room for them.
void PanelView::revealHiddenDevices(PriorityListView* list, QWidget* page, PanelScrollArea* scroll)
{
    // The connection acts on opening alone; closing leaves the scroll position to the scroll area.
    connect(list->hiddenDevices()->toggle(), &QAbstractButton::toggled, this, [this, list, page, scroll](bool open) {
        if (!open)
            return;
        // The wait of one turn lets the opened section take effect first. The layout is then
        // activated by hand, since scrolling against the old geometry would stop short of the new
        // rows. With the panel as context, the call is dropped if the panel is deleted meanwhile.
        QTimer::singleShot(0, this, [list, page, scroll] {
            page->layout()->activate();
            scroll->ensureWidgetVisible(list->hiddenDevices(), 0, 0);
        });
    });
}

// The input list's page: its own switch, the current input and the list.
QWidget* PanelView::buildInputPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("defaultInputPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    inputSwitching_ = new AmpCompactToggle(QStringLiteral("Automatic switching"));
    inputSwitching_->setObjectName(QStringLiteral("inputSwitchingToggle"));
    column->addWidget(inputSwitching_);
    // This goes to the input engine directly, whereas the output page's switch goes through the
    // model, so each page's switch has its own setting call.
    connect(inputSwitching_, &AmpCompactToggle::clicked, this,
            [this] { inputs_->list().setAutomaticSwitching(inputSwitching_->isChecked()); });

    inputSummary_ = new OutputSummaryCard;
    inputSummary_->setObjectName(QStringLiteral("inputSummaryCard"));
    column->addWidget(inputSummary_);

    // The installed copy holds the inputs too.
    inputBlockNote_ = new BlockNote;
    inputBlockNote_->setObjectName(QStringLiteral("inputBlockNote"));
    column->addWidget(inputBlockNote_);

    inputErrorNotice_ = new ErrorNotice;
    inputErrorNotice_->setObjectName(QStringLiteral("inputErrorNotice"));
    inputErrorScroll_ = new PanelScrollArea(inputErrorNotice_, 70);
    inputErrorScroll_->setObjectName(QStringLiteral("inputErrorScroll"));
    column->addWidget(inputErrorScroll_);
    // For inputs the source retries just the input engine and leaves the model's monitoring alone.
    connect(inputErrorNotice_, &ErrorNotice::retryClicked, this, [this] { inputs_->retry(); });

    inputList_ = new PriorityListView(*inputs_, true);
    inputList_->setObjectName(QStringLiteral("inputList"));
    column->addWidget(inputList_);
    column->addStretch(1);
    return page;
}

// Dereferences routing_, so it may be called only for layout A.
QWidget* PanelView::buildApplicationsPage()
{
    auto* page = new ApplicationOutputsView(*routing_, model_);
    page->setObjectName(QStringLiteral("applicationsPage"));
    // The text is set before the signal is connected, so this first assignment doesn't come back
    // as a search change.
    page->setSearchText(applicationSearch_);
    connect(page, &ApplicationOutputsView::searchTextChanged, this, &PanelView::setApplicationSearch);
    applicationOutputs_ = page;
    return page;
}

void PanelView::buildLayoutB(QWidget* well)
{
    auto* content = new QVBoxLayout(well);
    content->setContentsMargins(8, 8, 8, 12);
    content->setSpacing(12);

    plate_ = new OutputPlate;
    // The cast holds because the constructor passes a ContentWell; the header can't name that
    // type, as it is local to this file.
    static_cast<ContentWell*>(well)->setShadowedChild(plate_);
    content->addWidget(plate_);
    connect(plate_, &OutputPlate::resumeClicked, this, [this] { model_.setAutomaticSwitching(true); });

    profileSelector_ = new ProfileSelectorView(model_);
    content->addWidget(profileSelector_);

    blockTextHolder_ = new QWidget;
    blockTextHolder_->setObjectName(QStringLiteral("blockText"));
    auto* blockLayout = new QVBoxLayout(blockTextHolder_);
    blockLayout->setContentsMargins(4, 0, 4, 0);
    blockText_ = new KitText(QString(), KitFonts::system(11), Palette::secondaryInk);
    blockText_->setWordWrap(true);
    blockLayout->addWidget(blockText_);
    content->addWidget(blockTextHolder_);

    // Here the notice sits in the column without a scroll area of its own, so syncFromModel shows
    // and hides the notice itself.
    errorNotice_ = new ErrorNotice;
    content->addWidget(errorNotice_);
    connect(errorNotice_, &ErrorNotice::retryClicked, this, [this] { model_.retry(); });

    // The settings and the list share the column, and showCurrentPage keeps one of the two hidden.
    settings_ = new SettingsPage(model_, loginItem_, false);
    content->addWidget(settings_);
    list_ = new PriorityListView(*outputs_, false);
    content->addWidget(list_);
}

void PanelView::installShortcuts()
{
    const auto add = [this](QKeySequence keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { setShowsSettings(!showsSettings_); });
    // Layout B has no pages to choose, so these keys stay unbound there.
    if (routing_) {
        add(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { showPage(PanelPage::defaultOutput); });
        add(QKeySequence(Qt::CTRL | Qt::Key_2), [this] { showPage(PanelPage::applications); });
        add(QKeySequence(Qt::CTRL | Qt::Key_3), [this] { showPage(PanelPage::defaultInput); });
    }
}

void PanelView::setShowsSettings(bool shows)
{
    // Setting the same value again emits nothing, so a listener may call back with the value it
    // was just told.
    if (shows == showsSettings_)
        return;
    showsSettings_ = shows;
    showCurrentPage();
    emit showsSettingsChanged(shows);
}

void PanelView::showPage(PanelPage page)
{
    if (!routing_)
        return;
    // The old values are taken before anything changes, and the signals go out after the state and
    // the screen are both updated, so a slot reads the new page. From applications to inputs, for
    // example, both showsApplicationsChanged(false) and pageChanged are emitted.
    const bool wasApplications = showsApplications();
    const bool pageChanged = page != page_;
    page_ = page;
    // The settings always end up closed here, so they changed exactly when they were open. With
    // the output page chosen and the settings open, Ctrl+1 emits only showsSettingsChanged(false).
    const bool settingsChanged = showsSettings_;
    showsSettings_ = false;
    showCurrentPage();
    if (wasApplications != showsApplications())
        emit showsApplicationsChanged(showsApplications());
    // The local flag hides the signal of the same name, hence the explicit this.
    if (pageChanged)
        emit this->pageChanged(page);
    if (settingsChanged)
        emit showsSettingsChanged(false);
}

void PanelView::setApplicationSearch(const QString& text)
{
    // Ends the round trip with the applications page: its signal calls this method, which sets the
    // text on the page again, and an equal text stops here.
    if (text == applicationSearch_)
        return;
    applicationSearch_ = text;
    // Null in layout B, and while the page is being built; the text is still remembered.
    if (applicationOutputs_)
        applicationOutputs_->setSearchText(text);
}

void PanelView::showCurrentPage()
{
    header_->setShowsSettings(showsSettings_);
    if (routing_) {
        navigation_->setPage(page_);
        // The settings win over page_, which keeps its value meanwhile, so closing them returns to
        // the page that was open before.
        QWidget* page = showsSettings_         ? settingsScroll_
            : page_ == PanelPage::applications ? applicationsPage_
            : page_ == PanelPage::defaultInput ? static_cast<QWidget*>(inputScroll_)
                                               : defaultOutputScroll_;
        // A control of the page going away hands the keyboard focus to the panel.
        const bool hadFocus = pages_->currentWidget() && pages_->currentWidget()->isAncestorOf(focusWidget());
        // The focus had to be checked before this switch, because hiding a page takes the focus
        // away from its controls.
        pages_->setCurrentWidget(page);
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    } else {
        settings_->setVisible(showsSettings_);
        list_->setVisible(!showsSettings_);
    }
    scheduleFocusChain();
}

QWidget* PanelView::currentPage() const
{
    // The output and input pages are unwrapped from their scroll areas. The applications page is
    // in the stack directly, and for the settings the scroll area itself is returned.
    if (routing_)
        return pages_->currentWidget() == defaultOutputScroll_ ? defaultOutputPage_
            : pages_->currentWidget() == inputScroll_          ? inputPage_
                                                               : pages_->currentWidget();
    return showsSettings_ ? static_cast<QWidget*>(settings_) : static_cast<QWidget*>(list_);
}

void PanelView::syncNow()
{
    // Both syncs follow the flushes unconditionally, so the widgets are refreshed even when no
    // change was waiting.
    modelAdapter_->flush();
    loginItemAdapter_->flush();
    syncFromModel();
    syncFromLoginItem();
}

void PanelView::syncFromModel()
{
    header_->setAutomaticSwitching(model_.automaticSwitching());
    // One reason from the model disables the switches of both directions and shows both notes in
    // layout A; layout B prints its text instead.
    const std::optional<std::string>& block = model_.outputControlBlockReason();
    const std::optional<QString> error = PanelTexts::errorNoticeMessage(model_);
    errorNotice_->setMessage(error.value_or(QString()));
    if (routing_) {
        if (automaticSwitching_->isChecked() != model_.automaticSwitching())
            automaticSwitching_->setChecked(model_.automaticSwitching());
        automaticSwitching_->setEnabled(!block);
        summary_->sync(*outputs_);
        if (inputSwitching_->isChecked() != inputs_->list().automaticSwitching())
            inputSwitching_->setChecked(inputs_->list().automaticSwitching());
        inputSwitching_->setEnabled(!block);
        inputBlockNote_->setVisible(block.has_value());
        inputSummary_->sync(*inputs_);
        const std::optional<std::string> inputError = inputs_->errorMessage();
        inputErrorNotice_->setMessage(inputError ? fromUtf8(*inputError) : QString());
        // Visibility is set on the scroll area, which takes the notice inside with it; hiding the
        // notice alone would leave the area in the column.
        inputErrorScroll_->setVisible(inputError.has_value());
        inputList_->syncFromModel();
        blockNote_->setVisible(block.has_value());
        errorScroll_->setVisible(error.has_value());
    } else {
        plate_->sync(model_);
        blockText_->setText(block ? fromUtf8(*block) : QString());
        blockTextHolder_->setVisible(block.has_value());
        errorNotice_->setVisible(error.has_value());
    }
    settings_->syncFromModel();
    list_->syncFromModel();
    // Notices may have appeared or gone and switches may have been disabled, so the tab order is
    // worked out again.
    scheduleFocusChain();
}

void PanelView::updateFocusChain()
{
    // Cleared before the work, so a timer still waiting finds nothing to do, and a request made
    // while the chain is applied schedules a new run.
    focusChainPending_ = false;
    FocusChain::apply(this);
}

void PanelView::scheduleFocusChain()
{
    // Several requests in one turn share one timer: a page change followed by a model sync sets
    // the flag once and applies the chain once.
    if (focusChainPending_)
        return;
    focusChainPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (focusChainPending_)
            updateFocusChain();
    });
}

void PanelView::syncFromLoginItem()
{
    settings_->syncFromLoginItem();
}

void PanelView::setSoundSettingsOpener(std::function<bool()> open)
{
    openSoundSettings_ = std::move(open);
}

void PanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    AmpTolex::paint(painter, QRectF(rect()));
}

void PanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done at once rather than a turn later, so Tab already follows the screen when the panel
    // appears. It also settles a pending request.
    updateFocusChain();
}

bool PanelView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Qt sends this event when the layout needs redoing, as when a section is shown, hidden or
    // resized; it is what keeps the height in step with the content.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

void PanelView::fitHeight()
{
    // Setting the height can bring another layout request back here, so a nested call returns at
    // once.
    if (fittingHeight_ || !layout())
        return;
    fittingHeight_ = true;
    QLayout* column = layout();
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the panel's
    // fixed width where the layout supports that.
    const int height =
        column->hasHeightForWidth() ? column->totalHeightForWidth(Width) : column->totalSizeHint().height();
    // setFixedHeight sets both limits, so both are compared. Once they equal the wanted height
    // nothing is set, and the cycle of layout requests ends.
    if (height != minimumHeight() || height != maximumHeight())
        setFixedHeight(height);
    fittingHeight_ = false;
}

} // namespace quillmere
