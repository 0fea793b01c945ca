/*
 * Builds the app routing page and keeps it in step with the routing controller and the switcher
 * model. User actions go to the controller; what the page shows is brought up to date in
 * syncFromModel(), which runs for both watchers, for search edits and after the installed
 * applications are read. One output list at most is open at a time, and it is tied to an
 * application id because rows can move beneath it. The page also tells the controller whether it
 * is in sight. The controller has to outlive the page, since the destructor still calls it.
 */
#include "ApplicationOutputsView.h"

#include "ApplicationOutputDelegate.h"

#include "EngineText.h"

#include "AmpInfoPopover.h"
#include "AmpPushButton.h"
#include "AmpSearchField.h"
#include "AmpSelectionList.h"
#include "AmpToggle.h"
#include "HairlineRule.h"
#include "KitFonts.h"
#include "KitText.h"
#include "Palette.h"
#include "PopupPlacement.h"
#include "SectionLabel.h"
#include "editor/EditorParts.h"
#include "editor/InstalledApplications.h"
#include "editor/ModelWatcher.h"

#include "core/ApplicationRoutingController.h"
#include "core/PlatformTexts.h"
#include "core/SwitcherModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace quillmere {

// ---- Page parts -------------------------------------------------------------

namespace {

// What the information popover says.
QWidget* routingInformation()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Each paragraph wraps, so the height of the whole follows from the width the popover gives
    // it. Labels belong to the content widget and are deleted with it.
    const auto text = [&](const QString& words, qreal size, qreal opacity) {
        auto* label = new KitText(words, KitFonts::system(size), KitColor(Palette::plateInk, opacity), content);
        label->setWordWrap(true);
        column->addWidget(label);
    };
    text(QStringLiteral("Apps can play through different outputs at the same time."), 12, 1);
    text(QStringLiteral("The sound server moves each app’s audio; no permission is asked. Audio stays on this "
                        "device and is never saved."),
         12, 1);
    text(QStringLiteral("Choose Unchanged to keep an app’s own output. Turning routing off restores original "
                        "outputs; your choices stay saved."),
         12, 1);
    text(fromUtf8(platformTexts::routingFooter), 10, 0.65);
    return content;
}

} // namespace

class ApplicationOutputsView::ListBox : public RoundedWell {
public:
    explicit ListBox(QWidget* parent)
        : RoundedWell(Palette::surface, Palette::hairline, 5, 1, parent)
    {
    }
};

// ---- Page -------------------------------------------------------------------

ApplicationOutputsView::ApplicationOutputsView(ApplicationRoutingController& routing, SwitcherModel& model,
                                               InstalledApplications installed, QWidget* parent)
    : QWidget(parent)
    , routing_(routing)
    , switcher_(model)
    , installedSource_(std::move(installed))
{
    // Filled in when the caller passes none, so reloadInstalled() can call it without a check.
    if (!installedSource_)
        // The controller already lists the running applications; only the folders are read.
        installedSource_ = desktopCatalogApplications;

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    switch_ = new AmpCompactToggle(QStringLiteral("App routing"), this);
    // Full width, so its switch sits at the right edge like "Automatic switching".
    page->addWidget(switch_);
    // clicked comes from the user's action and not from setChecked(), so syncFromModel() can set
    // the switch without sending the value back to the controller.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { routing_.setEnabled(on); });

    searchBox_ = new AmpSearchField(QStringLiteral("Find an app…"), QStringLiteral("Find application"),
                                    QStringLiteral("Clear application search"), this);
    search_ = searchBox_->edit();
    page->addWidget(searchBox_);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The list is filtered before the signal goes out, so a receiver that looks at the page
        // finds rows for the new text.
        syncFromModel();
        emit searchTextChanged(text);
    });

    auto* box = new ListBox(this);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(1, 1, 1, 1);
    boxColumn->setSpacing(0);
    auto* heads = new QWidget(box);
    heads->setFixedHeight(28);
    auto* headsRow = new QHBoxLayout(heads);
    headsRow->setContentsMargins(9, 0, 9, 0);
    headsRow->setSpacing(0);
    headsRow->addWidget(new SectionLabel(QStringLiteral("Application"), heads));
    headsRow->addStretch(1);
    auto* outputHead = new QWidget(heads);
    // Takes its width from the delegate, so the heading keeps to the selector column if that width
    // changes.
    outputHead->setFixedWidth(ApplicationOutputDelegate::selectorWidth);
    auto* outputHeadRow = new QHBoxLayout(outputHead);
    outputHeadRow->setContentsMargins(0, 0, 0, 0);
    outputHeadRow->addWidget(new SectionLabel(QStringLiteral("Output"), outputHead));
    outputHeadRow->addStretch(1);
    headsRow->addWidget(outputHead);
    boxColumn->addWidget(heads);
    boxColumn->addWidget(new HairlineRule(Palette::hairline, 0, box));

    // The list and, while nothing is listed, the empty state in its place.
    auto* listArea = new QWidget(box);
    listStack_ = new QStackedLayout(listArea);
    list_ = new QListView(listArea);
    list_->setObjectName(QStringLiteral("applicationList"));
    list_->setAccessibleName(QStringLiteral("Applications"));
    list_->setFrameShape(QFrame::NoFrame);
    // Rows are measured at the viewport's width, so there is nothing to scroll to sideways.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row heights depend on the width because names and status texts wrap. Adjust lays the items
    // out again on a resize, which asks the delegate for new sizes.
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // No editor opens on a row, but the delegate's editorEvent() still receives the mouse events
    // it needs for selector clicks.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    // The rows draw their own tint; the view's highlight would hide it.
    QPalette clear = list_->palette();
    for (const auto role : {QPalette::Base, QPalette::Highlight, QPalette::AlternateBase})
        clear.setColor(role, Qt::transparent);
    list_->setPalette(clear);
    // Has to come before the connection to selectionModel() below: setting a model gives the view
    // a new selection model, and a connection to the earlier one would not see the current row
    // change.
    list_->setModel(&model_);
    delegate_ = new ApplicationOutputDelegate(list_);
    list_->setItemDelegate(delegate_);
    useSlimScrollIndicator(list_, false);
    // Both are watched because key presses arrive at the list while tooltip events arrive at its
    // viewport.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(delegate_, &ApplicationOutputDelegate::outputListRequested, this, [this](const QModelIndex& index) {
        // Makes the clicked row current first, so the keyboard carries on from there after the
        // output list closes.
        list_->setCurrentIndex(index);
        openOutputListAt(index.row());
    });
    // The current row is the selected one, so it is read as selected.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            list_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    });
    listStack_->addWidget(list_);

    emptyState_ = new QWidget(listArea);
    auto* emptyColumn = new QVBoxLayout(emptyState_);
    emptyColumn->setContentsMargins(10, 30, 10, 30);
    emptyColumn->setSpacing(6);
    emptyTitle_ = new KitText(QString(), KitFonts::system(12, QFont::Medium), Palette::ink, emptyState_);
    emptyHint_ = new KitText(QString(), KitFonts::system(11), Palette::secondaryInk, emptyState_);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyHint_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    listStack_->addWidget(emptyState_);

    boxColumn->addWidget(listArea, 1);
    page->addWidget(box, 1);

    error_ = new KitText(QString(), KitFonts::system(11), Palette::alert, this);
    error_->setWordWrap(true);
    // Longer messages are cut here; syncFromModel() puts the full text in the tooltip.
    error_->setMaximumLines(2);
    error_->hide();
    page->addWidget(error_);

    auto* footer = new QWidget(this);
    footer->setMinimumHeight(28);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(8);
    hint_ = new KitText(QString(), KitFonts::system(10.5), Palette::secondaryInk, footer);
    hint_->setWordWrap(true);
    footerRow->addWidget(hint_, 1, Qt::AlignVCenter);
    retry_ = new AmpPushButton(footer);
    retry_->setSymbol(QStringLiteral("arrow.clockwise"), 11);
    retry_->setFixedSize(28, 28);
    retry_->setAccessibleName(QStringLiteral("Retry app routing"));
    retry_->setToolTip(QStringLiteral("Retry app routing"));
    footerRow->addWidget(retry_);
    infoButton_ = new AmpPushButton(footer);
    infoButton_->setSymbol(QStringLiteral("info.circle"), 13);
    infoButton_->setFixedSize(28, 28);
    infoButton_->setAccessibleName(QStringLiteral("About app routing"));
    footerRow->addWidget(infoButton_);
    page->addWidget(footer);
    // Sends the present value again instead of changing it. The button shows only while routing is
    // on, so in practice this asks the controller to enable routing once more.
    connect(retry_, &QAbstractButton::clicked, this, [this] { routing_.setEnabled(routing_.isEnabled()); });

    info_ = new AmpInfoPopover(QStringLiteral("App routing"), QStringLiteral("02"), routingInformation(), 310, this);
    info_->setAccessibleName(QStringLiteral("About app routing"));
    info_->hide();
    // The button's pressed look is cleared from the popover's own signal, so it is right however
    // the popover came to be hidden.
    connect(info_, &AmpInfoPopover::hidden, this, [this] { infoButton_->setSelected(false); });
    connect(infoButton_, &QAbstractButton::clicked, this, [this] { setInfoShown(!isInfoShown()); });

    // The watchers and the first sync come last because syncFromModel() touches nearly all the
    // widgets made above; called any earlier, it would use pointers that aren't set.
    routingWatcher_ = new ModelWatcher(
        routing_, [this] { syncFromModel(); }, this);
    modelWatcher_ = new ModelWatcher(
        switcher_, [this] { syncFromModel(); }, this);
    syncFromModel();
}

ApplicationOutputsView::~ApplicationOutputsView()
{
    // hideEvent() can't be relied on here: once this destructor has finished, QWidget's own no
    // longer reaches the override in this class.
    routing_.setApplicationsInSight(false);
}

QString ApplicationOutputsView::searchText() const
{
    return search_->text();
}

void ApplicationOutputsView::setSearchText(const QString& text)
{
    // Setting the field sends textChanged, so text set from code filters the list and is reported
    // just like typed text.
    if (search_->text() != text)
        search_->setText(text);
}

void ApplicationOutputsView::setRoutingAvailable(bool available)
{
    // Affects the switch and the hint. Routing that is already on is not turned off by this.
    routingAvailable_ = available;
    syncFromModel();
}

void ApplicationOutputsView::reloadInstalled()
{
    // The result is kept, so later syncs, such as one for each typed letter, don't ask the source
    // again.
    installed_ = installedSource_();
    syncFromModel();
}

void ApplicationOutputsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The running applications are read on a timer only while this page is seen.
    routing_.setApplicationsInSight(true);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored; the installed applications are read again only when the program itself shows the
    // page.
    if (!event->spontaneous())
        reloadInstalled();
}

void ApplicationOutputsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    routing_.setApplicationsInSight(false);
}

void ApplicationOutputsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The popover is placed relative to its button, which moves with the page's size. Showing it
    // again just works out the new place.
    if (info_->isVisible())
        setInfoShown(true);
}

// Can run at any time and as often as needed: it reads the present state and sets all that depends
// on it. The rows are updated before the empty state, the current row and the open output list,
// which all go by them.
void ApplicationOutputsView::syncFromModel()
{
    {
        // Keeps the switch from announcing a value that came from the controller. The block ends
        // with these braces, so later clicks are reported as usual.
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(routing_.isEnabled());
    }
    switch_->setEnabled(routingAvailable_);

    model_.update(routing_, switcher_.devices(), installed_, search_->text());

    const bool empty = model_.rowCount() == 0;
    // The two empty states differ because without a search only the controller's applications are
    // listed, while a search takes in installed ones too.
    const bool searching = !search_->text().isEmpty();
    emptyTitle_->setText(searching ? QStringLiteral("No matching applications")
                                   : QStringLiteral("No applications open"));
    emptyHint_->setText(searching ? QStringLiteral("Try another name.")
                                  : QStringLiteral("Search to choose an installed app."));

    const auto& error = routing_.error();
    error_->setText(error ? fromUtf8(*error) : QString());
    error_->setToolTip(error ? fromUtf8(*error) : QString());
    error_->setVisible(error.has_value());

    // The missing requirement comes first, whether routing is on or off, because the switch can't
    // be used until it is met.
    if (!routingAvailable_)
        hint_->setText(fromUtf8(platformTexts::routingRequirement));
    else if (routing_.isEnabled())
        hint_->setText(QStringLiteral("Each app uses its selected output."));
    else
        hint_->setText(QStringLiteral("Set outputs, then turn on app routing."));
    retry_->setVisible(routing_.isEnabled());

    listStack_->setCurrentWidget(empty ? emptyState_ : static_cast<QWidget*>(list_));
    if (empty && list_->hasFocus())
        search_->setFocus(Qt::OtherFocusReason);
    // After the first fill or a model reset there is no current row, and the keys that open an
    // output list need one. An existing current row is left alone.
    if (!list_->currentIndex().isValid() && !empty)
        list_->setCurrentIndex(model_.index(0));
    if (outputList_) {
        // The open list follows its application's row, and closes when the row leaves.
        const auto row = model_.rowOf(fromUtf8(outputListApplication_));
        // With the list open for row 2, an application inserted above makes this 3, and the
        // pressed look moves along. A row that is gone, for instance filtered out by a new search,
        // gives no number and closes the list.
        delegate_->setOpenRow(row);
        if (!row)
            closeOutputList();
    }
}

bool ApplicationOutputsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Besides Return, Enter and Space, these are the usual keys for opening a combo box: F4
        // and Alt+Down. Plain Down stays with the list for moving between rows.
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space
            || key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier);
        // Returning true keeps the key from the list. Without a current row, the key goes on to
        // the list as usual.
        if (opens && list_->currentIndex().isValid()) {
            openOutputListAt(list_->currentIndex().row());
            return true;
        }
    }
    if (watched == list_->viewport() && event->type() == QEvent::ToolTip) {
        // Over a selector: what the output is; elsewhere the application's full name.
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        // The event's position is in viewport coordinates, the same that indexAt() and
        // selectorRect() use, so it needs no mapping. Outside a selector the event goes on to the
        // view, which shows the model's tooltip text.
        const QModelIndex index = list_->indexAt(at);
        if (index.isValid() && delegate_->selectorRect(index).contains(at)) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), model_.state(index.row()).selectorTooltip,
                               list_->viewport());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ApplicationOutputsView::openOutputList(const QString& applicationID)
{
    const auto row = model_.rowOf(applicationID);
    // Also the case for an application that exists but is filtered out by the present search.
    if (!row)
        return false;
    list_->setCurrentIndex(model_.index(*row));
    openOutputListAt(*row);
    return true;
}

AmpSelectionList* ApplicationOutputsView::outputList() const
{
    return outputList_;
}

QRect ApplicationOutputsView::selectorRect(const QString& applicationID) const
{
    const auto row = model_.rowOf(applicationID);
    // In the coordinates of the list's viewport; an application that isn't listed gives an empty
    // rectangle.
    return row ? delegate_->selectorRect(model_.index(*row)) : QRect();
}

void ApplicationOutputsView::openOutputListAt(int row)
{
    // Closes the list of another row first, because there is only one pointer and one application
    // id to keep track of an open list.
    closeOutputList();
    // Has to come before the anchor is read below: scrolling moves the row, and the output list
    // would open beside the selector's former place.
    list_->scrollTo(model_.index(row));
    const auto& state = model_.state(row);
    auto* list = new AmpSelectionList(model_.outputTitle(row), state.selection, model_.choices(), this);
    // Closing also deletes the list, through the event loop and not at once, so it can be closed
    // from within one of its own signals.
    list->setAttribute(Qt::WA_DeleteOnClose);
    outputList_ = list;
    outputListApplication_ = state.application.id;
    delegate_->setOpenRow(row);
    // A copy, because the state above is a reference into the model's rows, and a sync may replace
    // or remove that row before the user chooses.
    const ProfileApplication application = state.application;
    connect(list, &AmpSelectionList::chosen, this, [this, application](const QString& id) {
        // Closed before the choice is passed on, so a sync set off by the new assignment no longer
        // finds an open list to follow.
        closeOutputList();
        choose(application, id);
    });
    connect(list, &AmpSelectionList::cancelled, this, &ApplicationOutputsView::closeOutputList);
    connect(list, &AmpSelectionList::dismissed, this, &ApplicationOutputsView::closeOutputList);
    const QRect anchor = delegate_->selectorRect(model_.index(row));
    list->move(PopupPlacement::nextTo(list_->viewport(), anchor, list->size(), Qt::AlignHCenter));
    list->show();
}

void ApplicationOutputsView::closeOutputList()
{
    // Harmless when nothing is open: the pressed look is cleared and the rest is skipped.
    delegate_->setOpenRow(std::nullopt);
    if (!outputList_)
        return;
    AmpSelectionList* list = outputList_;
    // The member is cleared and the signals are cut before close(), so a signal sent while closing
    // can't lead back in here and close the same list twice.
    outputList_ = nullptr;
    list->disconnect(this);
    // Back to the rows, unless an outside click already put the focus elsewhere.
    QWidget* focused = QApplication::focusWidget();
    // Decided before close(), which itself moves the focus. Focus that is nowhere, on the list or
    // inside it goes back to the rows; focus on another widget stays there.
    const bool returnFocus = !focused || focused == list || list->isAncestorOf(focused);
    list->close();
    // A hidden page or an empty list is left without focus, since there is no row to return to.
    if (returnFocus && isVisible() && model_.rowCount() > 0)
        list_->setFocus(Qt::PopupFocusReason);
}

void ApplicationOutputsView::choose(const ProfileApplication& application, const QString& choiceID)
{
    // Stays empty for the Unchanged choice, whose id is looked up like the others but is not meant
    // to be a device's uid; assign() then gets no device.
    std::optional<AudioDevice> device;
    for (const auto& candidate : switcher_.devices()) {
        if (fromUtf8(candidate.uid) == choiceID) {
            device = candidate;
            break;
        }
    }
    routing_.assign(application, device);
}

QString ApplicationOutputsView::hintText() const
{
    return hint_->text();
}

QString ApplicationOutputsView::errorText() const
{
    // Goes by the label's own hidden flag, so the error can be read even while the page as a whole
    // isn't on screen.
    return error_->isHidden() ? QString() : error_->text();
}

QStringList ApplicationOutputsView::emptyStateTexts() const
{
    // The two labels hold texts even while rows are listed, so the row count decides whether they
    // count as shown.
    if (model_.rowCount() > 0)
        return {};
    return {emptyTitle_->text(), emptyHint_->text()};
}

QWidget* ApplicationOutputsView::infoPopover() const
{
    return info_;
}

bool ApplicationOutputsView::isInfoShown() const
{
    return info_->isVisible();
}

void ApplicationOutputsView::setInfoShown(bool shown)
{
    if (!shown) {
        // The button's pressed look isn't touched here; the popover's hidden signal takes care of
        // it.
        info_->hide();
        return;
    }
    // The size has to be settled first, because the placement below uses it to line up the right
    // edges and to see whether there is room.
    info_->adjustSize();
    // Under the button, its right edge on the button's; above it when there is no room below.
    info_->move(PopupPlacement::nextTo(infoButton_, info_->size(), Qt::AlignRight));
    infoButton_->setSelected(true);
    info_->show();
}

} // namespace quillmere
