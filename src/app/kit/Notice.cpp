/*
 * Measures and paints a tinted box holding a symbol, a one-line title and a wrapped message. The
 * height comes from heightForWidth, which the size hints, the resize handler and the painting all
 * ask, so they agree for a given width. paintEvent repeats its padding and column arithmetic, so a
 * change to one has to be made in the other. New content enters through setContent, which then
 * refreshes the layout, the picture and the accessible name.
 */
#include "Notice.h"

#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal Padding = 12;
constexpr qreal Spacing = 10;
constexpr qreal SymbolSize = 13;
constexpr qreal LineSpacing = 2;

QFont titleFont()
{
    return KitFonts::system(12, QFont::DemiBold);
}
QFont messageFont()
{
    return KitFonts::system(11.5);
}
qreal symbolWidth()
{
    return Symbols::extent(SymbolSize);
}

} // namespace

Notice::Notice(const QString& symbol, KitColor tint, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
    , tint_(tint)
    , title_(title)
    , message_(message)
{
    KitAccessibility::install();
    // Maximum makes the hinted height an upper limit, so layouts give spare height to others.
    // Layouts consult heightForWidth only when the policy carries the flag set next.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Notice::setContent(const QString& symbol, KitColor tint, const QString& title, const QString& message)
{
    symbol_ = symbol;
    tint_ = tint;
    title_ = title;
    message_ = message;
    updateGeometry();
    update();
    KitAccessibility::notifyNameChanged(this);
}

qreal Notice::messageHeight(qreal width) const
{
    // Zero also tells heightForWidth to drop the gap between title and message.
    if (message_.isEmpty())
        return 0;
    QTextLayout layout(message_, messageFont());
    return layoutWrappedText(layout, width);
}

int Notice::heightForWidth(int width) const
{
    // Has to equal textWidth in paintEvent; otherwise the message would wrap at other places than
    // those measured here.
    const qreal textWidth = width - 2 * Padding - symbolWidth() - Spacing;
    const qreal title = QFontMetricsF(titleFont()).height();
    const qreal message = messageHeight(textWidth);
    const qreal column = title + (message > 0 ? LineSpacing + message : 0);
    // Rounded up, since a height cut to a whole number could clip the last line. The box is never
    // lower than the symbol plus its padding.
    return int(std::ceil(2 * Padding + qMax(column, symbolWidth())));
}

QSize Notice::sizeHint() const
{
    return {320, heightForWidth(320)};
}
QSize Notice::minimumSizeHint() const
{
    return {120, heightForWidth(120)};
}

void Notice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tint_.resolve(this);
    // Given more room than the text needs, the box keeps its natural height at the top.
    const QRectF bounds(0, 0, width(), qMin(height(), heightForWidth(width())));
    const QPainterPath box = KitPainting::roundedRect(bounds, 10);
    painter.fillPath(box, withOpacity(tint, 0.08));
    KitPainting::strokeInside(painter, box, withOpacity(tint, 0.20), 1);

    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    Symbols::paint(painter, QRectF(Padding, Padding, symbolWidth(), qMax(titleHeight, symbolWidth())), symbol_,
                   SymbolSize, tint);
    const qreal left = Padding + symbolWidth() + Spacing;
    const qreal textWidth = width() - left - Padding;
    painter.setFont(titleFont());
    painter.setPen(Palette::ink(this));
    // The title is elided, not wrapped, so only the message makes the height depend on the width.
    painter.drawText(QRectF(left, Padding, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont()).elidedText(title_, Qt::ElideRight, textWidth));
    if (!message_.isEmpty()) {
        QTextLayout layout(message_, messageFont());
        layoutWrappedText(layout, textWidth);
        painter.setPen(Palette::secondaryInk(this));
        layout.draw(&painter, QPointF(left, Padding + titleHeight + LineSpacing));
    }
}

void Notice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layouts size by the hint; a wrapping text asks for the height its
    // actual width needs so no line is cut off.
    const int needed = heightForWidth(width());
    // The needed height depends on the width and not on the current height, so a resize caused by
    // the new minimum finds the same value and stops here.
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

} // namespace quillmere
