#pragma once

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillmere {

// Where a dragged row would land and how far every row is displaced while it
// moves. Points and frames are in the rows area's own coordinates (the visible
// area when the rows scroll). Knows nothing of widgets, so each pointer step is
// a few lookups.
struct DragGeometry {
    using Frames = std::unordered_map<std::string, QRectF>;

    static constexpr qreal hitTestWidth = 376;
    static constexpr qreal defaultRowHeight = 56;

    explicit DragGeometry(bool hasRoutingController = true)
        : rowCapacity(hasRoutingController ? 4 : 5)
        , scrollingHeight(hasRoutingController ? 226 : 304)
    {
    }

    // Rows shown before the list scrolls, and the height of the scrolling area.
    std::size_t rowCapacity;
    qreal scrollingHeight;

    // The list's UIDs in order.
    std::vector<std::string> order;
    // The latest frame of every row.
    Frames rowFrames;
    // rowFrames as they were when the drag began; empty when idle.
    Frames dragFrames;
    std::optional<std::string> draggedUID;
    // Vertical distance of the pointer from where the drag began.
    qreal dragTranslation = 0;
    std::optional<std::string> dropTargetUID;

    bool scrolls() const { return order.size() > rowCapacity; }
    bool isDragging() const { return draggedUID.has_value(); }

    // The row under the point; none outside the rows or below the last one.
    std::optional<std::string> dropTarget(QPointF point) const;
    // How far the row is drawn from its place.
    qreal dragOffset(const std::string& uid) const;

    // A step of the drag of `uid`: freezes the frames on the first step.
    void dragChanged(const std::string& uid, qreal translation, QPointF location);
    // Ends the drag and returns the row it was dropped on, if any.
    std::optional<std::string> dragEnded(QPointF location);
    // Back to idle without a drop.
    void cancelDrag();
};

} // namespace quillmere
