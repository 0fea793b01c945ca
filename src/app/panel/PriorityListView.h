#pragma once

#include "panel/DragGeometry.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QAbstractButton;
class QScrollArea;

namespace quillmere {

class HiddenDevicesView;
class KitText;
class Notice;
class PriorityListSource;
class PriorityRow;
class SwitcherModel;

// A priority list: one row per device, keyed by UID, with drag reordering and
// each row's menu. Reads its source and calls its operations; the panel calls
// syncFromModel() once per change of the source.
class PriorityListView : public QWidget {
    Q_OBJECT

public:
    PriorityListView(PriorityListSource& source, bool hasRoutingController, QWidget* parent = nullptr);
    // The model's active output list.
    PriorityListView(SwitcherModel& model, bool hasRoutingController, QWidget* parent = nullptr);
    ~PriorityListView() override;

    PriorityListSource& source() const { return source_; }

    // Updates rows in place from the model's current state.
    void syncFromModel();

    // The drag state and the frames it measures with.
    const DragGeometry& dragGeometry() const { return geometry_; }
    // The UIDs shown, in order.
    const std::vector<std::string>& shownOrder() const { return geometry_.order; }
    PriorityRow* row(const std::string& uid) const;
    // A row's place when nothing displaces it, in the rows' own coordinates.
    std::optional<qreal> restingY(const std::string& uid) const;
    // The rounded area holding the rows: drag locations and row frames are
    // measured in its coordinates.
    QWidget* rowsArea() const;
    QScrollArea* scrollArea() const { return scroll_; }
    bool isScrolling() const { return geometry_.scrolls(); }
    QWidget* emptyState() const;
    QAbstractButton* lookForDevicesButton() const;
    Notice* waitingNotice() const { return notice_; }
    KitText* hint() const { return hint_; }
    KitText* countText() const;
    // "Hidden devices (n)" at the list's end.
    HiddenDevicesView* hiddenDevices() const { return hidden_; }

signals:
    // A drag ended on a row; the model is asked to move `uid` to its rank next.
    void rowDropped(const QString& uid, const QString& target);
    // Rows came, went or changed places: the panel's Tab order follows.
    void tabOrderChanged();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    class Heading;
    class RowsFrame;
    class RowsCanvas;
    class EmptyState;
    struct Slot {
        PriorityRow* row;
        qreal y;
        int height;
    };

    PriorityRow* makeRow(const std::string& uid);
    void relayout(bool animated);
    void updateRowFrames();
    void updateTabOrder();
    // Moves every row to its place for the drag state; `settling` (a row that
    // was just let go) moves with the others instead of jumping.
    void applyDrag(const std::optional<std::string>& settling = std::nullopt);
    void rowDragMoved(PriorityRow* row, QPointF pressGlobal, QPointF global);
    void rowDragReleased(PriorityRow* row, QPointF global);
    void cancelDrag();
    bool animates() const;

    // Shows `owned` when given, else `shown`.
    PriorityListView(std::unique_ptr<PriorityListSource> owned, PriorityListSource* shown, bool hasRoutingController,
                     QWidget* parent);

    std::unique_ptr<PriorityListSource> owned_;
    PriorityListSource& source_;
    bool hasRoutingController_;
    DragGeometry geometry_;

    Heading* heading_;
    EmptyState* empty_;
    RowsFrame* frame_;
    QScrollArea* scroll_;
    RowsCanvas* canvas_;
    HiddenDevicesView* hidden_;
    QWidget* noticeBox_;
    Notice* notice_;
    QWidget* hintBox_;
    KitText* hint_;

    std::unordered_map<std::string, PriorityRow*> rows_;
    std::unordered_set<std::string> freshRows_;
    std::vector<Slot> slots_;
    std::vector<std::string> tabOrder_;
    int rowWidth_ = 0;
};

} // namespace quillmere
