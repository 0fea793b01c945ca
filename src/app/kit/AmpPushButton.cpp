/*
 * Paints a layered black cap with a label that may be text, a symbol or an action label, and fades
 * between the raised and the pushed look. interactionChanged() gives the press animation its
 * target; paintButton() reads the current value to blend the two faces and move the label. The
 * face painter keeps no state and takes its look from flags, so other widgets can draw the same
 * cap. Setters that alter the label's size request a new layout as well as a repaint.
 */
#include "AmpPushButton.h"

#include "KitAnimation.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "Palette.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace quillmere {

using namespace KitPainting;

void AmpPushButtonFace::paint(QPainter& painter, const QRectF& rect, bool isPressed, bool isHighlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath body = roundedRect(rect, 2);
    // A pushed cap sits close to the panel, so its shadow is fainter and has no offset.
    if (isPressed)
        paintShadow(painter, body, QColor(0, 0, 0, qRound(0.15 * 255)), 0.3, {0, 0});
    else
        paintShadow(painter, body, QColor(0, 0, 0, qRound(0.45 * 255)), 1, {0, 1.5});
    painter.fillPath(body, QColor(0x090A08));

    QLinearGradient bevel(rect.topLeft(), rect.bottomLeft());
    bevel.setColorAt(0, QColor(0x0A0B09));
    bevel.setColorAt(1, QColor(0x85734D));
    // The pen straddles the outline; clipping to the body leaves only the inner 0.8 of its 1.6
    // width. This inner save and restore drops the clip again before the cap is filled.
    painter.save();
    painter.setClipPath(body, Qt::IntersectClip);
    painter.strokePath(body, QPen(QBrush(bevel), 1.6));
    painter.restore();

    const QRectF capRect = rect.adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient cap(capRect.topLeft(), capRect.bottomLeft());
    cap.setColorAt(0, QColor(isPressed ? 0x22231F : 0x626259));
    cap.setColorAt(0.16, QColor(0x383A33));
    cap.setColorAt(0.72, QColor(0x171914));
    cap.setColorAt(1, QColor(0x050604));
    painter.fillPath(roundedRect(capRect, 1), cap);

    // The raised face starts 4 below the top and the pushed one 3, so more of the cap's upper lip
    // shows while up. The insets use 6 of the width and 7 or 6 of the height; a rectangle no
    // larger than that gets no face.
    const QRectF faceRect = rect.adjusted(3, isPressed ? 3 : 4, -3, -3);
    if (faceRect.width() > 0 && faceRect.height() > 0) {
        QLinearGradient face(faceRect.topLeft(), faceRect.bottomLeft());
        // Pressed wins over highlighted, and its gradient runs from dark to light, the reverse of
        // the raised face.
        face.setColorAt(0, QColor(isPressed ? 0x151712 : isHighlighted ? 0x3D4035 : 0x30332B));
        face.setColorAt(1, QColor(isPressed ? 0x292B24 : 0x20221C));
        painter.fillPath(roundedRect(faceRect, 1), face);
        painter.fillRect(QRectF(faceRect.left() + 0.5, faceRect.top(), faceRect.width() - 1, 0.5),
                         QColor(255, 255, 255, qRound((isPressed ? 0.03 : 0.12) * 255)));
    }
    painter.restore();
}

QColor AmpPushButtonStyle::labelColor(bool isSelected)
{
    return QColor(isSelected ? Palette::brassLight : Palette::plateInk);
}

bool AmpPushButtonStyle::isHighlighted(bool isSelected, bool isHovered, bool isEnabled)
{
    return isSelected || (isHovered && isEnabled);
}

qreal AmpPushButtonStyle::opacity(bool isEnabled)
{
    return isEnabled ? 1.0 : 0.30;
}

AmpPushButton::AmpPushButton(QWidget* parent)
    : AmpButtonBase(parent)
    , press_(new KitAnimation(this, 0))
{
}

AmpPushButton::AmpPushButton(const QString& text, QWidget* parent)
    : AmpPushButton(parent)
{
    setText(text);
}

void AmpPushButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

void AmpPushButton::setActionLabel(const AmpActionLabel& label)
{
    actionLabel_ = label;
    // Only an empty accessible name is filled in, so one set beforehand wins over the title.
    if (accessibleName().isEmpty())
        setAccessibleName(label.title);
    updateGeometry();
    update();
}

void AmpPushButton::setSymbol(const QString& symbol, qreal size, QFont::Weight weight)
{
    symbol_ = symbol;
    symbolSize_ = size;
    symbolWeight_ = weight;
    updateGeometry();
    update();
}

void AmpPushButton::setLabelFont(const QFont& font)
{
    labelFont_ = font;
    updateGeometry();
    update();
}

qreal AmpPushButton::pressAmount() const
{
    return press_->value();
}

QSize AmpPushButton::labelSizeHint() const
{
    // The cases are tested in the same order as in paintLabel(): action label, then a symbol
    // without text, then text. Both have to change together, or the button is sized for a label it
    // does not draw.
    if (actionLabel_)
        return actionLabel_->size().toSize();
    if (!symbol_.isEmpty() && text().isEmpty()) {
        const int side = int(Symbols::extent(symbolSize_)) + 16;
        return {side, side};
    }
    const QFont font = labelFont_.value_or(KitFonts::system(12, QFont::Medium));
    return {int(std::ceil(QFontMetricsF(font).horizontalAdvance(text()))) + 24, 34};
}

QSize AmpPushButton::sizeHint() const
{
    return labelSizeHint();
}

void AmpPushButton::paintLabel(QPainter& painter, const QRectF& rect, const QColor& color, bool)
{
    if (actionLabel_) {
        actionLabel_->paint(painter, rect, color);
        return;
    }
    if (!symbol_.isEmpty() && text().isEmpty()) {
        Symbols::paint(painter, rect, symbol_, symbolSize_, color, symbolWeight_);
        return;
    }
    painter.setFont(labelFont_.value_or(KitFonts::system(12, QFont::Medium)));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text());
}

void AmpPushButton::interactionChanged()
{
    press_->animateTo(isDown() ? 1 : 0, 0.1, QEasingCurve::OutQuad);
    update();
}

void AmpPushButton::paintButton(QPainter& painter)
{
    painter.setOpacity(drawnOpacity());
    const QRectF bounds = QRectF(rect());
    const qreal pressed = press_->value();
    const bool highlighted = showsHighlight();

    // The press cross-fades between the raised and the pushed face.
    AmpPushButtonFace::paint(painter, bounds, false, highlighted);
    if (pressed > 0) {
        painter.save();
        // Scales the opacity already set rather than replacing it: a disabled button half pressed
        // draws the pushed face at 0.30 * 0.5 = 0.15.
        painter.setOpacity(painter.opacity() * pressed);
        AmpPushButtonFace::paint(painter, bounds, true, highlighted);
        painter.restore();
    }

    // The label sinks with the animation, by 1 when fully down, and its shadow keeps 1 below it
    // all the way.
    const QRectF labelRect = bounds.translated(0, pressed);
    // Hard shadow: the label once more in black, 1 lower.
    paintLabel(painter, labelRect.translated(0, 1), QColor(0, 0, 0, qRound(0.8 * 255)), true);
    paintLabel(painter, labelRect, labelColor(), false);

    if (hasFocus())
        KitPainting::paintFocusRing(painter, bounds, 3);
}

} // namespace quillmere
