#include "ApplicationOutputsView.h"

#include "EngineText.h"

#include "AmpInfoPopover.h"
#include "AmpPushButton.h"
#include "AmpSearchField.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpToggle.h"
#include "HairlineRule.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitText.h"
#include "Palette.h"
#include "PopupPlacement.h"
#include "SectionLabel.h"
#include "SymbolView.h"
#include "Symbols.h"
#include "editor/ApplicationIcons.h"
#include "editor/EditorParts.h"
#include "editor/InstalledApplications.h"
#include "editor/ModelWatcher.h"

#include "core/ApplicationRoutingController.h"
#include "core/LocalizedCompare.h"
#include "core/PlatformTexts.h"
#include "core/SwitcherModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <set>

namespace quillmere {

namespace {

const QString originalChoiceID = QStringLiteral("original");
constexpr int selectorWidth = 184;
// Rows kept in place above and below the visible part, so short scrolls show
// rows that are already laid out.
constexpr int offscreenMargin = 120;
constexpr int rowPadding = 10;
constexpr int iconExtent = 22;
constexpr int rowSpacing = 8;

bool operator==(const ApplicationOutputRow::State& a, const ApplicationOutputRow::State& b)
{
    return a.application == b.application && a.hasAssignment == b.hasAssignment && a.isConnected == b.isConnected
        && a.selection == b.selection && a.displayTitle == b.displayTitle && a.selectorTooltip == b.selectorTooltip
        && a.statusLine == b.statusLine && a.isWarning == b.isWarning;
}

} // namespace

// ---- Row --------------------------------------------------------------------

class ApplicationOutputRow::Icon : public QWidget {
public:
    explicit Icon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setEntry(const std::string& path)
    {
        if (path == path_)
            return;
        path_ = path;
        update();
    }

protected:
    // Looked up only when drawn: rows scrolled out of sight never read their entry.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ApplicationIcons::shared().paint(painter, QRectF(rect()), path_);
    }

private:
    std::string path_;
};

class ApplicationOutputRow::StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget* parent)
        : QWidget(parent)
        , symbol_(new SymbolView(QStringLiteral("exclamationmark.circle"), 10, Palette::alert, this))
        , text_(new KitText(QString(), KitFonts::system(10), Palette::secondaryInk, this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(symbol_, 0, Qt::AlignTop);
        layout->addWidget(text_, 1);
        text_->setWordWrap(true);
        text_->setMaximumLines(2);
    }
    void set(const QString& text, bool warning)
    {
        symbol_->setVisible(warning);
        text_->setColor(warning ? KitColor(Palette::alert) : KitColor(Palette::secondaryInk));
        text_->setText(text);
        text_->setToolTip(warning ? QString() : text);
        setVisible(!text.isEmpty());
    }
    QString text() const { return isHidden() ? QString() : text_->text(); }

private:
    SymbolView* symbol_;
    KitText* text_;
};

ApplicationOutputRow::ApplicationOutputRow(QWidget* parent)
    : QWidget(parent)
    , icon_(new Icon(this))
    , name_(new KitText(QString(), KitFonts::system(12, QFont::Medium), Palette::ink, this))
    , selector_(new AmpSelector(QString(), originalChoiceID, {}, std::nullopt, this))
    , status_(new StatusLine(this))
{
    auto* layout = new QVBoxLayout(this);
    // One more below for the dividing line the row draws itself.
    layout->setContentsMargins(10, 7, 10, 8);
    layout->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(icon_);
    first->addWidget(name_, 1);
    first->addWidget(selector_);
    layout->addLayout(first);
    layout->addWidget(status_);
    name_->setWordWrap(true);
    name_->setMaximumLines(2);
    selector_->setFixedWidth(selectorWidth);
    status_->hide();
    KitAccessibility::setRole(this, QAccessible::Grouping);
    // The row reads the name itself; the name label and icon would repeat it.
    KitAccessibility::hide(icon_);
    KitAccessibility::hide(name_);
    connect(selector_, &AmpSelector::selectionChosen, this, &ApplicationOutputRow::outputChosen);
}

void ApplicationOutputRow::setState(const State& state, const AmpChoices& choices)
{
    if (selector_->options() != choices)
        selector_->setOptions(choices);
    if (state == state_ && !state_.application.id.empty())
        return;
    const bool tintChanged = state.hasAssignment != state_.hasAssignment;
    state_ = state;
    const QString name = fromUtf8(state.application.name);
    icon_->setEntry(state.application.url);
    name_->setText(name);
    name_->setToolTip(name);
    const QString title = name + QStringLiteral(" output");
    setAccessibleName(name);
    selector_->setTitle(title);
    selector_->setAccessibleName(title);
    selector_->setSelection(state.selection);
    selector_->setDisplayTitle(state.displayTitle);
    selector_->setToolTip(state.selectorTooltip);
    status_->set(state.statusLine, state.isWarning);
    // Read as the application with its output, and its status when one shows.
    QString description = selector_->shownText();
    if (!state.statusLine.isEmpty())
        description += QStringLiteral(", ") + state.statusLine;
    setAccessibleDescription(description);
    if (tintChanged)
        update();
}

QString ApplicationOutputRow::statusLine() const
{
    return status_->text();
}

void ApplicationOutputRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (state_.hasAssignment)
        painter.fillRect(rect().adjusted(0, 0, 0, -1), withOpacity(Palette::brassFill(this), 0.045));
    painter.fillRect(QRect(40, height() - 1, width() - 40, 1), Palette::hairline(this));
}

// ---- Page parts -------------------------------------------------------------

namespace {

// What the information popover says.
QWidget* routingInformation()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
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
    , model_(model)
    , installedSource_(std::move(installed))
{
    if (!installedSource_)
        // The controller already lists the running applications; only the folders are read.
        installedSource_ = desktopCatalogApplications;

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    switch_ = new AmpCompactToggle(QStringLiteral("App routing"), this);
    // Full width, so its switch sits at the right edge like "Automatic switching".
    page->addWidget(switch_);
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { routing_.setEnabled(on); });

    searchBox_ = new AmpSearchField(QStringLiteral("Find an app…"), QStringLiteral("Find application"),
                                    QStringLiteral("Clear application search"), this);
    search_ = searchBox_->edit();
    page->addWidget(searchBox_);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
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
    outputHead->setFixedWidth(selectorWidth);
    auto* outputHeadRow = new QHBoxLayout(outputHead);
    outputHeadRow->setContentsMargins(0, 0, 0, 0);
    outputHeadRow->addWidget(new SectionLabel(QStringLiteral("Output"), outputHead));
    outputHeadRow->addStretch(1);
    headsRow->addWidget(outputHead);
    boxColumn->addWidget(heads);
    boxColumn->addWidget(new HairlineRule(Palette::hairline, 0, box));

    scroll_ = new QScrollArea(box);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes to the rows' selectors, never to the area around them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidgetResizable(false);
    rowsHost_ = new QWidget;
    emptyState_ = new QWidget(rowsHost_);
    auto* emptyColumn = new QVBoxLayout(emptyState_);
    emptyColumn->setContentsMargins(10, 30, 10, 30);
    emptyColumn->setSpacing(6);
    emptyTitle_ = new KitText(QString(), KitFonts::system(12, QFont::Medium), Palette::ink, emptyState_);
    emptyHint_ = new KitText(QString(), KitFonts::system(11), Palette::secondaryInk, emptyState_);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyHint_, 0, Qt::AlignHCenter);
    emptyState_->hide();
    scroll_->setWidget(rowsHost_);
    // The scroll area paints its content widget by default; the list box shows through instead.
    rowsHost_->setAutoFillBackground(false);
    useSlimScrollIndicator(scroll_, false);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });

    // Rows are measured with the same text the rows draw, never shown.
    nameMeasure_ = new KitText(QString(), KitFonts::system(12, QFont::Medium), Palette::ink, this);
    nameMeasure_->setWordWrap(true);
    nameMeasure_->setMaximumLines(2);
    nameMeasure_->hide();
    statusMeasure_ = new KitText(QString(), KitFonts::system(10), Palette::secondaryInk, this);
    statusMeasure_->setWordWrap(true);
    statusMeasure_->setMaximumLines(2);
    statusMeasure_->hide();
    selectorHeight_ = AmpSelector(QString(), QString(), {}).sizeHint().height();

    boxColumn->addWidget(scroll_, 1);
    page->addWidget(box, 1);

    error_ = new KitText(QString(), KitFonts::system(11), Palette::alert, this);
    error_->setWordWrap(true);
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
    connect(retry_, &QAbstractButton::clicked, this, [this] { routing_.setEnabled(routing_.isEnabled()); });

    info_ = new AmpInfoPopover(QStringLiteral("App routing"), QStringLiteral("02"), routingInformation(), 310, this);
    info_->setAccessibleName(QStringLiteral("About app routing"));
    info_->hide();
    connect(info_, &AmpInfoPopover::hidden, this, [this] { infoButton_->setSelected(false); });
    connect(infoButton_, &QAbstractButton::clicked, this, [this] { setInfoShown(!isInfoShown()); });

    routingWatcher_ = new ModelWatcher(
        routing_, [this] { syncFromModel(); }, this);
    modelWatcher_ = new ModelWatcher(
        model_, [this] { syncFromModel(); }, this);
    syncFromModel();
}

ApplicationOutputsView::~ApplicationOutputsView()
{
    routing_.setApplicationsInSight(false);
}

QString ApplicationOutputsView::searchText() const
{
    return search_->text();
}

void ApplicationOutputsView::setSearchText(const QString& text)
{
    if (search_->text() != text)
        search_->setText(text);
}

void ApplicationOutputsView::setRoutingAvailable(bool available)
{
    routingAvailable_ = available;
    syncFromModel();
}

void ApplicationOutputsView::reloadInstalled()
{
    installed_ = installedSource_();
    syncFromModel();
}

void ApplicationOutputsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The running applications are read on a timer only while this page is seen.
    routing_.setApplicationsInSight(true);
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
    if (info_->isVisible())
        setInfoShown(true);
}

AmpChoices ApplicationOutputsView::outputChoices(const std::vector<AudioDevice>& devices)
{
    std::vector<const AudioDevice*> sorted;
    sorted.reserve(devices.size());
    for (const auto& device : devices)
        sorted.push_back(&device);
    std::stable_sort(sorted.begin(), sorted.end(), [](const AudioDevice* a, const AudioDevice* b) {
        const bool aVirtual = a->transport == DeviceTransport::virtual_;
        const bool bVirtual = b->transport == DeviceTransport::virtual_;
        if (aVirtual != bVirtual)
            return bVirtual;
        return localizedStandardLess(a->name, b->name);
    });
    AmpChoices choices;
    choices.append({originalChoiceID, QStringLiteral("Unchanged"), QStringLiteral("Keep the app’s own output")});
    for (const AudioDevice* device : sorted) {
        const bool isVirtual = device->transport == DeviceTransport::virtual_;
        choices.append({fromUtf8(device->uid), fromUtf8(device->name),
                        isVirtual ? std::optional(QStringLiteral("Virtual device")) : std::nullopt});
    }
    return choices;
}

std::vector<ProfileApplication> ApplicationOutputsView::visibleApplications(
    const std::vector<ProfileApplication>& routed, const std::vector<ProfileApplication>& installed,
    const QString& search)
{
    const std::string query = search.trimmed().toStdString();
    const LocalizedContains contains(query);
    std::vector<ProfileApplication> visible;
    std::set<std::string, std::less<>> seen;
    const auto add = [&](const ProfileApplication& application) {
        if (!seen.insert(application.id).second)
            return;
        if (!query.empty() && !contains(application.name) && !contains(application.id))
            return;
        visible.push_back(application);
    };
    for (const auto& application : routed)
        add(application);
    if (!query.empty()) {
        for (const auto& application : installed)
            add(application);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const ProfileApplication& a, const ProfileApplication& b) {
        return localizedStandardLess(a.name, b.name);
    });
    return visible;
}

ApplicationOutputRow::State ApplicationOutputsView::rowState(const ProfileApplication& application) const
{
    ApplicationOutputRow::State state;
    state.application = application;
    state.selection = originalChoiceID;
    state.selectorTooltip = QStringLiteral("Keep the app’s own output");
    const auto& assignments = routing_.assignments();
    const auto assignment = std::find_if(assignments.begin(), assignments.end(), [&](const ApplicationOutput& output) {
        return output.applicationID == application.id;
    });
    if (assignment == assignments.end())
        return state;
    state.hasAssignment = true;
    const AudioDevice* device = nullptr;
    if (assignment->deviceUID) {
        for (const auto& candidate : model_.devices()) {
            if (candidate.uid == *assignment->deviceUID) {
                device = &candidate;
                break;
            }
        }
        state.selection = fromUtf8(*assignment->deviceUID);
    }
    state.isConnected = device != nullptr;
    if (device)
        state.displayTitle = fromUtf8(device->name);
    else if (assignment->deviceName)
        state.displayTitle = fromUtf8(*assignment->deviceName);
    else
        state.displayTitle = QStringLiteral("Disconnected output");
    if (assignment->deviceName)
        state.selectorTooltip = fromUtf8(*assignment->deviceName);

    if (!state.isConnected) {
        state.statusLine = QStringLiteral("Output disconnected · original output kept");
        state.isWarning = true;
    } else if (routing_.isEnabled()) {
        const auto status = routing_.statuses().find(application.id);
        if (status != routing_.statuses().end() && !status->second.starts_with("Routing ·"))
            state.statusLine = fromUtf8(status->second);
    }
    return state;
}

void ApplicationOutputsView::syncFromModel()
{
    {
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(routing_.isEnabled());
    }
    switch_->setEnabled(routingAvailable_);

    choices_ = outputChoices(model_.devices());
    visible_ = visibleApplications(routing_.applications(), installed_, search_->text());

    const bool empty = visible_.empty();
    const bool searching = !search_->text().isEmpty();
    emptyTitle_->setText(searching ? QStringLiteral("No matching applications")
                                   : QStringLiteral("No applications open"));
    emptyHint_->setText(searching ? QStringLiteral("Try another name.")
                                  : QStringLiteral("Search to choose an installed app."));

    const auto& error = routing_.error();
    error_->setText(error ? fromUtf8(*error) : QString());
    error_->setToolTip(error ? fromUtf8(*error) : QString());
    error_->setVisible(error.has_value());

    if (!routingAvailable_)
        hint_->setText(fromUtf8(platformTexts::routingRequirement));
    else if (routing_.isEnabled())
        hint_->setText(QStringLiteral("Each app uses its selected output."));
    else
        hint_->setText(QStringLiteral("Set outputs, then turn on app routing."));
    retry_->setVisible(routing_.isEnabled());

    emptyState_->setVisible(empty);
    relayout();
}

ApplicationOutputRow* ApplicationOutputsView::makeRow(const QString& id)
{
    ApplicationOutputRow*& row = rows_[id];
    if (!row) {
        row = new ApplicationOutputRow(rowsHost_);
        row->setObjectName(id);
        row->hide();
        connect(row, &ApplicationOutputRow::outputChosen, this,
                [this, row](const QString& choice) { choose(row->state().application, choice); });
    }
    return row;
}

int ApplicationOutputsView::rowHeight(const ApplicationOutputRow::State& state, int width)
{
    const int nameWidth = width - 2 * rowPadding - iconExtent - 2 * rowSpacing - selectorWidth;
    nameMeasure_->setText(fromUtf8(state.application.name));
    int height = std::max({iconExtent, selectorHeight_, nameMeasure_->heightForWidth(std::max(nameWidth, 1))});
    if (!state.statusLine.isEmpty()) {
        const int statusWidth = width - 2 * rowPadding - (state.isWarning ? qCeil(Symbols::extent(10)) + 4 : 0);
        statusMeasure_->setText(state.statusLine);
        height += 4 + statusMeasure_->heightForWidth(std::max(statusWidth, 1));
    }
    // 7 above, 7 below and the dividing line.
    return 7 + height + 8;
}

void ApplicationOutputsView::relayout()
{
    const int width = scroll_->viewport()->width();
    listed_.clear();
    tops_.clear();
    listed_.reserve(visible_.size());
    tops_.reserve(visible_.size() + 1);
    int top = 0;
    for (const auto& application : visible_) {
        ApplicationOutputRow::State state = rowState(application);
        Measured& entry = measured_[application.id];
        if (entry.width != width || !(entry.state == state)) {
            entry.height = rowHeight(state, width);
            entry.width = width;
            entry.state = std::move(state);
        }
        listed_.push_back(&entry);
        tops_.push_back(top);
        top += entry.height;
    }
    tops_.push_back(top);
    if (visible_.empty()) {
        const int height = std::max(emptyState_->sizeHint().height(), scroll_->viewport()->height());
        rowsHost_->resize(width, height);
        emptyState_->setGeometry(0, 0, width, emptyState_->sizeHint().height());
    } else {
        rowsHost_->resize(width, top);
    }
    placeRows();
}

void ApplicationOutputsView::placeRows()
{
    const int width = rowsHost_->width();
    const int from = scroll_->verticalScrollBar()->value() - offscreenMargin;
    const int to = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() + offscreenMargin;
    std::vector<ApplicationOutputRow*> shown;
    // The first row whose bottom is below `from`.
    auto index = std::size_t(std::upper_bound(tops_.begin() + 1, tops_.end(), from) - (tops_.begin() + 1));
    for (; index < listed_.size() && tops_[index] < to; ++index) {
        const Measured& entry = *listed_[index];
        ApplicationOutputRow* row = makeRow(fromUtf8(entry.state.application.id));
        row->setState(entry.state, choices_);
        row->setGeometry(0, tops_[index], width, entry.height);
        shown.push_back(row);
    }
    for (ApplicationOutputRow* row : shown_) {
        if (std::find(shown.begin(), shown.end(), row) == shown.end())
            row->hide();
    }
    for (ApplicationOutputRow* row : shown)
        row->show();
    const bool changed = shown != shown_;
    shown_ = std::move(shown);
    if (changed)
        emit rowsPlaced();
}

bool ApplicationOutputsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

ApplicationOutputRow* ApplicationOutputsView::row(const QString& applicationID) const
{
    ApplicationOutputRow* found = rows_.value(applicationID);
    return found && !found->isHidden() ? found : nullptr;
}

void ApplicationOutputsView::choose(const ProfileApplication& application, const QString& choiceID)
{
    std::optional<AudioDevice> device;
    for (const auto& candidate : model_.devices()) {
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
    return error_->isHidden() ? QString() : error_->text();
}

QStringList ApplicationOutputsView::emptyStateTexts() const
{
    if (!visible_.empty())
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
        info_->hide();
        return;
    }
    info_->adjustSize();
    // Under the button, its right edge on the button's; above it when there is no room below.
    info_->move(PopupPlacement::nextTo(infoButton_, info_->size(), Qt::AlignRight));
    infoButton_->setSelected(true);
    info_->show();
}

} // namespace quillmere
