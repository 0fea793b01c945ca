// What the tests of the command-line verbs and bus members share: a session
// bus of the test's own, the engine's model serving the instance on it, the
// built quillmere run against it, and a client that hears what it announces.
#pragma once

#include "ChildProcess.h"

#include "core/SwitcherModel.h"
#include "desktop/InstanceBus.h"
#include "desktop/SwitcherBusAdapter.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace quillmere::tests::verbfixture {

struct VerbResult {
    int status = -1;
    QString output;
    QString errors;
};

// Runs this thread's events until condition holds; false when timeout passes first.
bool runEventsUntil(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
void runEventsFor(std::chrono::milliseconds time);

// dbus-daemon listening on root/bus. While it lives, XDG_RUNTIME_DIR names
// root/runtimeFolder, so that the instance's lock stays the test's own.
class PrivateSessionBus {
public:
    PrivateSessionBus(const std::filesystem::path& root, const std::string& runtimeFolder);
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Whether its socket appears within 10 s.
    bool waitUntilListening() const;
    const QString& address() const { return address_; }

    // The test's connection of that name; closeConnections() ends it.
    QDBusConnection connection(const QString& name);
    // Calls from another connection, as another program would make them.
    QDBusConnection tester() { return connection(QStringLiteral("tester")); }
    void closeConnections();

    // A method of the running program's object, on interface `on`, as another client calls it.
    QDBusMessage callInstance(const QString& on, const QString& method, const QVariantList& arguments);

    // Runs the built quillmere with these arguments, on this bus unless told
    // another, while this event loop keeps answering.
    VerbResult runVerb(const QStringList& arguments, const QString& busAddress = QString()) const;

private:
    std::filesystem::path root_;
    QByteArray runtimeBefore_;
    QString address_;
    std::unique_ptr<testsupport::ChildProcess> daemon_;
    std::set<QString> connections_;
};

// The model serving the instance's name and interface, as the running program does.
class ServedInstance {
public:
    // Claims the name on connection; only as the primary does it serve model there.
    SingleInstance::Claim serve(const QDBusConnection& connection, std::shared_ptr<SwitcherModel> model);
    void stop();

private:
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<SwitcherBusAdapter> adapter_;
};

// Another client on the bus, keeping each PropertiesChanged of the instance's interface.
class AnnouncementListener final : public QObject {
    Q_OBJECT

public:
    ~AnnouncementListener() override;

    // False when the bus at address refuses the match.
    bool listen(const QString& address);

    QList<QVariantMap> announcements;

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);
};

} // namespace quillmere::tests::verbfixture
