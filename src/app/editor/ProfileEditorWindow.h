#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmere {

class ProfileEditorView;
class SwitcherModel;

// The one profile editor window of the program: made on first opening, only
// hidden when closed, so its form keeps its state until the program ends.
class ProfileEditorWindow {
public:
    static ProfileEditorWindow& shared();

    // Shows the window, making it the first time; brings it to the front.
    QWidget* open(SwitcherModel& model);
    QWidget* window() const { return window_; }
    ProfileEditorView* view() const;
    // Destroys the window (at the end of the program, and between tests).
    void destroy();

private:
    ProfileEditorWindow() = default;

    QPointer<QWidget> window_;
    QPointer<ProfileEditorView> view_;
    SwitcherModel* model_ = nullptr;
};

} // namespace quillmere
