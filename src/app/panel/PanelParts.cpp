/*
 * Provides the small widgets the panel's sections are built from: a sized text button, a filled
 * box, two kinds of text and a scroll area that grows with its content. The text widgets paint
 * themselves, so each has to report the size its own painting needs. TruncatingText does this by
 * running the same fitting and wrapping for its height as for its drawing. PanelScrollArea takes
 * its height from its content and asks the surrounding layout to measure again when the content
 * does.
 */
#include "panel/PanelParts.h"

#include "KitAccessibility.h"
#include "KitPainting.h"
#include "KitText.h"
#include "panel/TabularDigits.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace quillmere {

// The size is worked out once from the text given here: an advance of 40.3 with a padding of 10
// makes 60.3, rounded up to 61. It is fixed, so a longer label set later wouldn't widen the
// button.
AmpPushButton* makeTextButton(const QString& text, const QFont& font, qreal horizontalPadding, int height,
                              QWidget* parent)
{
    auto* button = new AmpPushButton(text, parent);
    button->setLabelFont(font);
    const qreal width = QFontMetricsF(font).horizontalAdvance(text) + 2 * horizontalPadding;
    button->setFixedSize(int(std::ceil(width)), height);
    return button;
}

// Box.

PanelBox::PanelBox(KitColor fill, qreal radius, std::optional<KitColor> border, qreal borderWidth, QWidget* parent)
    : QWidget(parent)
    , fill_(fill)
    , radius_(radius)
    , border_(border)
    , borderWidth_(borderWidth)
{
}

// Fills before stroking, because the border lies inside the shape and the fill would otherwise
// cover it. Colours are resolved against the widget on each paint rather than stored.
void PanelBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = KitPainting::roundedRect(QRectF(rect()), radius_);
    painter.fillPath(shape, fill_.resolve(this));
    if (border_)
        KitPainting::strokeInside(painter, shape, border_->resolve(this), borderWidth_);
}

// Tabular text.

TabularText::TabularText(const QString& text, const QFont& font, KitColor color, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , font_(font)
    , color_(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measures with the same digit widths that paintEvent draws with; plain font metrics could give
// another width.
QSize TabularText::sizeHint() const
{
    return {int(std::ceil(TabularDigits::width(text_, font_))) + 1, int(std::ceil(QFontMetricsF(font_).height()))};
}

void TabularText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_.resolve(this));
    TabularDigits::draw(painter, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text_, font_);
}

// Truncating text.

TruncatingText::TruncatingText(const QString& text, const QFont& font, KitColor color, int maximumLines,
                               Truncation truncation, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , font_(font)
    , color_(color)
    , maximumLines_(qMax(1, maximumLines))
    , truncation_(truncation)
{
    KitAccessibility::install();
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TruncatingText::setText(const QString& text)
{
    // An unchanged text costs no new layout or repaint, so this can be called on every sync.
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    // The size hints depend on the text, so the layout has to ask for them again; update() alone
    // would only repaint at the old size.
    updateGeometry();
    update();
}

namespace {

// Counts the lines the whole text would take, with no limit. Words too long for a line are broken
// anywhere, and a width of zero or less is treated as 1.
int lineCount(const QString& text, const QFont& font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(1, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Returns the text untouched if it fits, else the longest shortened form that does, found by a
// binary search over the number of characters kept. If not even one character fits beside it, the
// ellipsis stands alone.
QString TruncatingText::fitted(const QString& text, const QFont& font, qreal width, int maximumLines,
                               Truncation truncation)
{
    if (lineCount(text, font, width) <= maximumLines)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    // Keeping 5 characters of "Headphones" gives "Headp…" for Tail and "Hea…es" for Middle, where
    // the odd character goes to the front.
    const auto shortened = [&](qsizetype kept) {
        if (truncation == Truncation::Tail)
            return text.left(kept).trimmed() + ellipsis;
        const qsizetype head = (kept + 1) / 2;
        return text.left(head) + ellipsis + text.right(kept - head);
    };
    // The most characters that still fit.
    qsizetype low = 0;
    // Starts one below the full length, as the whole text is already known not to fit.
    qsizetype high = text.size() - 1;
    while (low < high) {
        // Rounds up so that the search ends: with low 3 and high 4 it tries 4, whereas rounding
        // down would try 3 and could leave low at 3 forever.
        const qsizetype middle = (low + high + 1) / 2;
        if (lineCount(shortened(middle), font, width) <= maximumLines)
            low = middle;
        else
            high = middle - 1;
    }
    return shortened(low);
}

QString TruncatingText::fittedText(int width) const
{
    return fitted(text_, font_, width, maximumLines_, truncation_);
}

// Measures the text as shortened for this width, not the full text, and never reports less than
// one line.
int TruncatingText::heightForWidth(int width) const
{
    QTextLayout layout(fittedText(width), font_);
    const qreal lineHeight = QFontMetricsF(font_).height();
    return int(std::ceil(qMax(lineHeight, layoutWrappedText(layout, width, maximumLines_))));
}

// Asks for the width of a single line, but for no more than 360; a longer text is then given the
// height of its wrapped lines.
QSize TruncatingText::sizeHint() const
{
    const int width = qMin(360, int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))) + 1);
    return {width, heightForWidth(width)};
}

// Lets a layout squeeze the widget to 40 across, where the text is shortened instead of holding
// the row open.
QSize TruncatingText::minimumSizeHint() const
{
    return {40, int(std::ceil(QFontMetricsF(font_).height()))};
}

void TruncatingText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_.resolve(this));
    QTextLayout layout(fittedText(width()), font_);
    layoutWrappedText(layout, width(), maximumLines_);
    layout.draw(&painter, QPointF(0, 0));
}

// The minimum hint promises just one line, so the height needed at the actual width is set as an
// explicit minimum. The comparison ends the cycle: a resize caused by the new minimum finds the
// value already in place.
void TruncatingText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int needed = heightForWidth(width());
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

// Scroll area.

void stylePanelScrollBar(QScrollArea* area)
{
    // Lines of zero height remove the arrow buttons, and the transparent pages leave only the
    // handle visible.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 122, 110, 150); border-radius: 3px; min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

PanelScrollArea::PanelScrollArea(QWidget* content, int maximumHeight, QWidget* parent)
    : QScrollArea(parent)
    , maximumContentHeight_(maximumHeight)
{
    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the content's background filling on.
    content->setAutoFillBackground(false);
    stylePanelScrollBar(this);
    content->installEventFilter(this);
    // With a maximum, the hinted height is binding, so the area is neither stretched nor squeezed
    // by the layout.
    if (maximumHeight > 0)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Wrapping content is asked for its height at the given width; other content gives its plain hint.
// Without content the height is 0.
int PanelScrollArea::contentHeight(int width) const
{
    QWidget* content = widget();
    if (!content)
        return 0;
    if (content->hasHeightForWidth())
        return content->heightForWidth(width);
    return content->sizeHint().height();
}

QSize PanelScrollArea::sizeHint() const
{
    const int width = viewport()->width() > 0 ? viewport()->width() : 376;
    // With a maximum of 300, content of 180 gets 180, and content of 420 gets 300 and scrolls.
    int height = contentHeight(width);
    if (maximumContentHeight_ > 0)
        height = qMin(height, maximumContentHeight_);
    return {width, height};
}

QSize PanelScrollArea::minimumSizeHint() const
{
    // Its width is the layout's to give: the width it has now is no minimum,
    // or a page holding it could never become narrower again.
    if (maximumContentHeight_ > 0)
        return {QScrollArea::minimumSizeHint().width(), sizeHint().height()};
    return QScrollArea::minimumSizeHint();
}

bool PanelScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The content's wish for another height reaches the layout around this area.
    if (watched == widget() && event->type() == QEvent::LayoutRequest && maximumContentHeight_ > 0)
        updateGeometry();
    // The base class watches the content too, so the event is passed on and never swallowed here.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace quillmere
