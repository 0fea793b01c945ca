#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quillmere {

// The label of an action button: an optional symbol and the title in upper
// case, padded 12 left and right, 34 high.
struct AmpActionLabel {
    QString title;
    QString symbol;

    QSizeF size() const;
    void paint(QPainter& painter, const QRectF& rect, const QColor& color) const;
};

} // namespace quillmere
