#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace quillmere::TabularDigits {

// Text whose digits all take the width of the widest one, so numbers keep
// their place as they change.
qreal width(const QString& text, const QFont& font);
// Draws the text in the painter's pen, one line, aligned in the rectangle.
void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text, const QFont& font);

} // namespace quillmere::TabularDigits
