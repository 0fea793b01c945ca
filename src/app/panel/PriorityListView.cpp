/*
 * Shows the devices of one list source as a column of rows and turns what the user does to a row
 * into calls on that list. State comes back through syncFromModel(), which creates, updates or
 * drops rows and stores the shown order in geometry_. relayout() turns that order into slots_, the
 * resting place of each row, and applyDrag() then places the rows at their slots plus the offset
 * of a running drag. The rows, the canvas shadow and the drop handling share geometry_, so the
 * order in it must name rows that exist before a layout runs.
 */
#include "panel/PriorityListView.h"

#include "core/DeviceSwitcher.h"
#include "panel/HiddenDevicesView.h"
#include "panel/PriorityListSource.h"
#include "panel/PriorityRow.h"
#include "panel/TabularDigits.h"

#include "AmpPushButton.h"
#include "AppearanceSettings.h"
#include "FocusChain.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Notice.h"
#include "Palette.h"
#include "SectionLabel.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillmere {

namespace {

// The frame's fill, its hairline and the empty card share this radius. PriorityRow clips itself
// with a radius of 12 of its own, so a change here has to be made there as well.
constexpr qreal cornerRadius = 12;
// Used twice: in the scroll bar's style sheet and in relayout(), which takes it off the row width.
// If the two differed, rows would run under the bar or leave a gap beside it.
constexpr int scrollBarWidth = 8;

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// Text in a palette colour, wrapped and aligned as the label says.
class PlainText : public QLabel {
public:
    PlainText(const QString& text, const QFont& font, KitColor color, QWidget* parent)
        : QLabel(text, parent)
        , color_(color)
    {
        setFont(font);
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }

protected:
    // The colour is resolved on each paint instead of being kept in the widget's palette, so a
    // repaint is enough to pick up a changed appearance.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(color_.resolve(this));
        // QLabel's own painting is bypassed, so the wrap flag has to be passed here. Without it
        // the text would stay on one line, while heightForWidth() had reserved room for several.
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
    }

private:
    KitColor color_;
};

// The connected count, its digits in even cells.
class CountText : public KitText {
public:
    explicit CountText(QWidget* parent)
        : KitText(QString(), countFont(), Palette::secondaryInk, parent)
    {
    }

    // The one font for measuring in sizeHint() and drawing in paintEvent(). A different font in
    // either place would cut the digits off or push them away from the right edge.
    static QFont countFont() { return KitFonts::system(11); }

    QSize sizeHint() const override
    {
        // The width is rounded up and given one spare pixel, so a text measuring 61.2 asks for 63.
        return {int(std::ceil(TabularDigits::width(text(), countFont()))) + 1, KitText::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(color());
        TabularDigits::draw(painter, rect(), Qt::AlignLeft | Qt::AlignVCenter, text(), countFont());
    }
};

} // namespace

// "PRIORITY" and the connected count, on one baseline.
class PriorityListView::Heading : public QWidget {
public:
    explicit Heading(QWidget* parent)
        : QWidget(parent)
        , label_(new SectionLabel(QStringLiteral("Priority"), this))
        , count_(new CountText(this))
    {
        // With a fixed vertical policy the layout gives the heading just the height from
        // sizeHint(), the taller of its two texts.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    KitText* count() const { return count_; }

    void setCount(const QString& text)
    {
        count_->setText(text);
        count_->setVisible(!text.isEmpty());
        // A new text has a new width without any resize event, and the count is aligned by its
        // right edge, so it must be placed again here. In a heading 300 wide, a count 63 wide
        // starts at 300 - 2 - 63 = 235.
        place();
    }

    QSize sizeHint() const override
    {
        return {label_->sizeHint().width() + count_->sizeHint().width() + 4, lineHeight()};
    }
    // A minimum width of 0 keeps the heading from holding the whole list wide.
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int lineHeight() const { return std::max(label_->sizeHint().height(), count_->sizeHint().height()); }

    void place()
    {
        // KitText centres one line in its height: its baseline sits at about
        // half the spare room plus the ascent.
        const auto baseline = [](const QWidget* text) {
            const QFontMetricsF metrics(text->font());
            return (text->sizeHint().height() - metrics.height()) / 2 + metrics.ascent();
        };
        // The lower baseline wins, and the other text moves down to meet it. With baselines at 11
        // and 13 the line is 13: the label starts at y 2 and the count at y 0.
        const qreal line = std::max(baseline(label_), baseline(count_));
        label_->setGeometry(2, int(std::round(line - baseline(label_))), label_->sizeHint().width(),
                            label_->sizeHint().height());
        const int countWidth = count_->sizeHint().width();
        count_->setGeometry(width() - 2 - countWidth, int(std::round(line - baseline(count_))), countWidth,
                            count_->sizeHint().height());
    }

    SectionLabel* label_;
    KitText* count_;
};

// The rounded surface behind the rows, with its hairline drawn over them.
class PriorityListView::RowsFrame : public QWidget {
public:
    explicit RowsFrame(QWidget* parent)
        : QWidget(parent)
        , border_(new Border(this))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Empty until the list sets it at the end of its setup, hence the test in resizeEvent(). A
    // resize that comes earlier moves the border alone.
    std::function<void()> onResize;

    QPainterPath shape() const { return KitPainting::roundedRect(rect(), cornerRadius); }
    // The border is created in the constructor, so children added later stack above it. The list
    // calls this once the scroll area is in, or the rows would cover the hairline.
    void raiseBorder() { border_->raise(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape(), Palette::surface(this));
    }

    void resizeEvent(QResizeEvent*) override
    {
        // No layout manages the border, so it is stretched over the frame by hand at each resize.
        border_->setGeometry(rect());
        if (onResize)
            onResize();
    }

private:
    class Border : public QWidget {
    public:
        explicit Border(QWidget* parent)
            : QWidget(parent)
        {
            // The border covers the whole frame and lies on top; without this attribute it would
            // take the clicks and drags meant for the rows.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            KitPainting::strokeInside(painter, KitPainting::roundedRect(rect(), cornerRadius), Palette::hairline(this),
                                      1);
        }
    };

    Border* border_;
};

// Holds the rows; draws the lifted row's shadow under them.
class PriorityListView::RowsCanvas : public QWidget {
public:
    explicit RowsCanvas(PriorityListView* list)
        : list_(list)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A parent paints before its children, and a row that is not lifted has no opaque
        // background, so the shadow shows through the neighbours while the lifted row hides the
        // part beneath itself. Nothing is drawn when no drag runs or when the dragged UID has no
        // row.
        const auto& dragged = list_->geometry_.draggedUID;
        if (!dragged)
            return;
        const PriorityRow* row = list_->row(*dragged);
        if (!row)
            return;
        // Soft: the shade fades out over a few points below the lifted row, less above it.
        QPainter painter(this);
        const QRectF lifted(row->geometry());
        // `from` is the strong end and `to` the faded one, and `to` may lie above `from`. For the
        // upper shade of a row whose top is at 100, the gradient runs from 100 up to 93 and the
        // filled rectangle starts at 93 with height 7. At strength 0.22 the alpha goes from 56
        // through 20 to 0.
        const auto fade = [&](qreal from, qreal to, qreal strength) {
            QLinearGradient gradient(0, from, 0, to);
            gradient.setColorAt(0, QColor(0, 0, 0, qRound(strength * 255)));
            gradient.setColorAt(0.45, QColor(0, 0, 0, qRound(strength * 0.35 * 255)));
            gradient.setColorAt(1, QColor(0, 0, 0, 0));
            painter.fillRect(QRectF(lifted.left(), std::min(from, to), lifted.width(), std::abs(to - from)), gradient);
        };
        fade(lifted.bottom() + 1, lifted.bottom() + 15, 0.22);
        fade(lifted.top(), lifted.top() - 7, 0.10);
    }

private:
    PriorityListView* list_;
};

// Shown instead of the rows while the list is empty.
class PriorityListView::EmptyState : public QWidget {
public:
    EmptyState(PriorityListSource& source, QWidget* parent)
        : QWidget(parent)
        , title_(new PlainText(source.words().emptyTitle, KitFonts::system(13, QFont::DemiBold), Palette::ink, this))
        , message_(new PlainText(source.words().emptyMessage, KitFonts::system(11.5), Palette::secondaryInk, this))
        , button_(new AmpPushButton(QStringLiteral("Look for Devices"), this))
    {
        const QFont font = KitFonts::system(11, QFont::DemiBold);
        button_->setLabelFont(font);
        // Measured with the font handed to setLabelFont(), plus 20 for the sides. The size is
        // fixed because layoutAt() reads the button's width and height and does not set them.
        button_->setFixedSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(button_->text()))) + 20, 28);
        // The source is captured by reference, so it has to outlive this button.
        // ~PriorityListView() keeps that order by deleting the widgets first.
        QObject::connect(button_, &QAbstractButton::clicked, this, [&source] { source.retry(); });
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The two texts wrap, so the height depends on the width; the policy and the overrides
        // below make the layout ask for it.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QAbstractButton* button() const { return button_; }

    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing go through the same function, told apart by its flag, so the height
    // promised to the layout and the places given in resizeEvent() cannot drift apart.
    int heightForWidth(int width) const override { return layoutAt(width, false); }
    QSize sizeHint() const override { return {376, heightForWidth(376)}; }
    QSize minimumSizeHint() const override { return {120, heightForWidth(376)}; }

protected:
    void resizeEvent(QResizeEvent*) override { layoutAt(width(), true); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath card = KitPainting::roundedRect(rect(), cornerRadius);
        painter.fillPath(card, Palette::surface(this));
        KitPainting::strokeInside(painter, card, Palette::hairline(this), 1);
        const QRectF tile((width() - 40) / 2.0, padTop, 40, 40);
        painter.fillPath(KitPainting::roundedRect(tile, 10), Palette::well(this));
        Symbols::paint(painter, tile, QStringLiteral("cable.connector"), 18, Palette::brass(this));
    }

private:
    static constexpr int padSide = 28;
    static constexpr int padTop = 22;

    // Stacks the parts centred, 6 apart (10 under the tile, 12 above the button).
    int layoutAt(int width, bool place) const
    {
        // For a width of 376 the texts get 320 and the title starts at 22 + 40 + 4 + 6 = 72. With
        // a title 16 high and a message 30 high, the message starts at 94, the button at 136, and
        // the result is 136 + 28 + 22 = 186. Below a width of 56 the texts get 0 instead of a
        // negative width.
        const int inner = std::max(0, width - 2 * padSide);
        int y = padTop + 40 + 4 + 6;
        const int titleHeight = title_->heightForWidth(inner);
        if (place)
            title_->setGeometry(padSide, y, inner, titleHeight);
        y += titleHeight + 6;
        const int messageHeight = message_->heightForWidth(inner);
        if (place)
            message_->setGeometry(padSide, y, inner, messageHeight);
        y += messageHeight + 6 + 6;
        if (place)
            button_->move((width - button_->width()) / 2, y);
        return y + button_->height() + padTop;
    }

    PlainText* title_;
    PlainText* message_;
    AmpPushButton* button_;
};

PriorityListView::PriorityListView(PriorityListSource& source, bool hasRoutingController, QWidget* parent)
    : PriorityListView(nullptr, &source, hasRoutingController, parent)
{
}

PriorityListView::PriorityListView(SwitcherModel& model, bool hasRoutingController, QWidget* parent)
    : PriorityListView(PriorityListSource::outputsOf(model), nullptr, hasRoutingController, parent)
{
}

// The public constructors end here with one of the two sources set; `shown` is dereferenced when
// `owned` is empty. Members are initialised in the order the class declares them: owned_ has to
// come before source_, source_ before the widgets that read its words, and frame_, noticeBox_ and
// hintBox_ before the children put into them.
PriorityListView::PriorityListView(std::unique_ptr<PriorityListSource> owned, PriorityListSource* shown,
                                   bool hasRoutingController, QWidget* parent)
    : QWidget(parent)
    , owned_(std::move(owned))
    , source_(owned_ ? *owned_ : *shown)
    , hasRoutingController_(hasRoutingController)
    , geometry_(hasRoutingController)
    , heading_(new Heading(this))
    , empty_(new EmptyState(source_, this))
    , frame_(new RowsFrame(this))
    , scroll_(new QScrollArea(frame_))
    , canvas_(new RowsCanvas(this))
    , hidden_(new HiddenDevicesView(this))
    , noticeBox_(new QWidget(this))
    , notice_(new Notice(QStringLiteral("pause.circle"), Palette::brass,
                         QStringLiteral("Waiting for an eligible device"), source_.words().waitingMessage, noticeBox_))
    , hintBox_(new QWidget(this))
    , hint_(new KitText(hasRoutingController
                            ? source_.words().hint
                            : QStringLiteral("Drag devices or use the arrows to set the order. Offline devices keep "
                                             "their place and take over again when they reconnect."),
                        KitFonts::system(11), Palette::secondaryInk, hintBox_))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(heading_);
    layout->addWidget(empty_);
    layout->addWidget(frame_);
    layout->addWidget(hidden_);
    layout->addWidget(noticeBox_);
    layout->addWidget(hintBox_);
    // The stretch takes the spare height, so the parts stay together at the top.
    layout->addStretch(0);

    auto* noticeLayout = new QVBoxLayout(noticeBox_);
    noticeLayout->setContentsMargins(0, 4, 0, 0);
    noticeLayout->addWidget(notice_);
    hint_->setWordWrap(true);
    auto* hintLayout = new QVBoxLayout(hintBox_);
    hintLayout->setContentsMargins(2, 2, 2, 0);
    hintLayout->addWidget(hint_);

    scroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes to the rows, never to the area around them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() sizes the canvas from the row heights. A resizable area would set its own size on
    // the canvas and undo that.
    scroll_->setWidgetResizable(false);
    // The canvas was made without a parent; the scroll area takes ownership here. setWidget() also
    // turns on the canvas's background filling, so the calls that turn it off have to follow.
    scroll_->setWidget(canvas_);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    canvas_->setAutoFillBackground(false);
    scroll_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 4px 1px 4px 1px; }"
                       "QScrollBar::handle:vertical { background: rgba(128, 120, 104, 110); border-radius: 3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(scrollBarWidth));
    frame_->raiseBorder();
    // Set only now, because relayout() needs the scroll area and the canvas in place. While the
    // frame is being resized the rows jump along with it instead of springing after it.
    frame_->onResize = [this] {
        scroll_->setGeometry(frame_->rect());
        relayout(false);
    };
    // Row frames are kept in the frame's coordinates, so they shift when the list scrolls. Without
    // this, a drag would be matched against places from before the scroll.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateRowFrames(); });
    connect(&AppearanceSettings::shared(), &AppearanceSettings::changed, this, [this] { update(); });
    connect(hidden_, &HiddenDevicesView::showRequested, this,
            [this](const QString& uid) { source_.list().setHidden(uid.toStdString(), false); });
    connect(hidden_, &HiddenDevicesView::rowsChanged, this, &PriorityListView::tabOrderChanged);

    syncFromModel();
}

// The widgets go before the list sources they ask: a row's rename that ends
// as it goes still reaches its list.
PriorityListView::~PriorityListView()
{
    // In the destructor's body owned_ is still alive; QWidget's own destructor would delete the
    // children after the members are gone. Only direct children are listed, since each of them
    // deletes its own children and a deeper search would delete those twice.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

QWidget* PriorityListView::rowsArea() const
{
    return frame_;
}
QWidget* PriorityListView::emptyState() const
{
    return empty_;
}
QAbstractButton* PriorityListView::lookForDevicesButton() const
{
    return empty_->button();
}
KitText* PriorityListView::countText() const
{
    return heading_->count();
}

PriorityRow* PriorityListView::row(const std::string& uid) const
{
    // Gives null for a UID without a row, including one whose row has just been dropped and is
    // waiting for its deletion.
    const auto found = rows_.find(uid);
    return found == rows_.end() ? nullptr : found->second;
}

std::optional<qreal> PriorityListView::restingY(const std::string& uid) const
{
    // Slots hold the place without the drag offset, so the answer stays the same while a drag
    // pushes the row aside.
    for (const Slot& slot : slots_) {
        if (slot.row->uid() == uid)
            return slot.y;
    }
    return std::nullopt;
}

bool PriorityListView::animates() const
{
    // Asked afresh at each use, so a change of the reduced motion setting applies to the next
    // movement.
    return !AppearanceSettings::shared().reduceMotion();
}

void PriorityListView::syncFromModel()
{
    // Works in a fixed order: read the list, drop rows that are no longer shown, create or update
    // the rest, store the order, set the headings and notices, and lay out last. Rows are matched
    // by UID and reused, so a row that only changed rank keeps its widget and its focus and can
    // spring to its new place.
    const std::vector<DevicePreference>& entries = source_.list().activeDevicePreferences();
    std::unordered_set<std::string> connected;
    for (const AudioDevice& device : source_.list().devices())
        connected.insert(device.uid);
    const std::optional<AudioDevice> current = source_.list().currentDevice();
    const bool blocked = source_.isControlBlocked();

    // Fills in just the facts detailText() reads, since a hidden device has no row with complete
    // facts.
    const auto detailOf = [&](const DevicePreference& entry) {
        PriorityRowFacts facts;
        facts.transportLabel = qt(std::string(label(entry.transport)));
        facts.kind = source_.words().kind;
        facts.connected = connected.count(entry.uid) > 0;
        facts.current = current && current->uid == entry.uid;
        facts.enabled = entry.isEnabled;
        return facts.detailText();
    };

    // One row per UID; a repeated entry shows once, at its first place. Hidden
    // devices keep their place in the model and are listed at the end.
    std::vector<std::string> order;
    order.reserve(entries.size());
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> shown;
    std::vector<const DevicePreference*> shownEntries;
    std::vector<HiddenDeviceFacts> hiddenFacts;
    for (const DevicePreference& entry : entries) {
        // rows_ holds one widget per UID, so a second entry would give the same row two slots.
        // Entries A, B, A show as A, B with a count of 2.
        if (!seen.insert(entry.uid).second)
            continue;
        if (source_.list().isHidden(entry.uid)) {
            hiddenFacts.push_back({entry.uid, qt(entry.name), detailOf(entry)});
            continue;
        }
        shown.insert(entry.uid);
        order.push_back(entry.uid);
        // A pointer into `entries`: the list must not change before the loop that fills the rows
        // has read it.
        shownEntries.push_back(&entry);
    }
    hidden_->setDevices(hiddenFacts);

    for (auto it = rows_.begin(); it != rows_.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        // The drag state is dropped together with its row, or geometry_ would go on naming a UID
        // without a slot. The remaining rows get their places from relayout() at the end.
        if (geometry_.draggedUID == it->first)
            geometry_.cancelDrag();
        PriorityRow* gone = it->second;
        gone->hide();
        // The row may be the very sender whose signal led here, as with Hide or Forget, so it must
        // not be deleted on the spot. It is hidden at once and goes on the event loop's next turn.
        gone->deleteLater();
        freshRows_.erase(it->first);
        it = rows_.erase(it);
    }

    const int count = int(order.size());
    for (int index = 0; index < count; ++index) {
        const DevicePreference& entry = *shownEntries[std::size_t(index)];
        PriorityRowFacts facts;
        facts.name = qt(entry.name);
        facts.transportLabel = qt(std::string(label(entry.transport)));
        facts.kind = source_.words().kind;
        // The rank counts shown rows only. With A shown, B hidden and C shown, C gets index 1 and
        // reads as priority 2.
        facts.index = index;
        facts.count = count;
        facts.connected = connected.count(entry.uid) > 0;
        facts.current = current && current->uid == entry.uid;
        facts.enabled = entry.isEnabled;
        facts.outputBlocked = blocked;
        facts.renamed = source_.list().isRenamed(entry.uid);
        facts.ownName = qt(source_.list().ownName(entry.uid).value_or(entry.name));
        PriorityRow* target = row(entry.uid);
        if (!target)
            target = makeRow(entry.uid);
        target->setFacts(facts);
    }
    // Stored only after the loop above, because relayout() uses row(uid) for these UIDs without
    // testing for null.
    geometry_.order = std::move(order);
    if (geometry_.order.empty())
        cancelDrag();

    const bool isEmpty = geometry_.order.empty();
    // Counts among the shown rows, so a connected device that is hidden adds to neither number:
    // two of five shown devices connected gives "2 of 5 connected".
    const auto shownConnected = std::count_if(geometry_.order.begin(), geometry_.order.end(),
                                              [&](const std::string& uid) { return connected.count(uid) > 0; });
    heading_->setCount(isEmpty ? QString()
                               : QString::number(shownConnected) + QStringLiteral(" of ")
                               + QString::number(geometry_.order.size()) + QStringLiteral(" connected"));
    // Every device hidden is no empty list: the hidden line shows them.
    empty_->setVisible(isEmpty && hiddenFacts.empty());
    frame_->setVisible(!isEmpty);
    // Automatic switching is on but has no device to choose. The notice then takes the hint's
    // place, so the two do not appear together.
    const bool waiting = source_.list().automaticSwitching() && !source_.list().preferredDevice();
    noticeBox_->setVisible(!isEmpty && waiting);
    hintBox_->setVisible(!isEmpty && !waiting);

    relayout(animates());
}

PriorityRow* PriorityListView::makeRow(const std::string& uid)
{
    auto* created = new PriorityRow(uid, frame_, canvas_);
    rows_.emplace(uid, created);
    // A new row has no earlier place to come from. The mark makes its first placement a jump
    // instead of a slide from the top.
    freshRows_.insert(uid);
    // The handlers ask the row for its UID when they run, and the connection ends when the row is
    // deleted. The result is ignored: what became of the request shows at the next sync.
    connect(created, &PriorityRow::useNowRequested, this,
            [this, created] { (void)source_.list().useNow(created->uid()); });
    connect(created, &PriorityRow::moveRequested, this,
            [this, created](int offset) { source_.list().move(created->uid(), offset); });
    connect(created, &PriorityRow::makeFirstRequested, this,
            [this, created] { source_.list().moveToFirst(created->uid()); });
    connect(created, &PriorityRow::enabledChangeRequested, this,
            [this, created](bool enabled) { source_.list().setEnabled(created->uid(), enabled); });
    connect(created, &PriorityRow::forgetRequested, this, [this, created] { source_.list().forget(created->uid()); });
    connect(created, &PriorityRow::renameRequested, this,
            [this, created](const QString& name) { source_.list().renameDevice(created->uid(), name.toStdString()); });
    connect(created, &PriorityRow::hideRequested, this,
            [this, created] { source_.list().setHidden(created->uid(), true); });
    connect(created, &PriorityRow::dragMoved, this,
            [this, created](QPointF press, QPointF global) { rowDragMoved(created, press, global); });
    connect(created, &PriorityRow::dragReleased, this,
            [this, created](QPointF global) { rowDragReleased(created, global); });
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    created->show();
    return created;
}

void PriorityListView::relayout(bool animated)
{
    // Decided first, because the bar narrows the rows and a narrower row may wrap its name and
    // grow. In a frame 376 wide the rows get 368 with the bar and 376 without it. Heights of 57,
    // 57 and 66 then give slots at 0, 57 and 114 and a total of 180.
    const bool scrolls = geometry_.scrolls();
    scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    rowWidth_ = std::max(0, frame_->width() - (scrolls ? scrollBarWidth : 0));

    slots_.clear();
    slots_.reserve(geometry_.order.size());
    qreal y = 0;
    for (const std::string& uid : geometry_.order) {
        PriorityRow* shownRow = row(uid);
        const int height = shownRow->heightAt(rowWidth_);
        slots_.push_back({shownRow, y, height});
        // Where the row comes to rest: Tab follows that, not a row on its way.
        shownRow->setProperty(FocusChain::PlaceProperty, int(y));
        y += height;
    }
    const int total = int(std::ceil(y));
    canvas_->resize(rowWidth_, total);
    const int frameHeight = scrolls ? int(geometry_.scrollingHeight) : total;
    // A new height can resize the frame and call relayout() again through onResize. That inner
    // call finds the height it wants and goes no deeper; without the test the two would keep
    // calling each other.
    if (frame_->height() != frameHeight || frame_->minimumHeight() != frameHeight)
        frame_->setFixedHeight(frameHeight);
    scroll_->setGeometry(frame_->rect());
    // Runs once the canvas and the scroll area have their sizes, since both can change the bar's
    // value, which the frames depend on.
    updateRowFrames();
    if (tabOrder_ != geometry_.order)
        updateTabOrder();

    const bool motion = animated && animates();
    for (const Slot& slot : slots_) {
        const std::string& uid = slot.row->uid();
        // erase() reports whether the row was new and clears the mark, so the jump happens just
        // once. The dragged row does not spring either, as it has to stay with the pointer.
        const bool fresh = freshRows_.erase(uid) > 0;
        const bool dragged = geometry_.draggedUID == uid;
        slot.row->place(rowWidth_, slot.height, slot.y + geometry_.dragOffset(uid), motion && !fresh && !dragged);
    }
    // Gives the rows the same places once more and adds what belongs to a drag: the lift, the drop
    // highlight, the stacking and the shadow.
    applyDrag();
}

// Tab goes down the list as it shows: each row's main part, arrows, then menu.
void PriorityListView::updateTabOrder()
{
    tabOrder_ = geometry_.order;
    // Carried over from row to row, so the menu button of one row leads to the label of the next
    // and the rows form a single chain.
    QWidget* previous = nullptr;
    for (const Slot& slot : slots_) {
        PriorityRow* shownRow = slot.row;
        for (QWidget* next : std::initializer_list<QWidget*>{shownRow->label(), shownRow->upButton(),
                                                             shownRow->downButton(), shownRow->menuButton()}) {
            if (previous)
                QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
    emit tabOrderChanged();
}

void PriorityListView::updateRowFrames()
{
    // Scrolled by 40, a row with its slot at 57 has its frame at 17. The drag offset is left out
    // on purpose: the drop areas stay put while the rows part to make room.
    const qreal top = -qreal(scroll_->verticalScrollBar()->value());
    geometry_.rowFrames.clear();
    for (const Slot& slot : slots_)
        geometry_.rowFrames.emplace(slot.row->uid(), QRectF(0, top + slot.y, rowWidth_, slot.height));
}

void PriorityListView::applyDrag(const std::optional<std::string>& settling)
{
    const bool motion = animates();
    const std::optional<std::string>& dragged = geometry_.draggedUID;
    for (const Slot& slot : slots_) {
        const std::string& uid = slot.row->uid();
        const bool isDragged = dragged == uid;
        // True only for the row under the pointer, which is placed without a spring so that it
        // does not lag. A row just let go springs to its place even if geometry_ still names it as
        // dragged.
        const bool follows = isDragged && settling != uid;
        slot.row->setLifted(isDragged);
        slot.row->setDropHighlighted(geometry_.dropTargetUID == uid, motion && !isDragged);
        slot.row->place(rowWidth_, slot.height, slot.y + geometry_.dragOffset(uid), motion && !follows);
        // Without this, neighbours stacked later would be drawn over the lifted row.
        if (isDragged)
            slot.row->raise();
    }
    // The shadow lies outside the lifted row, on the canvas, so moving the row does not by itself
    // redraw it or clear it after the drag.
    canvas_->update();
}

void PriorityListView::rowDragMoved(PriorityRow* dragged, QPointF pressGlobal, QPointF global)
{
    // Another row's drag, or a row on its way out.
    if ((geometry_.draggedUID && *geometry_.draggedUID != dragged->uid()) || row(dragged->uid()) != dragged)
        return;
    // The distance is taken in global coordinates: the row moves with the pointer, so positions
    // inside it would feed its own movement back in. Pressed at y 400 and now at 430, the offset
    // is 30. The location is in the frame's coordinates, like the row frames it is compared with.
    geometry_.dragChanged(dragged->uid(), global.y() - pressGlobal.y(), frame_->mapFromGlobal(global));
    applyDrag();
}

void PriorityListView::rowDragReleased(PriorityRow* dragged, QPointF global)
{
    if (geometry_.draggedUID != dragged->uid())
        return;
    // A copy, because the calls below may change the list and with it the rows.
    const std::string uid = dragged->uid();
    const std::optional<std::string> target = geometry_.dragEnded(frame_->mapFromGlobal(global));
    // The row starts settling before the list is asked to move it. Without a target it simply
    // returns to its slot; with one, the next sync sends it on to the new place.
    applyDrag(uid);
    if (!target)
        return;
    emit rowDropped(qt(uid), qt(*target));
    // Its result does not matter: a drop on the row itself changes nothing.
    (void)source_.list().moveToRankOf(uid, *target);
}

void PriorityListView::cancelDrag()
{
    if (!geometry_.isDragging())
        return;
    geometry_.cancelDrag();
    applyDrag();
}

void PriorityListView::hideEvent(QHideEvent* event)
{
    // Ends the drag with the list, so that no row is still lifted when the list is shown again.
    cancelDrag();
    QWidget::hideEvent(event);
}

} // namespace quillmere
