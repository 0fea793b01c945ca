// A screen reader's view of the desktop: the accessibility (AT-SPI) bus that
// the session bus hands out, its registry of applications and their trees of
// elements, with names, descriptions and actions, as Orca reads them.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillmere::tests {

// Talks to the accessibility bus through two named Qt connections. The session bus is asked once
// for the address, and each later query goes over the second connection, looked up by its name.
// Queries block, and a failed one gives an empty result, so callers can't tell an error from an
// element that has no children, actions or name. The usual path is applications(), then find()
// from one of them, then doAction() on a match.
class AccessibilityBus {
public:
    // One element: the bus name of its application and its object path.
    struct Element {
        // Object paths are unique only within one application, so an element is identified by both
        // parts together.
        QString service;
        QString path;
    };

    // Connects through the session bus at sessionAddress; not connected when
    // no accessibility bus could be had.
    explicit AccessibilityBus(const QString& sessionAddress)
        : sessionName_(QStringLiteral("a11y-session-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , busName_(QStringLiteral("a11y-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        // This handle is local, but Qt keeps the connection open under its name until the
        // destructor disconnects it.
        QDBusConnection session = QDBusConnection::connectToBus(sessionAddress, sessionName_);
        if (!session.isConnected())
            return;
        // The accessibility bus is a separate bus with its own address, and org.a11y.Bus on the
        // session bus gives it out.
        const QDBusReply<QString> address =
            session.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (address.isValid() && !address.value().isEmpty())
            connected_ = QDBusConnection::connectToBus(address.value(), busName_).isConnected();
    }

    ~AccessibilityBus()
    {
        // No member holds a connection, so closing by name is what releases both. A name that was
        // never opened is ignored.
        QDBusConnection::disconnectFromBus(busName_);
        QDBusConnection::disconnectFromBus(sessionName_);
    }

    // A copy would share the connection names, and the first one destroyed would cut off the
    // other.
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isConnected() const { return connected_; }

    // The applications the registry knows.
    std::vector<Element> applications() const
    {
        // The registry's root element has the root of each registered application as a child, so
        // the ordinary child query lists them.
        return children({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")});
    }

    std::vector<Element> children(const Element& element) const
    {
        std::vector<Element> found;
        // An error reply, a timeout and an empty reply all end as an empty list.
        const QDBusMessage reply =
            call(element, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"), {});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        // The reply is an array of (string, object path) structures. Qt leaves such a compound
        // value undecoded, so it is read by hand, in exactly the order of its fields.
        const auto argument = reply.arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            found.push_back({service, path.path()});
        }
        argument.endArray();
        return found;
    }

    QString name(const Element& element) const { return property(element, QStringLiteral("Name")); }
    QString description(const Element& element) const { return property(element, QStringLiteral("Description")); }

    QStringList actions(const Element& element) const
    {
        // The names keep the order of the reply, because doAction() uses a name's position as the
        // action's index.
        QStringList names;
        const QDBusMessage reply =
            call(element, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"), {});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return names;
        const auto argument = reply.arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString actionName;
            QString actionDescription;
            QString keys;
            argument.beginStructure();
            argument >> actionName >> actionDescription >> keys;
            argument.endStructure();
            names << actionName;
        }
        argument.endArray();
        return names;
    }

    bool doAction(const Element& element, const QString& action) const
    {
        // DoAction takes a number, not a name. With the actions "Press" and "SetFocus", asking for
        // "SetFocus" sends 1. If a name occurs twice, the first one is used.
        const qsizetype index = actions(element).indexOf(action);
        if (index < 0)
            return false;
        // The cast matters: the method expects a 32-bit integer, and a qsizetype would go out as a
        // 64-bit one with another signature.
        const QDBusMessage reply = call(element, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                                        {QVariant::fromValue(int(index))});
        // True only when the application itself answers true; an error reply counts as a failed
        // action.
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toBool();
    }

    // Depth first through the tree under root, the elements for which match holds.
    std::vector<Element> find(const Element& root, const std::function<bool(const Element&)>& match,
                              int depthLeft = 40) const
    {
        std::vector<Element> found;
        // The match is tested before the depth check, so elements on the deepest level reached are
        // still found. The default of 40 covers root and 40 levels below it, and ends the walk
        // even if the tree loops back on itself.
        if (match(root))
            found.push_back(root);
        if (depthLeft == 0)
            return found;
        // Each visited element costs a blocking GetChildren call, so starting from a low root
        // keeps a search quick.
        for (const Element& child : children(root)) {
            auto below = find(child, match, depthLeft - 1);
            found.insert(found.end(), below.begin(), below.end());
        }
        return found;
    }

private:
    QDBusMessage call(const Element& element, const QString& interface, const QString& method,
                      const QVariantList& arguments) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
        message.setArguments(arguments);
        // Waits at most five seconds and does not run the caller's event loop meanwhile.
        return QDBusConnection(busName_).call(message, QDBus::Block, 5000);
    }

    QString property(const Element& element, const QString& name) const
    {
        const QDBusMessage reply = call(element, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {QStringLiteral("org.a11y.atspi.Accessible"), name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Properties.Get wraps its result in a variant, which has to be unwrapped before it can
        // become a string.
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    // Random names keep instances apart: connectToBus() with a name already in use returns the
    // existing connection and ignores the new address.
    QString sessionName_;
    QString busName_;
    // Becomes true only when both the session bus and the accessibility bus were reached.
    bool connected_ = false;
};

} // namespace quillmere::tests
