// A stand-in for the desktop's notification service: it owns
// org.freedesktop.Notifications on the bus it is given, records every Notify
// call and answers each with a new id, at once or when told, and records every
// CloseNotification.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace quillmere::testing {

// As a virtual object it receives the raw messages for its path in handleMessage(), so it needs no
// slots or adaptor. A Notify call is recorded first and then either answered or kept in held_,
// which lets a test look at the call before its sender has an answer.
class NotificationServiceStandIn final : public QDBusVirtualObject {
public:
    struct Notification {
        QString applicationName;
        // 0 asks for a new notification; another value names the one to replace.
        uint replacesID = 0;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        uint id = 0; // what the answer gave
    };

    static constexpr const char* serviceName = "org.freedesktop.Notifications";

    // Claims the name on bus; check isServing().
    explicit NotificationServiceStandIn(QDBusConnection bus)
        : bus_(std::move(bus))
    {
        // The object is registered before the name is claimed, so a client that sees the name also
        // finds the object. If the first step fails, the name is not claimed.
        serving_ = bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this)
            && bus_.registerService(QString::fromLatin1(serviceName));
    }
    // Gives up the name before the object, the reverse of the constructor's order.
    ~NotificationServiceStandIn() override
    {
        bus_.unregisterService(QString::fromLatin1(serviceName));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // False when either registration failed, for example because another connection owns the name.
    bool isServing() const { return serving_; }
    // Holds one record for each Notify call, in order of arrival. A replacement is appended and
    // leaves the earlier record as it was.
    const QList<Notification>& notifications() const { return notifications_; }
    // The ids CloseNotification was called with, in order.
    const QList<uint>& closed() const { return closed_; }
    QStringList bodies() const
    {
        QStringList result;
        for (const auto& notification : notifications_)
            result << notification.body;
        return result;
    }

    // While held, calls wait for answerHeld().
    void holdAnswers(bool hold) { holding_ = hold; }
    // Answers in order of arrival, with the ids given on arrival. It does not end the holding:
    // later calls wait too until holdAnswers(false), which in turn does not answer those already
    // held.
    void answerHeld()
    {
        for (const auto& call : held_)
            answer(call.first, call.second);
        held_.clear();
    }

    // Only describes the interface to clients that ask. handleMessage() does not consult it, so a
    // change to one has to be made in the other by hand.
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.Notifications\"><method name=\"Notify\">"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
                              "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
                              "<arg type=\"u\" direction=\"out\"/></method>"
                              "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
                              "</interface>");
    }

    // Returning true tells QtDBus that the message was dealt with; false leaves it to QtDBus to
    // answer with an error. The argument counts are checked first, which keeps the at() calls in
    // range.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("CloseNotification") && message.arguments().size() == 1) {
            closed_.append(message.arguments().at(0).toUInt());
            // Answered at once, even while Notify answers are held.
            bus_.send(message.createReply());
            return true;
        }
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const auto arguments = message.arguments();
        Notification notification;
        notification.applicationName = arguments.at(0).toString();
        notification.replacesID = arguments.at(1).toUInt();
        notification.icon = arguments.at(2).toString();
        notification.summary = arguments.at(3).toString();
        notification.body = arguments.at(4).toString();
        // A map arrives wrapped in a QDBusArgument, which toMap() would not unpack.
        notification.hints = qdbus_cast<QVariantMap>(arguments.at(6));
        // As the desktop notification protocol has it: a replaced notification keeps its id.
        notification.id = notification.replacesID != 0 ? notification.replacesID : ++lastID_;
        notifications_.append(notification);
        // Tells QtDBus that the reply is sent by hand, now or later.
        message.setDelayedReply(true);
        if (holding_)
            held_.append({message, notification.id});
        else
            answer(message, notification.id);
        Q_UNUSED(connection);
        return true;
    }

private:
    // The id has to stay a uint, since that goes out as D-Bus type u, the type a caller of Notify
    // expects.
    void answer(const QDBusMessage& call, uint id) { bus_.send(call.createReply(QVariant::fromValue(id))); }

    QDBusConnection bus_;
    bool serving_ = false;
    bool holding_ = false;
    // Raised before use, so the first id is 1 and 0 keeps its meaning of "replaces nothing". Calls
    // with replacesID 0, 1 and 0 get the ids 1, 1 and 2.
    uint lastID_ = 0;
    QList<Notification> notifications_;
    QList<uint> closed_;
    // The whole message is kept because createReply() takes the caller and the serial number from
    // it.
    QList<std::pair<QDBusMessage, uint>> held_;
};

} // namespace quillmere::testing
