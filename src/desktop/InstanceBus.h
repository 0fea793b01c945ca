#pragma once

#include "desktop/InstanceLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QString>

#include <optional>

// The running program's place on the session bus: one name per user and build,
// formed from the organisation prefix. A second start finds the first here.
namespace quillmere {

class SwitcherBusAdapter;

namespace instanceBus {

// OrganisationPrefix + ".app", with ".dev" after it in a development build.
QString serviceName();
// The service name as a path: "/org/quillmere/app".
QString objectPath();
// serviceName() + ".Instance".
QString interfaceName();
// Brings the running instance's panel forward.
inline constexpr const char* showMethod = "Show";

} // namespace instanceBus

// Claims the instance name and answers the calls made to it.
class SingleInstance final : public QDBusVirtualObject {
    Q_OBJECT

public:
    enum class Claim {
        primary, // this process holds the name
        handedOver, // the running instance was asked to show its panel
        noAnswer, // another instance holds the name but did not answer
        noBus, // no session bus: run without the name
        alreadyRunning, // another instance runs where the bus can't reach it (it has none, or this one has none)
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name on bus, or asks the instance that holds it to show its panel;
    // holds the runtime folder's lock in either case, for starts without a bus.
    Claim claim(const QDBusConnection& bus);
    // Serves the switcher's properties and methods at the instance's path
    // from now on (Show stays here).
    void attach(SwitcherBusAdapter* adapter);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    void showRequested();

private:
    Claim askLockHolder(const QDBusConnection& bus);
    static QDBusMessage askToShow(const QDBusConnection& bus);

    InstanceLock lock_;
    std::optional<QDBusConnection> bus_;
    QPointer<SwitcherBusAdapter> adapter_;
};

} // namespace quillmere
