/*
 * Paints a rule of fixed height that stretches with its layout, lets mouse events through and
 * resolves its colour at each paint.
 */
#include "HairlineRule.h"

#include "KitAccessibility.h"

#include <QPainter>

#include <algorithm>

namespace quillmere {

HairlineRule::HairlineRule(KitColor color, int leadingIndent, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , indent_(leadingIndent)
{
    KitAccessibility::hide(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An indent wider than the widget gives an empty rectangle, not a negative width.
    painter.fillRect(QRect(indent_, 0, std::max(0, width() - indent_), 1), color_.resolve(this));
}

} // namespace quillmere
