#pragma once

#include "core/Observable.h"

#include <QObject>

namespace quillmere {

class ApplicationRoutingController;
class LoginItemController;
class SwitcherModel;

// Turns an engine object's notifications (one per assignment, often several
// per change) into at most one changed() per turn of the Qt event loop.
class CoalescingAdapter : public QObject {
    Q_OBJECT

public:
    // True between a notification and the changed() it leads to.
    bool isPending() const { return isPending_; }
    // Emits a pending changed() now rather than on the next turn.
    void flush();

signals:
    void changed();

protected:
    CoalescingAdapter(Observable& observable, QObject* parent);

private:
    void notified();
    void deliver();

    Observation observation_;
    bool isPending_ = false;
};

// The switcher model, seen from the Qt event loop.
class SwitcherModelAdapter final : public CoalescingAdapter {
    Q_OBJECT

public:
    explicit SwitcherModelAdapter(SwitcherModel& model, QObject* parent = nullptr);
    SwitcherModel& model() const { return model_; }

private:
    SwitcherModel& model_;
};

// The login-item controller, seen from the Qt event loop.
class LoginItemAdapter final : public CoalescingAdapter {
    Q_OBJECT

public:
    explicit LoginItemAdapter(LoginItemController& controller, QObject* parent = nullptr);
    LoginItemController& controller() const { return controller_; }

private:
    LoginItemController& controller_;
};

// The per-application routing controller, seen from the Qt event loop.
class RoutingControllerAdapter final : public CoalescingAdapter {
    Q_OBJECT

public:
    explicit RoutingControllerAdapter(ApplicationRoutingController& controller, QObject* parent = nullptr);
    ApplicationRoutingController& controller() const { return controller_; }

private:
    ApplicationRoutingController& controller_;
};

} // namespace quillmere
