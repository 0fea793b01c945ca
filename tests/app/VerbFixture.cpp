/*
 * Starts a dbus-daemon of its own, points XDG_RUNTIME_DIR below the given root, and runs quillmere
 * or direct D-Bus calls against that bus. The constructor only launches the daemon, so
 * waitUntilListening() comes before the first connection. ServedInstance answers from this
 * thread's event loop, so the waits for replies and for the child process keep events running; a
 * blocked thread could not answer the client it waits for. AnnouncementListener hears changes over
 * a connection it closes itself.
 */
#include "VerbFixture.h"

#include "desktop/InstanceNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <utility>
#include <vector>

namespace quillmere::tests::verbfixture {

using namespace std::chrono_literals;

namespace {

const QString listenerConnection = QStringLiteral("listener");

} // namespace

// The condition is tested before the deadline, so a zero timeout still tests it once, and what the
// last event pass brought still counts.
bool runEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void runEventsFor(std::chrono::milliseconds time)
{
    QDeadlineTimer deadline(time);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& root, const std::string& runtimeFolder)
    : root_(root)
    , runtimeBefore_(qgetenv("XDG_RUNTIME_DIR"))
    , address_(QStringLiteral("unix:path=") + QString::fromStdString((root / "bus").string()))
{
    std::filesystem::create_directories(root / runtimeFolder);
    std::filesystem::permissions(root / runtimeFolder, std::filesystem::perms::owner_all);
    // Set for the whole process: runVerb() copies this environment, so the quillmere it starts
    // sees the same runtime folder.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((root / runtimeFolder).string()));
    daemon_ = std::make_unique<testsupport::ChildProcess>(
        testsupport::findProgram("dbus-daemon").string(),
        std::vector<std::string>{"--session", "--nofork", "--address=unix:path=" + (root / "bus").string()},
        std::vector<std::string>{"PATH=/usr/bin:/bin"}, root / "bus.log");
}

PrivateSessionBus::~PrivateSessionBus()
{
    closeConnections();
    daemon_.reset();
    // A null value means the variable was unset, an empty one that it was set to nothing; each is
    // put back as it was.
    if (runtimeBefore_.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeBefore_);
}

bool PrivateSessionBus::waitUntilListening() const
{
    return runEventsUntil([&] { return std::filesystem::exists(root_ / "bus"); });
}

QDBusConnection PrivateSessionBus::connection(const QString& name)
{
    // A repeated name is kept once, and Qt hands back the connection already open under it, so
    // tester() reuses one.
    connections_.insert(name);
    return QDBusConnection::connectToBus(address_, name);
}

void PrivateSessionBus::closeConnections()
{
    for (const auto& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    connections_.clear();
}

QDBusMessage PrivateSessionBus::callInstance(const QString& on, const QString& method, const QVariantList& arguments)
{
    auto message = QDBusMessage::createMethodCall(QString::fromStdString(instanceNames::serviceName()),
                                                  QString::fromStdString(instanceNames::objectPath()), on, method);
    message.setArguments(arguments);
    // BlockWithGui keeps events running during the wait of up to 10 s; with a plain block, an
    // object served from this thread could not reply.
    return tester().call(message, QDBus::BlockWithGui, 10000);
}

VerbResult PrivateSessionBus::runVerb(const QStringList& arguments, const QString& busAddress) const
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress.isEmpty() ? address_ : busAddress);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLMERE_EXECUTABLE), arguments);
    VerbResult result;
    if (!process.waitForStarted(5000))
        return result;
    if (!runEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 20s)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // Exit code 3 gives 3; a crash gives -1, the same status as a failed start or a run killed
    // after 20 s.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    // Let the change notifications of the request reach the bus before the next step.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

SingleInstance::Claim ServedInstance::serve(const QDBusConnection& connection, std::shared_ptr<SwitcherModel> model)
{
    instance_ = std::make_unique<SingleInstance>();
    const auto claim = instance_->claim(connection);
    if (claim == SingleInstance::Claim::primary) {
        adapter_ = std::make_unique<SwitcherBusAdapter>(std::move(model));
        instance_->attach(adapter_.get());
    }
    return claim;
}

void ServedInstance::stop()
{
    // Detached first, because adapter_ owns the object that attach() received as a bare pointer.
    // The check lets stop() run before serve() or twice.
    if (instance_)
        instance_->attach(nullptr);
    adapter_.reset();
    instance_.reset();
}

AnnouncementListener::~AnnouncementListener()
{
    QDBusConnection::disconnectFromBus(listenerConnection);
}

bool AnnouncementListener::listen(const QString& address)
{
    // The empty service name matches any sender, so listening can begin before anyone owns the
    // instance's name; the object path narrows it.
    return QDBusConnection::connectToBus(address, listenerConnection)
        .connect(QString(), QString::fromStdString(instanceNames::objectPath()),
                 QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

void AnnouncementListener::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    // Other interfaces on the same path announce through this signal too, so its first argument
    // decides what is kept.
    if (interface == QString::fromStdString(instanceNames::interfaceName()))
        announcements.append(changed);
}

} // namespace quillmere::tests::verbfixture
