/*
 * Measures and draws an optional symbol followed by a title. Both functions use the same constants
 * and paint() calls size(), so a widget sized by one fits what the other draws.
 */
#include "FooterLabelStyle.h"

#include "Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quillmere::FooterLabelStyle {

namespace {
constexpr qreal SymbolSize = 11;
constexpr qreal Spacing = 5;
} // namespace

QSizeF size(const QString& symbol, const QString& title, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Without a symbol the gap goes too, but the height below still allows for one, so labels with
    // and without an icon keep a common minimum height.
    const qreal icon = symbol.isEmpty() ? 0 : Symbols::extent(SymbolSize) + Spacing;
    return {icon + metrics.horizontalAdvance(title), qMax(metrics.height(), Symbols::extent(SymbolSize))};
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QString& title, const QFont& font,
           const QColor& color)
{
    const QSizeF content = size(symbol, title, font);
    // Content 60 wide in a rectangle 100 wide starts 20 in.
    qreal x = rect.center().x() - content.width() / 2;
    if (!symbol.isEmpty()) {
        const qreal icon = Symbols::extent(SymbolSize);
        Symbols::paint(painter, QRectF(x, rect.top(), icon, rect.height()), symbol, SymbolSize, color);
        x += icon + Spacing;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

} // namespace quillmere::FooterLabelStyle
