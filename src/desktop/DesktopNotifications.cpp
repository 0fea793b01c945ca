#include "desktop/DesktopNotifications.h"

#include "core/Diagnostics.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace quillmere {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
// A service that takes longer than this is not waited for any more.
constexpr int replyTimeoutMilliseconds = 10000;
// The service's own default.
constexpr int serverExpiry = -1;

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, Sender sender, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , sender_(std::move(sender))
{
}

void DesktopNotifications::show(const QString& summary, const QString& body)
{
    if (!bus_.isConnected())
        return;
    // The id to replace comes with the answer to the last call: a newer request waits for it.
    if (awaitingReply_) {
        waiting_ = Request{summary, body};
        return;
    }
    send(Request{summary, body});
}

void DesktopNotifications::withdraw()
{
    if (!bus_.isConnected())
        return;
    if (awaitingReply_) {
        waiting_ = Request{{}, {}, true};
        return;
    }
    sendClose();
}

void DesktopNotifications::sendClose()
{
    if (shownID_ == 0)
        return;
    auto call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("CloseNotification"));
    call << shownID_;
    shownID_ = 0;
    // Nothing waits for the answer: a notification the user closed already is gone either way.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, replyTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError())
            diagnostics::report(diagnostics::Category::desktop,
                                "Couldn't withdraw a notification: ", finished->error().message().toStdString());
    });
}

void DesktopNotifications::send(const Request& request)
{
    auto call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), sender_.desktopEntry);
    // Worth a glance, not a place in the notification history.
    hints.insert(QStringLiteral("transient"), true);
    call << sender_.applicationName << shownID_ << sender_.iconName << request.summary << request.body << QStringList()
         << hints << serverExpiry;
    awaitingReply_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, replyTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        awaitingReply_ = false;
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            shownID_ = 0;
            diagnostics::report(diagnostics::Category::desktop,
                                "Couldn't show a notification: ", reply.error().message().toStdString());
        } else {
            shownID_ = reply.value();
        }
        if (waiting_) {
            const Request next = std::move(*waiting_);
            waiting_.reset();
            if (next.withdraws)
                sendClose();
            else
                send(next);
        }
    });
}

} // namespace quillmere
