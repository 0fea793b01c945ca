#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quillmere::KitPainting {

// A soft shadow of a shape: the shape offset and spread over about `radius`.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, QPointF offset);
// A glow fading out from the edge of a circle over `radius`.
void paintGlow(QPainter& painter, QPointF centre, qreal circleRadius, qreal radius, const QColor& color);
// Strokes a shape's outline inside the shape (the stroke does not spill out).
void strokeInside(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal width);
// Raises (amount > 0) or lowers (amount < 0) the brightness of what is drawn
// inside the shape, as a brightness filter of that amount would.
void adjustBrightness(QPainter& painter, const QPainterPath& shape, qreal amount);

// The keyboard-focus ring: light brass over a dark halo, so it shows on the
// dark surfaces and on brass alike. Drawn just inside rect.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

QPainterPath circle(QPointF centre, qreal diameter);
QPainterPath ellipse(QPointF centre, qreal width, qreal height);
QPainterPath roundedRect(const QRectF& rect, qreal radius);
QRectF centred(QPointF centre, qreal width, qreal height);

} // namespace quillmere::KitPainting
