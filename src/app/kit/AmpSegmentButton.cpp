/*
 * Draws a push-in page segment whose look depends on three inputs: selected, hovered and pressed.
 * The colour and opacity choices are free functions of those flags, and paintButton() turns them
 * into a background, a label with its offset copy and an edge. setSelected() and setLabelFont()
 * only store their value and ask for a repaint; the font also feeds sizeHint().
 */
#include "AmpSegmentButton.h"

#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "Palette.h"
#include "Surfaces.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillmere {

QColor AmpSegmentStyle::labelColor(bool selected, bool hovered)
{
    if (selected)
        return QColor(Palette::faceInk);
    return withOpacity(Palette::plateInk, hovered ? 1.0 : 0.75);
}

qreal AmpSegmentStyle::washOpacity(bool hovered, bool pressed)
{
    // Hovering or pressing thins the black wash, so the segment looks lighter: alpha 20 of 255
    // instead of 64 at rest.
    return hovered || pressed ? 0.08 : 0.25;
}

AmpSegmentButton::AmpSegmentButton(const QString& text, QWidget* parent)
    : AmpButtonBase(parent)
{
    setText(text);
}

void AmpSegmentButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    // Stored before the notification, so a listener that asks for the state gets the new one.
    selected_ = selected;
    update();
    KitAccessibility::notifyStateChanged(this);
}

void AmpSegmentButton::setLabelFont(const QFont& font)
{
    labelFont_ = font;
    updateGeometry();
    update();
}

QFont AmpSegmentButton::labelFont() const
{
    return labelFont_.value_or(KitFonts::system(10, QFont::Bold, 0.8));
}

QSize AmpSegmentButton::sizeHint() const
{
    // A text 41.3 wide is rounded up to 42 and gives a hint of 66 by 30.
    return {int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text()))) + 24, 30};
}

void AmpSegmentButton::paintButton(QPainter& painter)
{
    const QRectF bounds(rect());
    const QPainterPath shape = KitPainting::roundedRect(bounds, 3);
    // The clip must end with restore(), or the focus ring and label would be cut to the rounded
    // shape too.
    painter.save();
    painter.setClipPath(shape);
    if (selected_)
        AmpBrassSurface::paint(painter, bounds);
    else
        painter.fillRect(bounds, QColor(0, 0, 0, qRound(AmpSegmentStyle::washOpacity(isHovered(), isDown()) * 255)));
    painter.restore();

    painter.setFont(labelFont());
    if (selected_) {
        painter.setPen(QColor(255, 255, 255, qRound(0.15 * 255)));
        painter.drawText(bounds.translated(0, 1), Qt::AlignCenter, text());
    } else {
        painter.setPen(QColor(0, 0, 0, qRound(0.9 * 255)));
        painter.drawText(bounds.translated(0, 0.5), Qt::AlignCenter, text());
    }
    painter.setPen(AmpSegmentStyle::labelColor(selected_, isHovered()));
    painter.drawText(bounds, Qt::AlignCenter, text());

    if (hasFocus())
        KitPainting::paintFocusRing(painter, QRectF(rect()), 3);
    else if (selected_)
        KitPainting::strokeInside(painter, shape, QColor(255, 255, 255, qRound(0.2 * 255)), 1);
}

} // namespace quillmere
