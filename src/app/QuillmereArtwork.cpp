/*
 * Draws the program's icons from code, so they can be rendered at any size. The application icon
 * is a coloured plug on a tile, drawn in a 1024-unit square and served through an icon engine. The
 * menu bar icon is a simpler silhouette in a 19-point square, drawn in black first and then
 * recoloured, from which trayIcon collects a set of sizes. Both use coordinates that grow upwards,
 * so a larger y is higher on screen and shadows have negative y offsets.
 */
#include "QuillmereArtwork.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>

namespace quillmere::QuillmereArtwork {

namespace {

QColor rgb(double red, double green, double blue, double alpha = 1.0)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Drawing in a y-up design space (origin bottom left, height units tall).
void flipToYUp(QPainter& painter, qreal height)
{
    // The order matters: together these map a design y to height - y, so with height 1024 the
    // tile's top edge at 942 lands 82 units below the top.
    painter.translate(0, height);
    painter.scale(1, -1);
}

// The gradient runs only sideways. Callers pass a part's own left and right edges, so narrow and
// wide parts alike go from light to dark across their full width.
QLinearGradient brass(qreal left, qreal right)
{
    QLinearGradient gradient(left, 0, right, 0);
    gradient.setColorAt(0, rgb(0.953, 0.847, 0.557));
    gradient.setColorAt(1, rgb(0.620, 0.459, 0.200));
    return gradient;
}

// A soft shadow under a shape: rings of fading black grown outwards.
void softShadow(QPainter& painter, const QPainterPath& shape, QPointF offset, qreal blur, qreal opacity)
{
    constexpr int steps = 6;
    painter.save();
    painter.translate(offset);
    painter.setBrush(Qt::NoBrush);
    for (int step = steps; step >= 1; --step) {
        // A stroke is centred on the outline, so half its width reaches outwards. With blur 18 the
        // rings reach 18, 15, 12, 9, 6 and 3 units; near the shape they overlap, which makes the
        // shadow darkest there.
        const qreal width = blur * 2 * step / steps;
        painter.setPen(QPen(rgb(0, 0, 0, opacity / steps), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(shape);
    }
    painter.fillPath(shape, rgb(0, 0, 0, opacity));
    painter.restore();
}

QPainterPath roundedRect(qreal x, qreal y, qreal width, qreal height, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    return path;
}

// The plug along the vertical axis, cable at the bottom, in y-up units around its centre.
void drawPlug(QPainter& painter)
{
    // Parts are painted from the cable upwards, and later ones cover the ends of earlier ones: the
    // cable starts at -190, hidden under the strain relief. From the sleeve on, each part begins
    // where the last stops, at 151, 191, 323 and 345, so changing one height means moving
    // everything above it.
    const QColor nearBlack = rgb(0.145, 0.153, 0.149);

    // Cable, curving away below the strain relief.
    QPainterPath cable(QPointF(0, -190));
    cable.cubicTo(QPointF(10, -300), QPointF(-70, -330), QPointF(-40, -430));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rgb(0, 0, 0, 0.12), 50, Qt::SolidLine, Qt::RoundCap));
    // A wider, offset copy in faint black serves as the cable's shadow, since softShadow takes a
    // closed shape to fill.
    painter.drawPath(cable.translated(6, -6));
    painter.setPen(QPen(nearBlack, 38, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(cable);
    painter.setPen(Qt::NoPen);

    // Strain relief with two grooves.
    QPainterPath relief;
    relief.moveTo(-36, -220);
    relief.lineTo(36, -220);
    relief.lineTo(56, -148);
    relief.lineTo(-56, -148);
    relief.closeSubpath();
    painter.fillPath(relief, rgb(0.19, 0.20, 0.20));
    for (const qreal y : {-200.0, -178.0})
        painter.fillRect(QRectF(-44, y, 88, 6), rgb(0.33, 0.34, 0.34));

    // Graphite sleeve with three grip ribs.
    const auto sleeve = roundedRect(-90, -152, 180, 303, 32);
    softShadow(painter, sleeve, QPointF(8, -10), 14, 0.22);
    QLinearGradient graphite(-90, 0, 90, 0);
    graphite.setColorAt(0, rgb(0.36, 0.37, 0.38));
    graphite.setColorAt(0.45, rgb(0.23, 0.24, 0.25));
    graphite.setColorAt(1, rgb(0.13, 0.14, 0.15));
    painter.fillPath(sleeve, graphite);
    painter.setPen(QPen(rgb(0.08, 0.08, 0.09), 4));
    painter.drawPath(sleeve);
    painter.setPen(Qt::NoPen);
    for (const qreal y : {-40.0, 10.0, 60.0}) {
        // Each rib ends at y + 14 and its pale strip covers y + 12 to y + 15, which lights the
        // rib's upper edge.
        painter.fillPath(roundedRect(-72, y, 144, 14, 7), rgb(0.10, 0.11, 0.12));
        painter.fillRect(QRectF(-66, y + 12, 132, 3), rgb(0.45, 0.46, 0.47, 0.6));
    }

    // Brass ring near the sleeve's base, brass collar above it.
    painter.fillPath(roundedRect(-96, -128, 192, 22, 6), brass(-96, 96));
    painter.fillPath(roundedRect(-100, 151, 200, 40, 10), brass(-100, 100));

    // Shaft with a pale highlight, the insulating ring, the rounded tip.
    painter.fillRect(QRectF(-40, 191, 80, 132), brass(-40, 40));
    painter.fillRect(QRectF(-24, 195, 9, 124), rgb(1, 0.97, 0.85, 0.55));
    painter.fillRect(QRectF(-42, 323, 84, 22), rgb(0.05, 0.05, 0.05));
    QPainterPath tip;
    tip.moveTo(-40, 345);
    tip.lineTo(40, 345);
    tip.lineTo(40, 370);
    // The circle is centred on (0, 370) with radius 40, so the arc starts at (40, 370), where the
    // last line ended, peaks at y 410 and comes down at (-40, 370).
    tip.arcTo(QRectF(-40, 330, 80, 80), 0, -180); // y is flipped: this sweeps over the top
    tip.closeSubpath();
    painter.fillPath(tip, brass(-40, 40));
}

// Renders the application icon at whatever size a window or the tray asks for.
class ApplicationIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        drawApplicationIcon(*painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The icon is square, so the shorter side decides: a request for 64 by 48 gives a 48 by 48
        // pixmap. Mode and state are ignored, so a disabled icon looks the same.
        const int edge = std::min(size.width(), size.height());
        return QPixmap::fromImage(applicationIconImage(edge));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    }
    QIconEngine* clone() const override { return new ApplicationIconEngine; }
    QString key() const override { return QStringLiteral("quillmere-application"); }
};

} // namespace

void drawApplicationIcon(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // The two axes scale separately, so a rectangle that isn't square stretches the icon. At 256
    // by 256 both factors are 0.25 and the 860-unit tile is 215 pixels wide.
    painter.scale(rect.width() / 1024.0, rect.height() / 1024.0);
    flipToYUp(painter, 1024);

    // Tile: cream to sand from top to bottom, a soft shadow below, a pale rim.
    const auto tile = roundedRect(82, 82, 860, 860, 194);
    softShadow(painter, tile, QPointF(0, -9), 18, 0.18);
    QLinearGradient sand(0, 942, 0, 82);
    sand.setColorAt(0, rgb(0.973, 0.949, 0.902));
    sand.setColorAt(1, rgb(0.898, 0.851, 0.745));
    painter.fillPath(tile, sand);
    painter.setPen(QPen(rgb(1, 0.992, 0.969, 0.75), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tile);
    painter.setPen(Qt::NoPen);

    painter.save();
    painter.translate(520, 501);
    // With y pointing up, a negative angle turns clockwise: the tip's top at (0, 410) moves to
    // about (755, 837), so the plug points to the upper right.
    painter.rotate(-35);
    drawPlug(painter);
    painter.restore();

    painter.restore();
}

QImage applicationIconImage(int edge)
{
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the corners outside the tile are never fully
    // painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawApplicationIcon(painter, QRectF(0, 0, edge, edge));
    return image;
}

const QIcon& applicationIcon()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The QIcon owns the engine.
    static const QIcon icon(new ApplicationIconEngine);
    return icon;
}

QSizeF menuBarIconSize(bool paused)
{
    // The paused form is 8 points wider to hold the two bars, which menuBarIcon draws between x 20
    // and 26.
    return paused ? QSizeF(27, 19) : QSizeF(19, 19);
}

QString menuBarIconDescription(bool paused)
{
    return paused ? QStringLiteral("Quillmere \u2014 paused") : QStringLiteral("Quillmere");
}

QImage menuBarIcon(bool paused, qreal scale)
{
    const QSizeF points = menuBarIconSize(paused);
    // Rounded up so that no edge is cut off: at scale 1.5 the 19-point side needs 28.5 pixels and
    // gets 29.
    QImage image(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    flipToYUp(painter, points.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);

    painter.save();
    // Read from the last call to the first: the plug's 100-unit square is centred on the origin,
    // shrunk to 19 points, tilted like the application icon's plug and moved to the middle of the
    // 19-point square. The paused form uses the same centre, so the plug doesn't shift when the
    // bars appear.
    painter.translate(9.5, 9.5);
    painter.rotate(-35);
    painter.scale(0.19, 0.19);
    painter.translate(-50, -50);
    struct Part {
        qreal x, y, width, height, radius;
    };
    // Sleeve, neck, cable, collar, shaft, tip.
    constexpr std::array<Part, 6> plug{{{35, 23, 30, 37, 5},
                                        {39, 14, 22, 12, 3},
                                        {47, 3, 6, 14, 3},
                                        {32, 58, 36, 7, 2},
                                        {44, 66, 12, 16, 1},
                                        {44, 85, 12, 10, 5}}};
    // The parts share one colour, so gaps must separate them: the shaft ends at 82 and the tip
    // starts at 85, where the large icon has its insulating ring.
    for (const auto& part : plug)
        painter.drawRoundedRect(QRectF(part.x, part.y, part.width, part.height), part.radius, part.radius);
    painter.restore();

    if (paused) {
        painter.drawRoundedRect(QRectF(20, 5, 2, 8), 0.7, 0.7);
        painter.drawRoundedRect(QRectF(24, 5, 2, 8), 0.7, 0.7);
    }
    return image;
}

QImage inkedMenuBarIcon(bool paused, const QColor& ink, qreal scale)
{
    QImage image = menuBarIcon(paused, scale);
    QPainter painter(&image);
    // SourceIn keeps the alpha already in the image and replaces the colour, so the smooth edges
    // survive and the black drawn before never shows.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ink);
    return image;
}

QIcon trayIcon(bool paused, const QColor& ink)
{
    // Each pixmap is scaled by height / 19.0; at height 32 the paused form's 27 points become 45.5
    // pixels, rounded up to 46.
    QIcon icon;
    // Tray hosts ask for square sizes; the scale follows the height so the
    // paused form keeps its width and the host fits it in.
    for (const int height : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(inkedMenuBarIcon(paused, ink, height / 19.0)));
    return icon;
}

QColor trayInk(bool trayIsDark)
{
    return trayIsDark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1c, 0x1c, 0x1c);
}

} // namespace quillmere::QuillmereArtwork
