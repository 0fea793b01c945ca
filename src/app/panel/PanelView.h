#pragma once

#include <QWidget>

namespace quillmere {

class ApplicationRoutingController;
class LoginItemController;
class SwitcherModel;

// The whole content of the panel: header, content well and footer. With a
// routing controller it shows layout A (navigation and pages), without one
// layout B (output plate and priority list). Main thread only.
class PanelView : public QWidget {
    Q_OBJECT

public:
    PanelView(SwitcherModel& model, LoginItemController& loginItem, ApplicationRoutingController* routing,
              QWidget* parent = nullptr);
    ~PanelView() override;

signals:
    // The footer's QUIT: the host ends the program.
    void quitRequested();

private:
    SwitcherModel& model_;
    LoginItemController& loginItem_;
    ApplicationRoutingController* routing_;
};

} // namespace quillmere
