/*
 * Draws two on/off switches on top of Qt's checkable buttons: a tall one with an animated lever
 * between two legends, and a compact one with a title on the left. In the tall one, three
 * animations hold the lever's travel, the press and the hover, and paintButton() reads their
 * current values. A click swings the lever through nextCheckState(), while a value set from code
 * moves it at once through checkStateSet(). The compact one keeps no animation and draws straight
 * from isChecked().
 */
#include "AmpToggle.h"

#include "AmpToggleHardware.h"
#include "KitAccessibility.h"
#include "KitAnimation.h"
#include "KitFonts.h"
#include "KitKeys.h"
#include "KitPainting.h"
#include "Palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal LegendHeight = 10;
constexpr qreal HardwareWidth = 44;
constexpr qreal HardwareHeight = 42;
constexpr qreal StackSpacing = 1;
} // namespace

AmpToggle::AmpToggle(QWidget* parent)
    : AmpToggle(QString(), parent)
{
}

AmpToggle::AmpToggle(const QString& title, QWidget* parent)
    : AmpButtonBase(parent)
    , travel_(new KitAnimation(this, AmpToggleHardware::travel(false)))
    , press_(new KitAnimation(this, 0))
    , hover_(new KitAnimation(this, 0))
{
    setText(title);
    setCheckable(true);
    // The size is fixed here, during construction, so a subclass's own sizeHint() would not be
    // used.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::toggled, this, [this] { KitAccessibility::notifyStateChanged(this); });
}

qreal AmpToggle::travel() const
{
    return travel_->value();
}
qreal AmpToggle::faceScale() const
{
    // Fully pressed the face shrinks to 0.96 of its size; halfway through the animation it is at
    // 0.98.
    return 1.0 - 0.04 * press_->value();
}

QColor AmpToggle::legendColor(bool active) const
{
    return active ? Palette::ink(this) : Palette::secondaryInk(this);
}

void AmpToggle::nextCheckState()
{
    // A flip by the user swings the lever (Qt skips checkStateSet during a click).
    setChecked(!isChecked());
    // Reads the state again instead of assuming it flipped: the checked button of an exclusive
    // group stays checked when clicked.
    travel_->animateTo(AmpToggleHardware::travel(isChecked()), 0.16, QEasingCurve::InOutQuad);
}

void AmpToggle::checkStateSet()
{
    // A value set from outside moves the lever at once.
    travel_->jumpTo(AmpToggleHardware::travel(isChecked()));
}

void AmpToggle::interactionChanged()
{
    // Both values run back to 0 on release or when the pointer leaves, so the face and the glow
    // fade instead of jumping.
    press_->animateTo(isDown() ? 1 : 0, 0.1, QEasingCurve::OutQuad);
    hover_->animateTo(isHoveredAndEnabled() ? 1 : 0, 0.1, QEasingCurve::OutQuad);
    update();
}

void AmpToggle::paintButton(QPainter& painter)
{
    painter.setOpacity(drawnOpacity());
    const QRectF bounds(rect());
    const QPainterPath plate = KitPainting::roundedRect(bounds, 7);
    if (hover_->value() > 0)
        painter.fillPath(plate, withOpacity(Palette::brassFill(this), 0.08 * hover_->value()));

    painter.save();
    const qreal scale = faceScale();
    // Moves the centre to the origin, scales and moves back, so the face shrinks about its middle.
    // The hover plate and focus ring are drawn outside save() and restore() and keep their size.
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    // The stack is 64 high. In a button 80 high it starts at 8, the hardware at 19 and the OFF
    // legend at 62.
    const qreal stack = 2 * LegendHeight + HardwareHeight + 2 * StackSpacing;
    const qreal top = (bounds.height() - stack) / 2;
    const QFont legend = KitFonts::monospaced(8, QFont::Bold, 1.1);
    painter.setFont(legend);
    painter.setPen(legendColor(isChecked()));
    painter.drawText(QRectF(0, top, bounds.width(), LegendHeight), Qt::AlignCenter, QStringLiteral("ON"));
    const QRectF hardware((bounds.width() - HardwareWidth) / 2, top + LegendHeight + StackSpacing, HardwareWidth,
                          HardwareHeight);
    AmpToggleHardware::paint(painter, hardware, travel_->value());
    // The opposite condition to the ON legend, so exactly one of the two has the strong ink.
    painter.setPen(legendColor(!isChecked()));
    painter.drawText(QRectF(0, hardware.bottom() + StackSpacing, bounds.width(), LegendHeight), Qt::AlignCenter,
                     QStringLiteral("OFF"));
    painter.restore();

    if (hasFocus()) {
        // The ring is drawn at full strength even when the rest is faded. Its line is 2 wide and
        // inset by 1, so it just stays inside the bounds.
        painter.setOpacity(1);
        painter.strokePath(KitPainting::roundedRect(bounds.adjusted(1, 1, -1, -1), 7), QPen(Palette::brass(this), 2));
    }
}

// Compact switch.

namespace {
constexpr qreal CompactSpacing = 8;
constexpr qreal MinimumGap = 4;
constexpr qreal StateWidth = 20;
constexpr qreal FaceSpacing = 5;
constexpr qreal CompactHardware = 32;
constexpr int CompactHeight = 36;

QFont compactTitleFont()
{
    return KitFonts::system(12, QFont::DemiBold);
}
} // namespace

AmpCompactToggle::AmpCompactToggle(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    KitAccessibility::install();
    setText(title);
    setCheckable(true);
    // Tab reaches the switch, but a click on it does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] { KitAccessibility::notifyStateChanged(this); });
}

void AmpCompactToggle::keyPressEvent(QKeyEvent* event)
{
    // Return gets its chance first; keys not handled there, such as Space, keep Qt's usual button
    // behaviour.
    if (KitKeys::pressOnReturn(this, event))
        return;
    QAbstractButton::keyPressEvent(event);
}

QColor AmpCompactToggle::stateTextColor() const
{
    return isChecked() ? Palette::brass(this) : Palette::secondaryInk(this);
}

QRectF AmpCompactToggle::faceRect() const
{
    // The state text, gap and hardware make 57, held to the right edge: in a width of 200 the face
    // starts at 143.
    const qreal faceWidth = StateWidth + FaceSpacing + CompactHardware;
    return {width() - faceWidth, 0, faceWidth, qreal(height())};
}

QSize AmpCompactToggle::sizeHint() const
{
    const qreal title = QFontMetricsF(compactTitleFont()).horizontalAdvance(text());
    // Adds 77 to the title's width, so a title of 80.4 gives 158. Painting reserves only 69 beside
    // the title, which leaves it some slack.
    return {int(std::ceil(title + CompactSpacing + MinimumGap + CompactSpacing + StateWidth + FaceSpacing
                          + CompactHardware)),
            CompactHeight};
}

QSize AmpCompactToggle::minimumSizeHint() const
{
    // The title is drawn without eliding, so layouts must not squeeze the switch below its full
    // width.
    return sizeHint();
}

bool AmpCompactToggle::hitButton(const QPoint& pos) const
{
    // Only the face reacts to the pointer; a click on the title or the gap does nothing.
    return faceRect().contains(pos);
}

void AmpCompactToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF face = faceRect();
    painter.setFont(compactTitleFont());
    painter.setPen(Palette::ink(this));
    // The title ends 12 before the face, and qMax keeps its width from going negative when the
    // widget is narrower than that.
    painter.drawText(QRectF(0, 0, qMax<qreal>(0, face.left() - CompactSpacing - MinimumGap), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());

    painter.setFont(KitFonts::system(11, QFont::Medium));
    painter.setPen(stateTextColor());
    painter.drawText(QRectF(face.left(), 0, StateWidth, height()), Qt::AlignCenter,
                     isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    // Centred vertically: at a height of 36 the 32-high hardware starts at 2.
    const QRectF hardware(face.right() - CompactHardware, (height() - CompactHardware) / 2, CompactHardware,
                          CompactHardware);
    AmpToggleHardware::paint(painter, hardware, AmpToggleHardware::travel(isChecked()));
    if (hasFocus())
        KitPainting::paintFocusRing(painter, face, 5);
}

} // namespace quillmere
