/*
 * Works out the top-left corner of a pop-up from plain rectangles. The widget overloads only map
 * to global coordinates and look up the screen, then end in the first function; without a screen
 * they pass an invalid area, which skips the fitting.
 */
#include "PopupPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quillmere::PopupPlacement {

QPoint nextTo(QRect anchor, QSize size, QRect available, Qt::Alignment horizontal, int gap)
{
    int x =
        (horizontal & Qt::AlignRight) ? anchor.right() + 1 - size.width() : anchor.center().x() + 1 - size.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    if (available.isValid()) {
        // QRect's bottom() is the last row inside, hence the + 1. With the anchor at 900 to 919, a
        // gap of 4, a height of 200 and a screen ending at 1080, y = 924 would reach 1124, so it
        // becomes 900 - 4 - 200 = 696. If that is above the area, the area's top is used.
        if (y + size.height() > available.bottom() + 1)
            y = std::max(available.top(), anchor.top() - gap - size.height());
        // The inner max keeps the bounds in order when the pop-up is wider than the area; it then
        // starts at the left edge.
        x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    }
    return {x, y};
}

QPoint nextTo(const QWidget* anchor, QSize size, Qt::Alignment horizontal, int gap)
{
    return nextTo(anchor, anchor->rect(), size, horizontal, gap);
}

QPoint nextTo(const QWidget* widget, QRect part, QSize size, Qt::Alignment horizontal, int gap)
{
    const QRect global(widget->mapToGlobal(part.topLeft()), part.size());
    const QScreen* screen = widget->screen();
    return nextTo(global, size, screen != nullptr ? screen->availableGeometry() : QRect(), horizontal, gap);
}

} // namespace quillmere::PopupPlacement
