/*
 * Turns pointer positions into a drop row and a displacement for each row, using the order and
 * frames its caller fills in. The first dragChanged() copies rowFrames into dragFrames, and hit
 * tests use that copy until cancelDrag() empties it, so rows already displaced by dragOffset()
 * don't move the targets under the pointer. Each step stores the row under the pointer, which
 * dragOffset() then reads.
 */
#include "panel/DragGeometry.h"

#include <algorithm>

namespace quillmere {

namespace {

std::optional<std::size_t> positionOf(const std::vector<std::string>& order, const std::string& uid)
{
    const auto found = std::find(order.begin(), order.end(), uid);
    if (found == order.end())
        return std::nullopt;
    return std::size_t(found - order.begin());
}

// A frame holds its left and top edges, not its right and bottom ones.
bool holds(const QRectF& frame, QPointF point)
{
    return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top()
        && point.y() < frame.bottom();
}

} // namespace

std::optional<std::string> DragGeometry::dropTarget(QPointF point) const
{
    const Frames& frames = dragFrames.empty() ? rowFrames : dragFrames;
    if (point.x() < 0 || point.x() > hitTestWidth || point.y() < 0)
        return std::nullopt;
    if (scrolls()) {
        // Frames can reach past the visible area while the list scrolls, so the limit is its
        // height, not the last row's bottom.
        if (point.y() > scrollingHeight)
            return std::nullopt;
    } else {
        qreal bottom = 0;
        for (const auto& [uid, frame] : frames)
            bottom = std::max(bottom, frame.bottom());
        if (point.y() > bottom)
            return std::nullopt;
    }
    for (const auto& [uid, frame] : frames) {
        if (holds(frame, point))
            return uid;
    }
    return std::nullopt;
}

qreal DragGeometry::dragOffset(const std::string& uid) const
{
    if (!draggedUID)
        return 0;
    if (uid == *draggedUID)
        return dragTranslation;
    if (!dropTargetUID)
        return 0;
    const auto i = positionOf(order, *draggedUID);
    const auto j = positionOf(order, *dropTargetUID);
    const auto k = positionOf(order, uid);
    if (!i || !j || !k)
        return 0;
    const auto frame = dragFrames.find(*draggedUID);
    const qreal height = frame == dragFrames.end() ? defaultRowHeight : frame->second.height();
    // With order A B C D and A dragged onto C, i = 0 and j = 2, so B and C move up by A's height
    // and D stays.
    if (*i < *k && *k <= *j)
        return -height;
    if (*j <= *k && *k < *i)
        return height;
    return 0;
}

void DragGeometry::dragChanged(const std::string& uid, qreal translation, QPointF location)
{
    if (!draggedUID)
        dragFrames = rowFrames;
    draggedUID = uid;
    dragTranslation = translation;
    dropTargetUID = dropTarget(location);
}

std::optional<std::string> DragGeometry::dragEnded(QPointF location)
{
    // The hit test must come first, as cancelDrag() drops the frozen frames it needs.
    auto target = dropTarget(location);
    cancelDrag();
    return target;
}

void DragGeometry::cancelDrag()
{
    draggedUID.reset();
    dragTranslation = 0;
    dropTargetUID.reset();
    dragFrames.clear();
}

} // namespace quillmere
