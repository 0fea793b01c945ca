#pragma once

#include "core/Observable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>

// The switcher model on the session bus: read-only properties, the standard
// PropertiesChanged signal, and methods that call the model's operations with
// their rules. Serves the instance's path through SingleInstance.
namespace quillmere {

class SwitcherModel;

class SwitcherBusAdapter final : public QObject {
    Q_OBJECT

public:
    // One entry of the active list as the bus shows it.
    struct Entry {
        QString uid;
        QString name;
        bool enabled = false;
        bool connected = false;
        uint rank = 0; // 1 is the top
        bool operator==(const Entry&) const = default;
    };

    explicit SwitcherBusAdapter(std::shared_ptr<SwitcherModel> model, QObject* parent = nullptr);
    ~SwitcherBusAdapter() override;

    // The interface's introspection data; the bus library adds the standard interfaces.
    static QString introspection();
    // Whether the call is one of ours; if so it is answered on the main thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection);
    // Where the change signal goes.
    void publishOn(const QDBusConnection& connection);

private:
    struct State {
        QString currentOutputUID;
        QString currentOutputName;
        bool automaticSwitching = false;
        QList<Entry> devices;
        QList<Entry> hiddenDevices;
        QString errorMessage;
        QString blockReason;
        bool operator==(const State&) const = default;
    };

    State state() const;
    static QVariantMap properties(const State& state);
    QDBusMessage answer(const QDBusMessage& call);
    QDBusMessage useOutput(const QDBusMessage& call, const QString& uid);
    QDBusMessage step(const QDBusMessage& call, int direction);
    QDBusMessage setAutomaticSwitching(const QDBusMessage& call, bool on);
    QDBusMessage setEnabled(const QDBusMessage& call, const QString& uid, bool enabled);
    QDBusMessage rename(const QDBusMessage& call, const QString& uid, const QString& name);
    QDBusMessage setHidden(const QDBusMessage& call, const QString& uid, bool hidden);
    QDBusMessage unknownDevice(const QDBusMessage& call, const QString& uid) const;
    // An error answer when the operation left a new error message.
    // The model's failure, when it failed since it counted `failuresBefore`.
    std::optional<QDBusMessage> failureSince(const QDBusMessage& call, std::uint64_t failuresBefore) const;
    void scheduleChangeSignal();
    void sendChangeSignal();

    std::shared_ptr<SwitcherModel> model_;
    Observation observation_;
    std::optional<QDBusConnection> bus_;
    State published_;
    bool signalPending_ = false;
};

} // namespace quillmere
