/*
 * Paints its own well and edge beneath a standard line edit, which still draws the text, cursor
 * and selection. The palette set in the constructor makes that layering possible, and the focus
 * handlers repaint so that edgeColor() takes effect.
 */
#include "AmpTextField.h"

#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "Palette.h"

#include <QLinearGradient>
#include <QPainter>

namespace quillmere {

AmpTextField::AmpTextField(const QString& title, QWidget* parent)
    : QLineEdit(parent)
{
    KitAccessibility::install();
    setPlaceholderText(title);
    setAccessibleName(title);
    setFrame(false);
    setFont(KitFonts::system(12));
    setTextMargins(11, 0, 11, 0);
    setFixedHeight(34);
    QPalette colours = palette();
    // An opaque base would let QLineEdit paint over the gradient drawn in paintEvent().
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, QColor(Palette::plateInk));
    colours.setColor(QPalette::PlaceholderText, withOpacity(Palette::plateInk, 0.45));
    colours.setColor(QPalette::Highlight, withOpacity(Palette::brassLight, 0.45));
    colours.setColor(QPalette::HighlightedText, QColor(Palette::plateInk));
    setPalette(colours);
    // Follows returnPressed, so with a validator or input mask it is sent only for acceptable
    // input.
    connect(this, &QLineEdit::returnPressed, this, &AmpTextField::submitted);
}

QColor AmpTextField::edgeColor() const
{
    return hasFocus() ? QColor(Palette::brassLight) : withOpacity(Palette::brassLight, 0.30);
}

QSize AmpTextField::sizeHint() const
{
    return {QLineEdit::sizeHint().width(), 34};
}

void AmpTextField::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget; two at once are not allowed.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const QPainterPath shape = KitPainting::roundedRect(bounds, 2);
        QLinearGradient well(bounds.topLeft(), bounds.bottomLeft());
        well.setColorAt(0, QColor(0, 0, 0, qRound(0.75 * 255)));
        well.setColorAt(1, QColor(Palette::plateBottom));
        painter.fillPath(shape, well);
        KitPainting::strokeInside(painter, shape, edgeColor(), 1);
    }
    QLineEdit::paintEvent(event);
}

void AmpTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The edge depends on hasFocus() and covers the whole outline, so the entire field is
    // repainted.
    update();
}

void AmpTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

} // namespace quillmere
