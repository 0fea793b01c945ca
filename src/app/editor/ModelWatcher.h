#pragma once

#include "core/Observable.h"

#include <QObject>

#include <functional>

namespace quillmere {

// Hears an engine object's notifications and runs `onChange` once on the next
// event-loop turn, however many assignments came before it.
class ModelWatcher : public QObject {
    Q_OBJECT
public:
    ModelWatcher(Observable& observable, std::function<void()> onChange, QObject* parent);

private:
    void notified();

    std::function<void()> onChange_;
    Observation observation_;
    bool pending_ = false;
};

} // namespace quillmere
