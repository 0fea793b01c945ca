#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace quillmere {

// The symbols the windows use, named as the program names them and drawn from
// the Material Icons font by ligature, so they look the same on every desktop.
namespace Symbols {

// The font ligature for a symbol name; empty for an unknown name.
QString ligature(const QString& name);
// Whether the font is installed and has a glyph for the name.
bool isAvailable(const QString& name);
// Draws the symbol centred in the rectangle at the size (device-independent
// pixels); a missing font or glyph draws a neutral placeholder instead.
void paint(QPainter& painter, const QRectF& rect, const QString& name, qreal size, const QColor& color,
           QFont::Weight weight = QFont::Normal);
// Square box a symbol of the size takes in a layout.
qreal extent(qreal size);

} // namespace Symbols

} // namespace quillmere
