/*
 * Lays out a lamp and its text as one centred group and lets two animations drive the lamp's look.
 * A change of pointer, press or enabled state reaches interactionChanged(), which sets new
 * targets; paintButton() then reads the values the animations have at that moment. sizeHint() and
 * paintButton() add up the same lamp, gap and text widths, so a change to one belongs in the
 * other.
 */
#include "AmpLampButton.h"

#include "KitAnimation.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "Lamps.h"
#include "Palette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal Spacing = 7;
constexpr qreal Padding = 6;
constexpr int Height = 36;
} // namespace

AmpLampButton::AmpLampButton(const QString& text, QWidget* parent)
    : AmpButtonBase(parent)
    , press_(new KitAnimation(this, 0))
    , hover_(new KitAnimation(this, 0))
{
    setText(text);
}

qreal AmpLampButton::pressAmount() const
{
    return press_->value();
}
qreal AmpLampButton::hoverAmount() const
{
    return hover_->value();
}

void AmpLampButton::setLabelFont(const QFont& font)
{
    labelFont_ = font;
    updateGeometry();
    update();
}

QFont AmpLampButton::labelFont() const
{
    // Measuring and drawing both take the font from here, so the fallback cannot differ between
    // them.
    return labelFont_.value_or(KitFonts::system(12, QFont::DemiBold));
}

QSize AmpLampButton::sizeHint() const
{
    const qreal text = QFontMetricsF(labelFont()).horizontalAdvance(this->text());
    return {int(std::ceil(2 * Padding + AmpIncandescentLamp::Size + Spacing + text)), Height};
}

void AmpLampButton::interactionChanged()
{
    press_->animateTo(isDown() ? 1 : 0, 0.12, QEasingCurve::OutQuad);
    // The lamp reacts to the pointer only while the button is enabled.
    hover_->animateTo(isHoveredAndEnabled() ? 1 : 0, 0.15, QEasingCurve::OutQuad);
    update();
}

void AmpLampButton::paintButton(QPainter& painter)
{
    painter.setOpacity(drawnOpacity());
    const QFont font = labelFont();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const qreal content = AmpIncandescentLamp::Size + Spacing + textWidth;
    // At the hinted width this leaves about 6 on each side; a button narrower than the content
    // makes it negative.
    const qreal left = (width() - content) / 2;
    const qreal middle = height() / 2.0;
    AmpIncandescentLamp::paint(painter, QPointF(left + AmpIncandescentLamp::Size / 2, middle), press_->value(),
                               hover_->value());
    painter.setFont(font);
    painter.setPen(QColor(Palette::faceInk));
    painter.drawText(QRectF(left + AmpIncandescentLamp::Size + Spacing, 0, textWidth + 2, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        // The inset is half the 1.5 pen, which keeps the whole line inside the widget.
        painter.strokePath(KitPainting::roundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 2),
                           QPen(QColor(Palette::faceInk), 1.5));
    }
}

} // namespace quillmere
