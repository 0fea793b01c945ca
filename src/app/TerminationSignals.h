#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillmere {

// SIGTERM, SIGINT and SIGHUP (the end of the session or of the terminal) turn
// into an ordinary quit on the event loop, so they end the program the same
// way "Quit Quillmere" does.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillmere
