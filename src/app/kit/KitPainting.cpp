/*
 * Shared drawing helpers for the kit's components. The path builders make shapes, which the paint
 * functions fill, stroke or tint through the caller's painter. Functions that change pen, brush,
 * clip or composition mode do so between save() and restore(), so the caller's settings survive.
 * Effects are layered in call order: a shadow or glow goes down before the shape that covers its
 * middle, a brightness change after it.
 */
#include "KitPainting.h"

#include "Palette.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace quillmere::KitPainting {

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, QPointF offset)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath moved = shape.translated(offset);
    if (radius <= 0.01) {
        painter.fillPath(moved, color);
        painter.restore();
        return;
    }
    // A few widening strokes of falling opacity stand in for a gaussian blur.
    constexpr int steps = 4;
    // The fill takes 0.55 of the opacity and the four strokes share the other 0.45. Each stroke
    // straddles the outline, so half its width lies outside: with radius 2 the widths are 1, 2, 3
    // and 4, reaching 0.5, 1, 1.5 and 2 outwards. Fewer strokes overlap further out, which makes
    // the fade.
    QColor layer = color;
    layer.setAlphaF(float(color.alphaF() * 0.55));
    painter.fillPath(moved, layer);
    for (int step = 1; step <= steps; ++step) {
        const qreal width = 2.0 * radius * step / steps;
        QColor ring = color;
        ring.setAlphaF(float(color.alphaF() * 0.45 / steps));
        painter.strokePath(moved, QPen(ring, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.restore();
}

void paintGlow(QPainter& painter, QPointF centre, qreal circleRadius, qreal radius, const QColor& color)
{
    if (radius <= 0 || color.alphaF() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stops are fractions of the outer radius. For a circle of 8 and a glow of 5, outer is 13:
    // full colour up to 8/13 = 0.62, 35 % of its opacity at 10/13 = 0.77, clear at 1.
    const qreal outer = circleRadius + radius;
    QRadialGradient gradient(centre, outer);
    QColor clear = color;
    clear.setAlphaF(0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(circleRadius / outer, color);
    QColor middle = color;
    middle.setAlphaF(float(color.alphaF() * 0.35));
    gradient.setColorAt((circleRadius + radius * 0.4) / outer, middle);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
    painter.restore();
}

void strokeInside(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal width)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip cuts off the outer half of the stroke, so it is drawn at twice the width.
    // Intersecting keeps a clip the caller has set.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.strokePath(shape, QPen(color, width * 2));
    painter.restore();
}

void adjustBrightness(QPainter& painter, const QPainterPath& shape, qreal amount)
{
    if (amount == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Brightening adds the same amount to each channel: 0.08 adds 20 of 255. Darkening lays black
    // over the shape: -0.2 gives it alpha 51, leaving 80 % of each channel.
    if (amount > 0) {
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        const int add = qRound(qMin<qreal>(amount, 1) * 255);
        painter.fillPath(shape, QColor(add, add, add));
    } else {
        painter.fillPath(shape, QColor(0, 0, 0, qRound(qMin<qreal>(-amount, 1) * 255)));
    }
    painter.restore();
}

QPainterPath circle(QPointF centre, qreal diameter)
{
    return ellipse(centre, diameter, diameter);
}

QPainterPath ellipse(QPointF centre, qreal width, qreal height)
{
    QPainterPath path;
    path.addEllipse(centred(centre, width, height));
    return path;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRectF centred(QPointF centre, qreal width, qreal height)
{
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A dimmed painter must not fade the ring.
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    // Dark ink along the edge shows on brass; light brass inside it on the dark faces.
    painter.setPen(QPen(QColor(0x1C, 0x17, 0x10, 235), 2));
    painter.drawPath(roundedRect(rect.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1)));
    painter.setPen(QPen(QColor(Palette::brassLight), 1.5));
    painter.drawPath(roundedRect(rect.adjusted(2.75, 2.75, -2.75, -2.75), std::max<qreal>(0, radius - 2.75)));
    painter.restore();
}

} // namespace quillmere::KitPainting
