/*
 * Provides a painted rounded background and a style sheet for vertical scroll bars. The well
 * resolves its colours against the widget on each paint instead of storing the results.
 */
#include "EditorParts.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace quillmere {

RoundedWell::RoundedWell(KitColor fill, KitColor border, qreal radius, qreal borderWidth, QWidget* parent)
    : QWidget(parent)
    , fill_(fill)
    , border_(border)
    , radius_(radius)
    , borderWidth_(borderWidth)
{
}

void RoundedWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_.resolve(this));
    painter.drawRoundedRect(outer, radius_, radius_);
    if (borderWidth_ > 0) {
        // A pen is centred on its path, so the path moves in by half its width to keep the stroke
        // inside the widget. A border of 2 with radius 10 is drawn 1 unit in with radius 9.
        const qreal half = borderWidth_ / 2;
        painter.setPen(QPen(border_.resolve(this), borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), radius_ - half, radius_ - half);
    }
}

void useSlimScrollIndicator(QAbstractScrollArea* area, bool onDark)
{
    const QString handle =
        onDark ? QStringLiteral("rgba(243, 238, 227, 90)") : QStringLiteral("rgba(128, 120, 105, 130)");
    // The 2px right margin leaves 7px of the 9px width for the handle. The arrow buttons get no
    // height.
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 9px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(handle));
}

} // namespace quillmere
