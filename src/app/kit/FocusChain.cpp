/*
 * Derives the Tab order of a widget tree from where its widgets stand, not from when they were
 * created. Each parent's children are sorted into lines, and each child's subtree is finished
 * before its next sibling. The flat list is then linked pair by pair. It is a snapshot, so it must
 * be applied again after widgets are added or moved.
 */
#include "FocusChain.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace quillmere::FocusChain {

namespace {

struct Placed {
    QWidget* widget;
    int top;
    int bottom;
    int left;
};

// The property replaces only the top. The height is at least 1, so an empty widget placed at 40
// still spans 40 to 41.
Placed placed(QWidget* widget)
{
    const QRect geometry = widget->geometry();
    const QVariant place = widget->property(PlaceProperty);
    const int top = place.isValid() ? place.toInt() : geometry.top();
    return {widget, top, top + std::max(1, geometry.height()), geometry.left()};
}

// Reading order: siblings that overlap vertically form a line, read from left
// to right; lines from top to bottom. Ties keep the children's own order.
QList<QWidget*> readingOrder(QList<Placed> siblings)
{
    std::stable_sort(siblings.begin(), siblings.end(), [](const Placed& a, const Placed& b) { return a.top < b.top; });
    QList<QWidget*> order;
    qsizetype lineStart = 0;
    int lineBottom = 0;
    const auto closeLine = [&](qsizetype end) {
        std::stable_sort(siblings.begin() + lineStart, siblings.begin() + end,
                         [](const Placed& a, const Placed& b) { return a.left < b.left; });
        for (qsizetype index = lineStart; index < end; ++index)
            order.append(siblings[index].widget);
    };
    for (qsizetype index = 0; index < siblings.size(); ++index) {
        // The line's bottom grows with its members: spans 0–20, 10–40 and 30–50 share one line
        // although the first and third don't touch. A widget starting at 50 opens the next.
        if (index > lineStart && siblings[index].top >= lineBottom) {
            closeLine(index);
            lineStart = index;
        }
        lineBottom = index == lineStart ? siblings[index].bottom : std::max(lineBottom, siblings[index].bottom);
    }
    closeLine(siblings.size());
    return order;
}

void collect(QWidget* parent, QList<QWidget*>& order)
{
    QList<Placed> siblings;
    for (QObject* object : parent->children()) {
        if (!object->isWidgetType())
            continue;
        auto* child = static_cast<QWidget*>(object);
        if (!child->isWindow())
            siblings.append(placed(child));
    }
    for (QWidget* child : readingOrder(std::move(siblings))) {
        // A widget with a focus proxy hands its focus on, so it is left out, but its children are
        // still visited.
        if ((child->focusPolicy() & Qt::TabFocus) != 0 && child->focusProxy() == nullptr)
            order.append(child);
        collect(child, order);
    }
}

} // namespace

QList<QWidget*> screenOrder(QWidget* root)
{
    QList<QWidget*> order;
    if (root != nullptr)
        collect(root, order);
    return order;
}

void apply(QWidget* root)
{
    const QList<QWidget*> order = screenOrder(root);
    for (qsizetype index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order[index - 1], order[index]);
}

} // namespace quillmere::FocusChain
