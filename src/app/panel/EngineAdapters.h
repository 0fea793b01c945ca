#pragma once

#include "editor/ModelWatcher.h"

// The engine objects the panel follows, each as a ModelWatcher that also
// keeps the object it watches.
namespace quillmere {

class ApplicationRoutingController;
class LoginItemController;
class SwitcherModel;

// The switcher model, seen from the Qt event loop.
class SwitcherModelAdapter final : public ModelWatcher {
    Q_OBJECT

public:
    explicit SwitcherModelAdapter(SwitcherModel& model, QObject* parent = nullptr);
    SwitcherModel& model() const { return model_; }

private:
    SwitcherModel& model_;
};

// The login-item controller, seen from the Qt event loop.
class LoginItemAdapter final : public ModelWatcher {
    Q_OBJECT

public:
    explicit LoginItemAdapter(LoginItemController& controller, QObject* parent = nullptr);
    LoginItemController& controller() const { return controller_; }

private:
    LoginItemController& controller_;
};

// The per-application routing controller, seen from the Qt event loop.
class RoutingControllerAdapter final : public ModelWatcher {
    Q_OBJECT

public:
    explicit RoutingControllerAdapter(ApplicationRoutingController& controller, QObject* parent = nullptr);
    ApplicationRoutingController& controller() const { return controller_; }

private:
    ApplicationRoutingController& controller_;
};

} // namespace quillmere
