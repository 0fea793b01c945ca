#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quillmere {

// An icon-and-title label: the symbol at size 11, 5 apart from the title.
namespace FooterLabelStyle {
QSizeF size(const QString& symbol, const QString& title, const QFont& font);
// Drawn centred in the rectangle.
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QString& title, const QFont& font,
           const QColor& color);
} // namespace FooterLabelStyle

} // namespace quillmere
