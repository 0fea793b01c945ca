#pragma once

#include "core/Observable.h"

#include <QObject>

#include <functional>

namespace quillmere {

// Hears an engine object's notifications (one per assignment, often several
// per change) and turns them into at most one changed() per turn of the Qt
// event loop; `onChange`, when given, runs then too.
class ModelWatcher : public QObject {
    Q_OBJECT
public:
    ModelWatcher(Observable& observable, std::function<void()> onChange, QObject* parent);
    explicit ModelWatcher(Observable& observable, QObject* parent = nullptr);

    // True between a notification and the changed() it leads to.
    bool isPending() const { return pending_; }
    // Delivers a pending change now rather than on the next turn.
    void flush();

signals:
    void changed();

private:
    void notified();
    void deliver();

    std::function<void()> onChange_;
    Observation observation_;
    bool pending_ = false;
};

} // namespace quillmere
