#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Each one replaces the
// one shown before, and the one shown can be withdrawn. Calls never wait: without a service, or with a slow one,
// the caller goes on, and a notification that can't be shown is dropped.
// Main thread.
namespace quillmere {

class DesktopNotifications final : public QObject {
    Q_OBJECT

public:
    struct Sender {
        QString applicationName; // "Quillmere"
        QString iconName; // an icon of the icon theme
        QString desktopEntry; // the desktop entry's id, without ".desktop"
    };

    DesktopNotifications(QDBusConnection bus, Sender sender, QObject* parent = nullptr);

    // Shows summary and body in place of the last notification. While the
    // service has not yet answered for the last one, only the newest waits.
    void show(const QString& summary, const QString& body);
    // Closes the last notification, if one is shown; the next one is a new one.
    void withdraw();

private:
    struct Request {
        QString summary;
        QString body;
        bool withdraws = false;
    };

    void send(const Request& request);
    void sendClose();

    QDBusConnection bus_;
    Sender sender_;
    uint shownID_ = 0; // what the next one replaces; 0 for none
    bool awaitingReply_ = false;
    std::optional<Request> waiting_;
};

} // namespace quillmere
