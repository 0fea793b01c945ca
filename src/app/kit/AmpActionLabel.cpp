/*
 * Measures and draws a button's label from the same font and upper-cased title, so the width
 * promised by size() is the width paint() centres. The padding is part of size() only; paint()
 * relies on the caller passing a rectangle large enough to leave it free.
 */
#include "AmpActionLabel.h"

#include "KitFonts.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal SymbolSize = 11;
constexpr qreal Spacing = 6;
constexpr qreal Padding = 12;
constexpr qreal Height = 34;

QFont titleFont()
{
    return KitFonts::system(9, QFont::Bold, 0.8);
}
} // namespace

QSizeF AmpActionLabel::size() const
{
    const qreal text = QFontMetricsF(titleFont()).horizontalAdvance(title.toUpper());
    const qreal symbolWidth = symbol.isEmpty() ? 0 : Symbols::extent(SymbolSize) + Spacing;
    return {std::ceil(2 * Padding + symbolWidth + text), Height};
}

void AmpActionLabel::paint(QPainter& painter, const QRectF& rect, const QColor& color) const
{
    const QString upper = title.toUpper();
    const QFont font = titleFont();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(upper);
    const qreal symbolWidth = symbol.isEmpty() ? 0 : Symbols::extent(SymbolSize);
    const qreal content = textWidth + (symbol.isEmpty() ? 0 : symbolWidth + Spacing);
    // With text 60 wide and a symbol 12 wide the content is 78: in a rectangle centred on 60 the
    // symbol starts at 21 and the text at 39.
    qreal x = rect.center().x() - content / 2;
    if (!symbol.isEmpty()) {
        Symbols::paint(painter, QRectF(x, rect.top(), symbolWidth, rect.height()), symbol, SymbolSize, color);
        x += symbolWidth + Spacing;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, rect.top(), textWidth + 2, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, upper);
    painter.restore();
}

} // namespace quillmere
