/*
 * Draws the lever switch from vector shapes stacked back to front: mount with its shadow, bezel,
 * recess, washer, nut, lever and round tip. Nothing is remembered between calls; the lever
 * position arrives as a travel from −12 to +12, so an animation only has to repaint with values in
 * between. The two path functions return bare outlines, which paint() then fills and strokes.
 * Sizes are fixed for one frame size: a smaller frame scales the painter down, a larger one leaves
 * the switch at its natural size.
 */
#include "AmpToggleHardware.h"

#include "KitPainting.h"
#include "Palette.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace quillmere {

using namespace KitPainting;

// The first and last colours are equal, so the ring closes without a seam at the top, where the
// gradient starts and ends.
QList<QColor> AmpToggleHardware::defaultChrome()
{
    return {QColor(0x555A59), QColor(0xF5F5EB), QColor(0x9A9F9C), QColor(0x414645), QColor(0xD5D8D2), QColor(0x555A59)};
}

// k runs from −1 to 1 and flips every vertical offset, so one outline serves both directions. With
// cy = 21 and travel −12, k is −1, the end of the lever sits at y = 9 and its base at 24. At
// travel 0 every y equals cy and the outline flattens to a line, as a lever seen head-on.
QPainterPath AmpToggleLever::path(const QRectF& rect, qreal travel)
{
    const qreal cx = rect.center().x();
    const qreal cy = rect.center().y();
    const qreal k = travel / 12;
    const qreal t = cy + travel;
    QPainterPath path;
    path.moveTo(cx - 3, cy - 3 * k);
    path.quadTo(cx - 5, t - 4 * k, cx - 5.5, t);
    path.cubicTo(cx - 5.5, t + 6 * k, cx + 5.5, t + 6 * k, cx + 5.5, t);
    path.quadTo(cx + 5, t - 4 * k, cx + 3, cy - 3 * k);
    path.quadTo(cx, cy - 5 * k, cx - 3, cy - 3 * k);
    path.closeSubpath();
    return path;
}

// A hexagon with points at the left and right; for a width of 15 its flat edges run from 3.75 to
// 11.25.
QPainterPath AmpToggleNut::path(const QRectF& rect)
{
    QPainterPath path;
    const qreal w = rect.width();
    const qreal h = rect.height();
    path.moveTo(rect.left() + 0.25 * w, rect.top());
    path.lineTo(rect.left() + 0.75 * w, rect.top());
    path.lineTo(rect.right(), rect.top() + h / 2);
    path.lineTo(rect.left() + 0.75 * w, rect.bottom());
    path.lineTo(rect.left() + 0.25 * w, rect.bottom());
    path.lineTo(rect.left(), rect.top() + h / 2);
    path.closeSubpath();
    return path;
}

void AmpToggleHardware::paint(QPainter& painter, const QRectF& frame, qreal travel, const QList<QColor>& chrome)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = frame.center();
    // Drawn for a 44 × 42 frame; a smaller frame (the compact switch) gets the
    // whole switch scaled down so the lever stays inside it.
    const qreal scale = qMin<qreal>(1, qMin(frame.width() / 44, frame.height() / 42));
    QRectF leverFrame = frame;
    if (scale < 1) {
        // Scaling between the two translations keeps the centre fixed. A 22 × 42 frame gives
        // min(0.5, 1) = 0.5.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        // The painter already shrinks everything, so the lever works in the full-size frame; the
        // small one would narrow its gradient twice.
        leverFrame = centred(centre, 44, 42);
    }

    const QPainterPath mount = ellipse(centre, 35, 29);
    paintShadow(painter, mount, QColor(0, 0, 0, qRound(0.24 * 255)), 1.5, {0, 1.5});
    painter.fillPath(mount, QColor(0x171A18));

    // Angular gradient clockwise from −90° to 270°, mirrored for Qt's counter-clockwise one.
    QConicalGradient bezelGradient(centre, 90);
    // Six colours land at 1, 0.8, 0.6, 0.4, 0.2 and 0. A single colour goes to 0, which avoids
    // dividing by zero.
    for (qsizetype i = 0; i < chrome.size(); ++i)
        bezelGradient.setColorAt(chrome.size() == 1 ? 0 : 1.0 - qreal(i) / qreal(chrome.size() - 1), chrome[i]);
    painter.fillPath(ellipse(centre, 34, 28), bezelGradient);

    QLinearGradient recess(centre - QPointF(0, 10), centre + QPointF(0, 10));
    recess.setColorAt(0, QColor(0x1E2220));
    recess.setColorAt(1, QColor(0x3A403D));
    painter.fillPath(ellipse(centre, 25, 20), recess);
    QLinearGradient washer(centre - QPointF(8, 7), centre + QPointF(8, 7));
    washer.setColorAt(0, QColor(0xC9CDC6));
    washer.setColorAt(1, QColor(0x4A504D));
    painter.fillPath(ellipse(centre, 19, 15), washer);

    const QRectF nutRect = centred(centre, 15, 12);
    QLinearGradient nut(nutRect.topLeft(), nutRect.bottomRight());
    nut.setColorAt(0, QColor(0xE8EBE4));
    nut.setColorAt(0.5, QColor(0x8D938F));
    nut.setColorAt(1, QColor(0x3C4240));
    const QPainterPath nutPath = AmpToggleNut::path(nutRect);
    painter.fillPath(nutPath, nut);
    painter.strokePath(nutPath, QPen(QColor(0, 0, 0, 90), 0.5));

    const QPainterPath lever = AmpToggleLever::path(leverFrame, travel);
    const qreal down = 2 - travel / 12; // 3 when on, 1 when off
    paintShadow(painter, lever, QColor(0, 0, 0, qRound(0.45 * 255)), 1.1, {1.5, down});
    // Both points share y = 0, so the sheen runs across the lever. In a 44-wide frame it spans
    // 15.84 to 28.16, just wider than the lever's 11.
    QLinearGradient metal(QPointF(leverFrame.left() + 0.36 * leverFrame.width(), 0),
                          QPointF(leverFrame.left() + 0.64 * leverFrame.width(), 0));
    metal.setColorAt(0, QColor(0x414946));
    metal.setColorAt(0.18, QColor(0xAEB7B0));
    metal.setColorAt(0.38, QColor(0xFFFFF5));
    metal.setColorAt(0.53, QColor(0xD8DED6));
    metal.setColorAt(0.78, QColor(0x727C75));
    metal.setColorAt(1, QColor(0x343D38));
    painter.fillPath(lever, metal);
    painter.strokePath(lever, QPen(withOpacity(0x333C37, 0.8), 0.6));

    // The tip moves slightly further than the lever's end: 13 from the centre at full travel.
    const QPointF tip(centre.x(), centre.y() + travel * 13.0 / 12.0);
    QRadialGradient tipGradient(tip - QPointF(1.5, 1.5), 5.5);
    tipGradient.setColorAt(0, QColor(0xFFFFF8));
    tipGradient.setColorAt(0.5, QColor(0xDCE1DA));
    tipGradient.setColorAt(1, QColor(0x79847C));
    painter.fillPath(circle(tip, 9), tipGradient);
    painter.restore();
}

} // namespace quillmere
