/*
 * Shows one symbol as pure decoration: hidden from assistive technologies, transparent to the
 * mouse and out of the focus order. The widget's frame and the symbol's size are separate, so
 * setFrame changes the space taken but not the size passed to the painting.
 */
#include "SymbolView.h"

#include "KitAccessibility.h"
#include "Symbols.h"

#include <QPainter>

#include <cmath>

namespace quillmere {

SymbolView::SymbolView(const QString& symbol, qreal size, KitColor color, QWidget* parent, QFont::Weight weight)
    : QWidget(parent)
    , symbol_(symbol)
    , size_(size)
    , color_(color)
    , weight_(weight)
{
    KitAccessibility::hide(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Rounded up so a fractional extent is not cut off at the edge.
    const int extent = int(std::ceil(Symbols::extent(size)));
    setFrame(QSize(extent, extent));
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void SymbolView::setColor(KitColor color)
{
    // Set without comparing, unlike the symbol, as KitColor has no equality operator.
    color_ = color;
    update();
}

void SymbolView::setFrame(QSize frame)
{
    // Stored as well as fixed, because sizeHint reports it.
    frame_ = frame;
    setFixedSize(frame_);
}

QSize SymbolView::sizeHint() const
{
    return frame_;
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is resolved at each paint, so it follows the appearance the widget has at that
    // moment.
    Symbols::paint(painter, QRectF(rect()), symbol_, size_, color_.resolve(this), weight_);
}

} // namespace quillmere
