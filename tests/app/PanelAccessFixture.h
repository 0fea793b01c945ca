// The panel as keyboard and screen-reader users reach it: the Tab order, the
// rows' labels met on the way, and the panel in the tray's window.
#pragma once

#include "PanelFixture.h"

#include "PanelPopup.h"
#include "panel/PriorityRow.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace quillmere::tests::panelfixture {

// Tab from `from` until `to` has focus (or a loop), the widgets in the order reached.
inline QList<QWidget*> tabFrom(QWidget* from, QWidget* to)
{
    from->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited{from};
    for (int i = 0; i < 120 && QApplication::focusWidget() != to; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (visited.contains(QApplication::focusWidget()))
            break;
        visited.append(QApplication::focusWidget());
    }
    return visited;
}

inline QList<QWidget*> rowLabels(const QList<QWidget*>& visited)
{
    QList<QWidget*> labels;
    for (QWidget* widget : visited) {
        if (qobject_cast<PriorityRowLabel*>(widget))
            labels.append(widget);
    }
    return labels;
}

// The panel in the tray's window, shown.
inline void showInPopup(Fixture& f, PanelPopup& popup)
{
    auto* layout = new QVBoxLayout(&popup);
    layout->setContentsMargins(0, 0, 0, 0);
    f.panel->setParent(&popup);
    layout->addWidget(f.panel.get());
    popup.showNear(std::nullopt);
}

inline void settle()
{
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

} // namespace quillmere::tests::panelfixture
