#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QDBusObjectPath;

namespace quillmere {

// Resume from sleep and this session becoming active again, from logind on the
// system bus, delivered on the thread this object lives in (the main thread).
// Without a system bus or logind nothing arrives and nothing fails.
class SessionSignals : public QObject {
    Q_OBJECT

public:
    // On the system bus.
    explicit SessionSignals(QObject* parent = nullptr);
    // On a given bus connection (tests point it at a private bus).
    explicit SessionSignals(const QDBusConnection& bus, QObject* parent = nullptr);

    // The login session being watched, once known.
    QString sessionPath() const { return sessionPath_; }

signals:
    void resumed();
    void sessionActivated();
    // The session is known and its changes are watched.
    void sessionFound();

private slots:
    void onPrepareForSleep(bool start);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);

private:
    void findSession();
    void findDisplaySession();
    void watchSession(const QString& path);
    void readActive(bool announced);
    void setActive(bool active, bool announced);

    QDBusConnection bus_;
    QString sessionPath_;
    std::optional<bool> active_;
};

} // namespace quillmere
