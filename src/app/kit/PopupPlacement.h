#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quillmere::PopupPlacement {

// Where a pop-up of `size` goes for an anchor at `anchor` (global
// coordinates): `gap` below it, centred on it or with their right edges
// lined up; above it when there is no room below; always inside `available`
// horizontally.
QPoint nextTo(QRect anchor, QSize size, QRect available, Qt::Alignment horizontal, int gap = 4);

// The same for an anchor widget, inside its screen's available area.
QPoint nextTo(const QWidget* anchor, QSize size, Qt::Alignment horizontal, int gap = 4);
// The same for a part of a widget (in its coordinates), such as an item of a view.
QPoint nextTo(const QWidget* widget, QRect part, QSize size, Qt::Alignment horizontal, int gap = 4);

} // namespace quillmere::PopupPlacement
