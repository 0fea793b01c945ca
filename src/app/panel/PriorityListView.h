#pragma once

#include <QWidget>

namespace quillmere {

class SwitcherModel;

// The active priority list: one row per device, keyed by UID, with drag
// reordering and each row's menu. Reads the model and calls its operations;
// the panel calls syncFromModel() once per model change.
class PriorityListView : public QWidget {
    Q_OBJECT

public:
    PriorityListView(SwitcherModel& model, bool hasRoutingController, QWidget* parent = nullptr);

    // Updates rows in place from the model's current state.
    void syncFromModel();

private:
    SwitcherModel& model_;
    bool hasRoutingController_;
};

} // namespace quillmere
