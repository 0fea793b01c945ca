#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace quillmere {

// The chrome lever switch seen from the front, drawn centred in its frame.
namespace AmpToggleHardware {
QList<QColor> defaultChrome();
// Lever travel: −12 on (pointing up), +12 off (pointing down).
constexpr qreal travel(bool isOn)
{
    return isOn ? -12 : 12;
}
// `travel` may lie between the two ends while the lever swings.
void paint(QPainter& painter, const QRectF& frame, qreal travel, const QList<QColor>& chrome = defaultChrome());
} // namespace AmpToggleHardware

namespace AmpToggleLever {
QPainterPath path(const QRectF& rect, qreal travel);
}

namespace AmpToggleNut {
QPainterPath path(const QRectF& rect);
}

} // namespace quillmere
