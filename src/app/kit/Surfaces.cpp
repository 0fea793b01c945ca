/*
 * Paints the tolex, brass and grille textures and a screw head, each through static functions that
 * other painters can call and that the widgets call for themselves. For the textures, paint first
 * tries paintCached, which copies a kept picture or makes one with paintTexture; if it declines,
 * paintTexture draws straight to the target. This works only because a texture depends on nothing
 * but the size of its rectangle, so paintTexture must not use the position, the time or a widget's
 * state. The cache is shared without a lock and holds pixmaps, so painting belongs on the GUI
 * thread.
 */
#include "Surfaces.h"

#include "KitAccessibility.h"
#include "KitPainting.h"

#include <QCache>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace quillmere {

using namespace KitPainting;

namespace {

QColor rgbFraction(qreal r, qreal g, qreal b, qreal opacity = 1)
{
    QColor color;
    color.setRgbF(float(r), float(g), float(b), float(opacity));
    return color;
}

QColor black(qreal opacity)
{
    return QColor(0, 0, 0, qRound(opacity * 255));
}
QColor white(qreal opacity)
{
    return QColor(255, 255, 255, qRound(opacity * 255));
}

// The middle stop is fully transparent, so each tint fades out halfway and the centre keeps its
// colour.
void verticalWash(QPainter& painter, const QRectF& rect, const QColor& top, const QColor& bottom)
{
    QLinearGradient wash(rect.topLeft(), rect.bottomLeft());
    wash.setColorAt(0, top);
    wash.setColorAt(0.5, QColor(0, 0, 0, 0));
    wash.setColorAt(1, bottom);
    painter.fillRect(rect, wash);
}

} // namespace

AmpTolex::AmpTolex(QWidget* parent)
    : QWidget(parent)
{
    KitAccessibility::install();
}

int AmpTolex::columnCount(qreal width)
{
    // Columns are 7 apart starting at 0, so a width of 20 gives floor(2.86) + 1 = 3, at 0, 7 and
    // 14. A negative width counts as 0 and gives one column.
    return int(std::floor(qMax<qreal>(0, width) / 7)) + 1;
}
int AmpTolex::rowCount(qreal height)
{
    return int(std::floor(qMax<qreal>(0, height) / 5)) + 1;
}

QPainterPath AmpTolex::texturePath(const QSizeF& size)
{
    QPainterPath path;
    const int rows = rowCount(size.height());
    const int columns = columnCount(size.width());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // A fixed scramble from 0 to 10 stands in for randomness, so the grain looks irregular
            // yet is the same on each draw, as the cache needs. For r = 1 and c = 2, g = 81 % 11 =
            // 4, so x = 14 + 0.7 + 3 = 17.7 and y = 5 + 1.6 = 6.6. Odd rows shift by 3 to break up
            // the columns.
            const int g = (19 * r + 31 * c) % 11;
            const qreal x = 7.0 * c + 0.7 * (g % 3) + (r % 2 == 1 ? 3 : 0);
            const qreal y = 5.0 * r + 0.4 * (g % 5);
            path.moveTo(x, y + 2);
            path.quadTo(x + 1, y - 1, x + 3 + (g % 2), y + 1);
        }
    }
    return path;
}

namespace {

// The same size always gives the same picture, so a texture drawn once is
// kept and copied while the painter only moves it by whole pixels; anything
// else (a scale, a fraction of a pixel) draws it afresh.
bool paintCached(QPainter& painter, const QRectF& rect, const char* kind, void (*draw)(QPainter&, const QRectF&))
{
    const QTransform transform = painter.worldTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // In device pixels. At a ratio of 1.5, a left edge at 2 lands on 3 and can be copied, while
    // one at 1 lands on 1.5 and is drawn afresh, since copying would blur it.
    const QPointF origin = transform.map(rect.topLeft()) * ratio;
    // The area limit keeps very large pictures out of memory, and an empty rectangle would give a
    // null pixmap that cannot be painted on.
    if (transform.type() > QTransform::TxTranslate || rect.isEmpty() || rect.width() * rect.height() > 4e6
        || std::abs(origin.x() - std::round(origin.x())) > 1e-6 || std::abs(origin.y() - std::round(origin.y())) > 1e-6
        || std::abs(rect.width() * ratio - std::round(rect.width() * ratio)) > 1e-6
        || std::abs(rect.height() * ratio - std::round(rect.height() * ratio)) > 1e-6)
        return false;
    // Each picture has the default cost of 1, so up to 32 are kept and the least recently used go
    // first.
    static QCache<QString, QPixmap> cache(32);
    // The kind is part of the key because the textures share this cache; the ratio is, because it
    // changes the number of pixels.
    const QString key =
        QStringLiteral("%1 %2x%3@%4").arg(QLatin1String(kind)).arg(rect.width()).arg(rect.height()).arg(ratio);
    QPixmap* picture = cache.object(key);
    if (!picture) {
        // Allocated in device pixels; with the ratio set, the drawing function still works in
        // logical units.
        picture = new QPixmap((rect.size() * ratio).toSize());
        picture->setDevicePixelRatio(ratio);
        picture->fill(Qt::transparent);
        QPainter offscreen(picture);
        draw(offscreen, QRectF(QPointF(0, 0), rect.size()));
        // Painting has to end before the pixmap is used as a source.
        offscreen.end();
        // The cache now owns the picture. It stays valid for the copy below because nothing is
        // inserted in between.
        cache.insert(key, picture);
    }
    painter.drawPixmap(rect.topLeft(), *picture);
    return true;
}

} // namespace

void AmpTolex::paint(QPainter& painter, const QRectF& rect)
{
    if (!paintCached(painter, rect, "tolex", &paintTexture))
        paintTexture(painter, rect);
}

void AmpTolex::paintTexture(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Strokes reach past the rectangle, so they are clipped; intersecting keeps any clip the
    // caller has set.
    painter.setClipRect(rect, Qt::IntersectClip);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, QColor(0x242521));
    fill.setColorAt(1, QColor(0x111310));
    painter.fillRect(rect, fill);

    const QPainterPath texture = texturePath(rect.size());
    painter.translate(rect.topLeft());
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(texture, QPen(black(0.20), 1));
    // The same strokes again, 0.7 lower and faintly light, give each dark stroke a lit lower edge
    // that reads as relief.
    painter.translate(0, 0.7);
    painter.strokePath(texture, QPen(white(0.025), 0.6));
    painter.restore();
}

void AmpTolex::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}

AmpBrassSurface::AmpBrassSurface(QWidget* parent)
    : QWidget(parent)
{
    KitAccessibility::install();
}

void AmpBrassSurface::paint(QPainter& painter, const QRectF& rect)
{
    if (!paintCached(painter, rect, "brass", &paintTexture))
        paintTexture(painter, rect);
}

void AmpBrassSurface::paintTexture(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect, Qt::IntersectClip);
    QLinearGradient fill(rect.topLeft(), rect.topRight());
    fill.setColorAt(0, QColor(0xB19659));
    fill.setColorAt(0.22, QColor(0xC6AA6D));
    fill.setColorAt(0.48, QColor(0xD7BD82));
    fill.setColorAt(0.76, QColor(0xC4A66A));
    fill.setColorAt(1, QColor(0xB19659));
    painter.fillRect(rect, fill);

    const qreal w = rect.width();
    QPainterPath dark;
    QPainterPath light;
    // Lines lie half a unit apart: a height of 20 gives 40 lines, from 0 to 19.5.
    const int lines = int(std::floor(2 * rect.height()));
    for (int i = 0; i < lines; ++i) {
        const qreal y = 0.5 * i;
        // Every third line is dark and the rest light; collecting them in two paths needs only two
        // strokes.
        QPainterPath& path = i % 3 == 0 ? dark : light;
        path.moveTo((47 * i) % 71, y);
        path.lineTo(w - ((29 * i) % 53), y);
    }
    painter.translate(rect.topLeft());
    painter.strokePath(dark, QPen(black(0.045), 0.35));
    painter.strokePath(light, QPen(white(0.08), 0.3));
    // verticalWash takes the rectangle in the caller's coordinates, so the shift has to be undone
    // first.
    painter.translate(-rect.topLeft());
    verticalWash(painter, rect, white(0.07), black(0.025));
    painter.restore();
}

void AmpBrassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}

AmpGrilleSurface::AmpGrilleSurface(QWidget* parent)
    : QWidget(parent)
{
    KitAccessibility::install();
}

void AmpGrilleSurface::paint(QPainter& painter, const QRectF& rect)
{
    if (!paintCached(painter, rect, "grille", &paintTexture))
        paintTexture(painter, rect);
}

void AmpGrilleSurface::paintTexture(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, rgbFraction(0.07, 0.075, 0.065));
    painter.translate(rect.topLeft());
    const qreal w = rect.width();
    const qreal h = rect.height();

    QPainterPath shadowThreads;
    QPainterPath lightThreads;
    // Starts and ends 5 outside the area, so threads that only partly reach in at the edges are
    // drawn too; the clip removes the rest.
    for (int y = -5; y <= h + 5; y += 5) {
        shadowThreads.moveTo(0, y + 1.3);
        shadowThreads.lineTo(w, y + 1.3);
        lightThreads.moveTo(0, y);
        lightThreads.lineTo(w, y);
    }
    QPainterPath warp;
    QPainterPath studs;
    for (int x = -5; x <= w + 5; x += 5) {
        warp.moveTo(x, 0);
        warp.lineTo(x, h);
        const int column = int(std::floor(x / 5.0));
        // Tested against 0 and not 1 because the column at x = -5 is -1, and -1 % 2 is -1 in C++.
        // Odd columns move down by 5, half the stud spacing, which staggers the studs.
        const int offset = column % 2 != 0 ? 5 : 0;
        for (int y = -5; y <= h + 5; y += 10)
            studs.addRoundedRect(QRectF(x - 0.5, y + offset - 1.5, 1, 3), 0.5, 0.5);
    }
    // The order makes the weave: shadows under the light threads, the dark warp across both, and
    // the studs on top at the crossings.
    painter.strokePath(shadowThreads, QPen(black(0.85), 2.4, Qt::SolidLine, Qt::FlatCap));
    painter.strokePath(lightThreads, QPen(rgbFraction(0.40, 0.37, 0.29, 0.70), 1, Qt::SolidLine, Qt::FlatCap));
    painter.strokePath(warp, QPen(black(0.80), 2.6, Qt::SolidLine, Qt::FlatCap));
    painter.fillPath(studs, rgbFraction(0.57, 0.53, 0.42, 0.65));
    painter.translate(-rect.topLeft());

    QLinearGradient wash(rect.topLeft(), rect.bottomLeft());
    wash.setColorAt(0, black(0.32));
    wash.setColorAt(0.5, black(0));
    wash.setColorAt(1, black(0.16));
    painter.fillRect(rect, wash);
    painter.restore();
}

void AmpGrilleSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}

AmpPanelScrew::AmpPanelScrew(QWidget* parent)
    : QWidget(parent)
{
    KitAccessibility::install();
    // Within a constructor the call resolves to this class's sizeHint, so an override in a
    // subclass would not affect the fixed size.
    setFixedSize(sizeHint());
}

void AmpPanelScrew::paint(QPainter& painter, QPointF centre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath head = circle(centre, Diameter);
    paintShadow(painter, head, black(0.30), 0.5, {0, 0.5});
    const QRectF box = head.boundingRect();
    QLinearGradient metal(box.topLeft(), box.bottomRight());
    metal.setColorAt(0, QColor(0xE0D7BD));
    metal.setColorAt(0.5, QColor(0x6B624C));
    metal.setColorAt(1, QColor(0xB7AA86));
    painter.fillPath(head, metal);
    strokeInside(painter, head, black(0.45), 0.5);

    // With the origin at the centre, the rotation turns the slot about the middle of the head and
    // not about the painter's corner.
    painter.translate(centre);
    painter.rotate(-35);
    QPainterPath slot;
    slot.addRect(QRectF(-2.5, -0.6, 5, 1.2));
    painter.fillPath(slot, QColor(0x403B30));
    painter.strokePath(slot, QPen(white(0.35), 0.3));
    painter.restore();
}

void AmpPanelScrew::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // In the 9 by 10 widget this puts the centre at (4.5, 4.75), so the head spans 0.75 to 8.75
    // and leaves more room below, where its shadow falls.
    paint(painter, QRectF(rect()).center() - QPointF(0, 0.25));
}

} // namespace quillmere
