/*
 * Draws a disclosure line with the number of hidden devices and, while it is open, a rounded box
 * with one row per device. setDevices() is the entry for data: it drops, creates and updates rows
 * by uid, puts them in order, then settles the count and what is visible. The toggle's checked
 * state is the only record of whether the list is open. A click on a row's button only emits
 * showRequested(); the row stays until a later setDevices() leaves its uid out.
 */
#include "panel/HiddenDevicesView.h"

#include "AmpPushButton.h"
#include "AppearanceSettings.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitKeys.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Palette.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

constexpr qreal cornerRadius = 12;

QFont toggleFont()
{
    return KitFonts::system(11, QFont::DemiBold);
}

QString toggleText(int count)
{
    return QStringLiteral("Hidden devices (%1)").arg(count);
}

} // namespace

HiddenDevicesToggle::HiddenDevicesToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    KitAccessibility::install();
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, [this](bool open) {
        setToolTip(open ? QStringLiteral("Hide the list of hidden devices")
                        : QStringLiteral("Show the hidden devices"));
    });
    // toggled() comes only on a change, so the closed state's tooltip is set by hand here.
    setToolTip(QStringLiteral("Show the hidden devices"));
}

QSize HiddenDevicesToggle::sizeHint() const
{
    const QFontMetricsF metrics(toggleFont());
    // paintEvent() starts the text at x = 20, so the extra 26 leaves 6 to its right. The advance
    // is rounded up to keep the last letter whole: 101.3 gives 102 + 26 = 128.
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 26, 24};
}

void HiddenDevicesToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = underMouse() ? Palette::ink(this) : Palette::secondaryInk(this);
    Symbols::paint(painter, QRectF(2, 0, 14, height()),
                   isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10, color,
                   QFont::Bold);
    painter.setFont(toggleFont());
    painter.setPen(color);
    painter.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus())
        KitPainting::paintFocusRing(painter, QRectF(rect()), 5);
}

void HiddenDevicesToggle::keyPressEvent(QKeyEvent* event)
{
    // A true result means the key has been dealt with; the rest, such as Space, goes to the base
    // class.
    if (KitKeys::pressOnReturn(this, event))
        return;
    QAbstractButton::keyPressEvent(event);
}

// One hidden device: its name and detail, and "Show".
class HiddenDevicesView::Row : public QWidget {
public:
    // The row is a child of rowsBox_, which owns it through Qt, while rows_ holds a plain pointer.
    // The uid is fixed for the row's life and copied into the click handler, so a row can't be
    // reused for another device.
    Row(const std::string& uid, HiddenDevicesView* view)
        : QWidget(view->rowsBox_)
        , name_(new KitText(QString(), KitFonts::system(12, QFont::Medium), Palette::ink, this))
        , detail_(new KitText(QString(), KitFonts::system(11), Palette::secondaryInk, this))
        , show_(new AmpPushButton(QStringLiteral("Show"), this))
    {
        const QFont font = KitFonts::system(11, QFont::DemiBold);
        show_->setLabelFont(font);
        show_->setFixedSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(show_->text()))) + 20, 24);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(1);
        texts->addWidget(name_);
        texts->addWidget(detail_);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 7, 8, 7);
        layout->setSpacing(10);
        layout->addLayout(texts, 1);
        layout->addWidget(show_, 0, Qt::AlignVCenter);
        connect(show_, &QAbstractButton::clicked, view,
                [view, uid] { emit view->showRequested(QString::fromStdString(uid)); });
    }

    AmpPushButton* showButton() const { return show_; }

    void setFacts(const HiddenDeviceFacts& facts)
    {
        // Equal facts leave the labels alone, so setDevices() can be called often at little cost.
        if (facts == facts_)
            return;
        facts_ = facts;
        name_->setText(facts.name);
        detail_->setText(facts.detail);
        show_->setAccessibleName(QStringLiteral("Show ") + facts.name);
        show_->setToolTip(QStringLiteral("Show ") + facts.name + QStringLiteral(" in the list again, at its old rank"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Rows after the first are set off by a hairline, as in the list.
        if (y() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(QRectF(14, 0, width() - 14, 1), Palette::hairline(this));
    }

private:
    KitText* name_;
    KitText* detail_;
    AmpPushButton* show_;
    HiddenDeviceFacts facts_;
};

namespace {

// The rounded surface the hidden rows sit on, like the list's.
class RowsSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = KitPainting::roundedRect(QRectF(rect()), cornerRadius);
        painter.fillPath(shape, Palette::surface(this));
        KitPainting::strokeInside(painter, shape, Palette::hairline(this), 1);
    }
};

} // namespace

HiddenDevicesView::HiddenDevicesView(QWidget* parent)
    : QWidget(parent)
    , toggle_(new HiddenDevicesToggle(this))
    , rowsBox_(new RowsSurface(this))
    , rowsLayout_(new QVBoxLayout(rowsBox_))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    layout->addWidget(rowsBox_);
    // Row::paintEvent() takes the row at y = 0 for the first one and gives it no hairline, so the
    // top margin has to stay zero.
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsBox_->hide();
    connect(toggle_, &QAbstractButton::toggled, this, [this](bool open) {
        // Runs for a click and for setChecked() alike, so both keep the box in step with the
        // toggle and report the change.
        rowsBox_->setVisible(open && !rows_.empty());
        emit rowsChanged();
    });
    connect(&AppearanceSettings::shared(), &AppearanceSettings::changed, this, [this] { update(); });
    setVisible(false);
}

void HiddenDevicesView::setDevices(const std::vector<HiddenDeviceFacts>& devices)
{
    std::vector<std::string> order;
    for (const auto& facts : devices)
        order.push_back(facts.uid);
    // Rows whose uid is gone leave first. hide() takes the row off screen at once, while
    // deleteLater() keeps the object until the event loop runs again, since a click on its own
    // button may have led here. erase() returns the next valid iterator.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (std::find(order.begin(), order.end(), it->first) != order.end()) {
            ++it;
            continue;
        }
        it->second->hide();
        it->second->deleteLater();
        it = rows_.erase(it);
    }
    for (const auto& facts : devices) {
        // A new uid gets a null pointer from the map, which marks the row as still to be made. A
        // uid listed twice shares one row, and its last facts win.
        auto& row = rows_[facts.uid];
        if (!row)
            row = new Row(facts.uid, this);
        row->setFacts(facts);
    }
    // Comparing the whole order also catches rows that came or went: A, B to A, C counts as
    // reordered. Changed names or details alone don't, and so emit no rowsChanged() below.
    const bool reordered = order != order_;
    if (reordered) {
        // The layout appends, so every row is taken out before they go back in the new order; the
        // row widgets themselves are kept.
        for (const auto& uid : order)
            rowsLayout_->removeWidget(rows_[uid]);
        for (const auto& uid : order)
            rowsLayout_->addWidget(rows_[uid]);
        order_ = std::move(order);
    }
    toggle_->setText(toggleText(int(rows_.size())));
    toggle_->setAccessibleName(toggle_->text());
    toggle_->updateGeometry();
    // Closing here means that devices hidden later start under a closed line. If it was open, this
    // emits rowsChanged() through the toggled() handler, before the one at the end.
    if (rows_.empty())
        toggle_->setChecked(false);
    // Set here as well because toggled() stays silent when the rows change but the checked state
    // doesn't.
    rowsBox_->setVisible(toggle_->isChecked() && !rows_.empty());
    setVisible(!rows_.empty());
    // Emitted last, so that listeners find the rows, their order and their visibility already
    // settled.
    if (reordered)
        emit rowsChanged();
}

bool HiddenDevicesView::isExpanded() const
{
    return toggle_->isChecked();
}

void HiddenDevicesView::setExpanded(bool expanded)
{
    // A request to open with no rows leaves the line closed. Repeating the current state emits
    // nothing.
    toggle_->setChecked(expanded && !rows_.empty());
}

QAbstractButton* HiddenDevicesView::toggle() const
{
    return toggle_;
}

AmpPushButton* HiddenDevicesView::showButton(const std::string& uid) const
{
    const auto found = rows_.find(uid);
    // Null when the uid has no row. The pointer is good only while the device stays in the list
    // given to setDevices().
    return found == rows_.end() ? nullptr : found->second->showButton();
}

} // namespace quillmere
