/*
 * Draws a run of text on one line or wrapped. Measuring and painting both go through
 * layoutWrappedText() with the same text, font and line limit, so the height heightForWidth() asks
 * for matches what paintEvent() fills. Setters that affect the size call updateGeometry(), which
 * makes the parent layout ask for the hints again. Text that does not fit its line, or its allowed
 * number of lines, ends in an ellipsis.
 */
#include "KitText.h"

#include "KitAccessibility.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmere {

qreal layoutWrappedText(QTextLayout& layout, qreal width, int maximumLines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (int lines = 0; maximumLines <= 0 || lines < maximumLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A widget can have no width before it is laid out; the line still gets at least 1.
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

KitText::KitText(const QString& text, const QFont& font, KitColor color, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , font_(font)
    , color_(color)
{
    KitAccessibility::install();
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KitText::setText(const QString& text)
{
    // Equal text returns early, which spares a relayout and a name-change notice to assistive
    // technologies.
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
    KitAccessibility::notifyNameChanged(this);
}

void KitText::setColor(KitColor color)
{
    color_ = color;
    update();
}

void KitText::setWordWrap(bool wrap)
{
    wrap_ = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    policy.setHorizontalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Preferred);
    setSizePolicy(policy);
    updateGeometry();
}

void KitText::setMaximumLines(int lines)
{
    maximumLines_ = lines;
    updateGeometry();
}

void KitText::setUpperCase(bool upper)
{
    upper_ = upper;
    updateGeometry();
    update();
}

int KitText::lineHeight() const
{
    return int(std::ceil(QFontMetricsF(font_).height()));
}

QSize KitText::sizeHint() const
{
    const qreal width = QFontMetricsF(font_).horizontalAdvance(shownText());
    // Rounded up with a pixel to spare, so text given exactly its hint is not elided.
    const int w = int(std::ceil(width)) + 1;
    // A wrapping text prefers at most 360: one that measures 900 on a single line hints 360 and
    // the height of its wrapped lines.
    if (wrap_)
        return {qMin(w, 360), heightForWidth(qMin(w, 360))};
    return {w, lineHeight()};
}

QSize KitText::minimumSizeHint() const
{
    if (wrap_)
        return {40, lineHeight()};
    return sizeHint();
}

int KitText::heightForWidth(int width) const
{
    if (!wrap_)
        return lineHeight();
    QTextLayout layout(shownText(), font_);
    // Empty text still takes the height of one line.
    return qMax(lineHeight(), int(std::ceil(layoutWrappedText(layout, width, maximumLines_))));
}

void KitText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color());
    const QString shown = shownText();
    if (!wrap_) {
        const QString elided = QFontMetricsF(font_).elidedText(shown, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, elided);
        return;
    }
    QTextLayout layout(shown, font_);
    layoutWrappedText(layout, width(), maximumLines_);
    const int lines = layout.lineCount();
    // The layout was cut short if its last line ends before the text does: with 50 characters and
    // a last line of 12 starting at 30, 42 is less than 50.
    const QTextLine last = lines > 0 ? layout.lineAt(lines - 1) : QTextLine();
    if (!last.isValid() || last.textStart() + last.textLength() >= shown.size()) {
        layout.draw(&painter, QPointF(0, 0));
        return;
    }
    // More than the lines allowed: the last one ends in an ellipsis.
    for (int index = 0; index < lines - 1; ++index)
        layout.lineAt(index).draw(&painter, QPointF(0, 0));
    // Everything from the start of the last line is elided as one string; simplified() turns line
    // breaks into spaces so it stays on one line.
    const QString rest = shown.mid(last.textStart()).simplified();
    painter.drawText(QRectF(0, last.y(), width(), last.height()), Qt::AlignLeft | Qt::AlignTop,
                     QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, width()));
}

void KitText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layouts size by the hint; a wrapping text asks for the height its
    // actual width needs so no line is cut off.
    if (wrap_) {
        const int needed = heightForWidth(width());
        // A new minimum height can make the layout resize this widget again. The comparison ends
        // that cycle, since the same width needs the same height.
        if (needed != minimumHeight())
            setMinimumHeight(needed);
    }
}

} // namespace quillmere
