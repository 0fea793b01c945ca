/*
 * Paints three kinds of round lamp from stacked layers: dark base and metal bezel, glow, gradient
 * glass, then highlight. The pilot lamp keeps an on/off state and fades between its two looks
 * through a KitAnimation, while the device lamp picks its colours straight from its flags. The
 * incandescent lamp holds no state: its caller passes how far it is pressed and hovered and paints
 * it into its own widget. Layer order matters throughout, as each layer covers the middle of the
 * one before.
 */
#include "Lamps.h"

#include "KitAccessibility.h"
#include "KitAnimation.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "Palette.h"

#include <QConicalGradient>
#include <QEnterEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace quillmere {

using namespace KitPainting;

namespace {

// Opacity runs from 0 to 1 and is scaled to a byte: 0.60 becomes 153.
QColor black(qreal opacity)
{
    return QColor(0, 0, 0, qRound(opacity * 255));
}
QColor white(qreal opacity)
{
    return QColor(255, 255, 255, qRound(opacity * 255));
}

void fillBezel(QPainter& painter, QPointF centre, qreal diameter)
{
    const QPainterPath ring = circle(centre, diameter);
    const QRectF box = ring.boundingRect();
    // Light at the top left and dark at the bottom right, so the ring looks lit from above.
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor(0xB9AA84));
    gradient.setColorAt(1, QColor(0x494638));
    painter.fillPath(ring, gradient);
}

// A lens: a radial gradient centred at (40 %, 35 %) of its box.
void fillLens(QPainter& painter, QPointF centre, qreal diameter, qreal radius, const std::array<QColor, 3>& colors,
              qreal opacity = 1)
{
    const QPainterPath lens = circle(centre, diameter);
    const QRectF box = lens.boundingRect();
    QRadialGradient gradient(box.left() + 0.40 * box.width(), box.top() + 0.35 * box.height(), radius);
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(0.5, colors[1]);
    gradient.setColorAt(1, colors[2]);
    painter.save();
    // Multiplied into the painter's opacity rather than replacing it, so a lens fades along with
    // whatever the caller has dimmed.
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(lens, gradient);
    painter.restore();
}

void fillSpecular(QPainter& painter, QPointF lensCentre, qreal lensDiameter, qreal width, qreal height, qreal opacity)
{
    // The highlight sits up and to the left of the middle: for a lens of 16, 1.92 left and 4.16
    // up.
    const QPointF at(lensCentre.x() - lensDiameter * 0.12, lensCentre.y() - lensDiameter * 0.26);
    painter.fillPath(ellipse(at, width, height), white(opacity));
}

} // namespace

// Pilot lamp.

AmpPilotLamp::AmpPilotLamp(QWidget* parent)
    : AmpPilotLamp(QString(), QStringLiteral("ON"), QStringLiteral("OFF"), parent)
{
}

AmpPilotLamp::AmpPilotLamp(const QString& label, const QString& onText, const QString& offText, QWidget* parent)
    : QWidget(parent)
    , label_(label)
    , onText_(onText)
    , offText_(offText)
    , glow_(new KitAnimation(this, 0))
{
    // The animation is a child of this widget and is deleted with it.
    KitAccessibility::install();
    setFixedSize(sizeHint());
    updateTooltip();
}

void AmpPilotLamp::setOn(bool on)
{
    if (on == isOn_)
        return;
    // The state, and with it the word and the tooltip, switches at once; only the light takes 0.15
    // seconds to follow. The update() below repaints the word without waiting for the first
    // animation step.
    isOn_ = on;
    glow_->animateTo(on ? 1 : 0, 0.15, QEasingCurve::OutQuad);
    updateTooltip();
    update();
    KitAccessibility::notifyValueChanged(this);
}

void AmpPilotLamp::setLabel(const QString& label)
{
    label_ = label;
    updateTooltip();
}

void AmpPilotLamp::setTexts(const QString& onText, const QString& offText)
{
    onText_ = onText;
    offText_ = offText;
    update();
}

QString AmpPilotLamp::accessibleValue() const
{
    // Fixed words, whatever setTexts() gave for the visible ones; the tooltip does the same.
    return isOn_ ? QStringLiteral("On") : QStringLiteral("Off");
}

qreal AmpPilotLamp::glow() const
{
    return glow_->value();
}

void AmpPilotLamp::updateTooltip()
{
    setToolTip(label_ + QStringLiteral(" is ") + (isOn_ ? QStringLiteral("on") : QStringLiteral("off")));
}

std::array<QColor, 3> AmpPilotLamp::lensColors(bool on)
{
    if (on)
        return {QColor(0xFFF2B5), QColor(0xF9BE53), QColor(0x9C430D)};
    return {QColor(0x60452A), QColor(0x3B2B1B), QColor(0x241C14)};
}

void AmpPilotLamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal glow = glow_->value();
    // The lamp is centred in the top 36 pixels; the word takes the 9 from 40 to 49, the bottom of
    // the size hint.
    const QPointF centre(width() / 2.0, 18);

    fillBezel(painter, centre, 23);
    painter.fillPath(circle(centre, 20), QColor(0x080A08));
    paintGlow(painter, centre, 8, 5, withOpacity(0xFFAC38, 0.5 * glow));
    // The unlit lens is painted in full and the lit one over it at the glow's opacity, so the two
    // cross-fade without the bezel showing through.
    fillLens(painter, centre, 16, 11, lensColors(false));
    if (glow > 0)
        fillLens(painter, centre, 16, 11, lensColors(true), glow);
    strokeInside(painter, circle(centre, 16), black(0.60), 0.7);
    // The highlight brightens with the lamp, from 0.12 to 0.65; halfway through the fade it is
    // 0.385.
    fillSpecular(painter, centre, 16, 7, 3, 0.12 + (0.65 - 0.12) * glow);

    painter.setFont(KitFonts::system(7, QFont::DemiBold, 0.8));
    painter.setPen(withOpacity(Palette::plateInk, 0.75));
    painter.drawText(QRectF(0, 36 + 4, width(), 9), Qt::AlignCenter, word());
}

// Device lamp.

DeviceLamp::DeviceLamp(QWidget* parent)
    : QWidget(parent)
{
    KitAccessibility::install();
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
}

void DeviceLamp::setState(bool current, bool connected)
{
    current_ = current;
    connected_ = connected;
    update();
}

std::array<QColor, 3> DeviceLamp::lensColors(bool current, bool connected)
{
    // Current wins over connected, so a current device looks lit whatever the second flag says.
    if (current)
        return {QColor(0xDCFFC3), QColor(0x8ED568), QColor(0x32602B)};
    if (connected)
        return {QColor(0x5A8050), QColor(0x304B2B), QColor(0x1A2A18)};
    return {QColor(0x45483D), QColor(0x2D3028), QColor(0x1B1E18)};
}

qreal DeviceLamp::specularOpacity(bool current, bool connected)
{
    return current ? 0.60 : connected ? 0.22 : 0.10;
}

void DeviceLamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Taken as a QRectF because QRect::center() rounds down: for 32 × 32 it would give 15, not 16,
    // and shift the lamp by a pixel.
    const QPointF centre = QRectF(rect()).center();
    painter.fillPath(circle(centre, 25), QColor(0x10130F));
    fillBezel(painter, centre, 23);
    // Drawn before the lens, so just the rim of the glow beyond the glass stays visible.
    if (current_)
        paintGlow(painter, centre, 9.5, 3, withOpacity(0x9ADA6B, 0.40));
    fillLens(painter, centre, 19, 12, lensColors(current_, connected_));
    strokeInside(painter, circle(centre, 19), black(0.65), 0.7);
    fillSpecular(painter, centre, 19, 8, 3, specularOpacity(current_, connected_));
    // Comes last so that it lightens the finished lamp, and covers 25, the widest circle drawn.
    // With no brightening the call returns at once.
    adjustBrightness(painter, circle(centre, 25), brightening());
}

void DeviceLamp::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void DeviceLamp::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

// Incandescent lamp.

qreal AmpIncandescentLamp::glowOpacity(bool pressed, bool hovered)
{
    // Pressed wins over hovered: a bulb held down under the pointer dims to 0.12.
    return pressed ? 0.12 : hovered ? 0.75 : 0.40;
}
qreal AmpIncandescentLamp::glowRadius(bool hovered)
{
    return hovered ? 6 : 3;
}

void AmpIncandescentLamp::paint(QPainter& painter, QPointF centre, qreal pressed, qreal hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath mount = circle(centre, 32);
    // The shadow reaches 21 below the centre: mount radius 16, offset 3 and blur 2.
    paintShadow(painter, mount, black(0.50), 2, {0, 3});
    painter.fillPath(mount, QColor(0x18140D));

    // The angular bezel runs clockwise from −70° to 290°; Qt's conical
    // gradient runs counter-clockwise, hence the mirrored start and stops.
    const QPainterPath bezel = circle(centre, 30);
    QConicalGradient metal(centre, 70);
    const std::array<QRgb, 6> bezelStops{0xFAE5AB, 0x8A7850, 0x3D3625, 0xE5D2A0, 0x89744B, 0xFAE5AB};
    // Stop i lands at 1 - i / 5, so the colours run 1, 0.8, 0.6 and so on down to 0. The first and
    // last colours are equal, which hides the seam where the circle closes.
    for (size_t i = 0; i < bezelStops.size(); ++i)
        metal.setColorAt(1.0 - qreal(i) / (bezelStops.size() - 1), QColor(bezelStops[i]));
    painter.fillPath(bezel, metal);
    painter.strokePath(circle(centre, 29.4), QPen(withOpacity(0xFFEDBE, 0.5), 0.6));
    painter.fillPath(circle(centre, 25), QColor(0x3F210B));

    // Blends the values of glowOpacity() so that its states are met exactly at 0 and 1. Fully
    // hovered and half pressed gives 0.5 × 0.75 + 0.5 × 0.12 = 0.435. Pressing also cancels the
    // wider hover radius, from 6 back to 3.
    const qreal opacity = (1 - pressed) * (0.40 + (0.75 - 0.40) * hovered) + pressed * 0.12;
    const qreal radius = 3 + 3 * hovered * (1 - pressed);
    paintGlow(painter, centre, 12, radius, withOpacity(0xFF982C, opacity));

    const QPainterPath glassPath = circle(centre, 24);
    const QRectF glass = glassPath.boundingRect();
    // The hot spot lies slightly below the middle of the glass, behind the filament.
    QRadialGradient fill(glass.left() + 0.48 * glass.width(), glass.top() + 0.53 * glass.height(), 13);
    fill.setColorAt(0, QColor(0xFFCF72));
    fill.setColorAt(0.38, QColor(0xED8B25));
    fill.setColorAt(0.75, QColor(0xA6450C));
    fill.setColorAt(1, QColor(0x542208));
    painter.fillPath(glassPath, fill);

    const QPainterPath filament = AmpFilament::path(glass);
    // Four strokes on one path make the wire glow: a dark edge, a wide faint halo, a brighter band
    // and a thin, nearly white core. They must go from back to front, or the halo would veil the
    // core.
    painter.strokePath(filament, QPen(withOpacity(0x593010, 0.8), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(filament, QPen(withOpacity(0xFFDA78, 0.35), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(filament, QPen(withOpacity(0xFFDA78, 0.9), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(filament, QPen(QColor(0xFFF3CB), 0.45, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    painter.fillPath(ellipse(QPointF(centre.x() - 3, centre.y() - 6.5), 10, 4), withOpacity(0xFFF9E6, 0.55));

    // Pressing darkens by up to 0.2 and hovering lightens by up to 0.06, but less the further it
    // is pressed: half pressed and fully hovered gives -0.1 + 0.03 = -0.07. The change stays
    // inside the mount and leaves the shadow outside it alone.
    const qreal brightness = -0.2 * pressed + 0.06 * hovered * (1 - pressed);
    adjustBrightness(painter, mount, brightness);
    painter.restore();
}

QPainterPath AmpFilament::path(const QRectF& glass)
{
    // Points are fractions of the glass box, so the zigzag scales with it: in a glass of 24 the
    // first lies 7.2 from the left and 12.48 from the top. The path stays open, meant for
    // stroking.
    static constexpr std::array<std::pair<qreal, qreal>, 7> points{
        {{0.30, 0.52}, {0.38, 0.43}, {0.43, 0.59}, {0.50, 0.43}, {0.57, 0.59}, {0.62, 0.43}, {0.70, 0.52}}};
    QPainterPath path;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF point(glass.left() + points[i].first * glass.width(),
                            glass.top() + points[i].second * glass.height());
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

} // namespace quillmere
