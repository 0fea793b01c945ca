/*
 * Asks the desktop portal over D-Bus for the color scheme and the animation switch, then follows
 * changes to both. The constructor subscribes first and then sends two asynchronous reads. Replies
 * and change signals meet in apply(), which turns the raw value into an optional bool and tells
 * its caller whether to emit changed(). pendingReads_ counts the two first reads, and settled()
 * goes out once both have ended, by answer or by error.
 */
#include "desktop/DesktopAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace quillmere {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// A reading is a nicety: a portal that does not answer soon is treated as absent.
constexpr int readTimeoutMs = 2000;

// Read on older portals wraps the value in a second variant.
QVariant unwrapped(QVariant value)
{
    // A loop, so the value comes out bare however many variants are wrapped around it, including
    // none.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> prefersDarkFrom(const QVariant& value)
{
    if (value.typeId() != QMetaType::UInt)
        return std::nullopt;
    switch (value.toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt; // no preference, or a value newer than this code
    }
}

// The desktop's key says that animations are on, so the answer is inverted: false there gives true
// here. Another type gives unknown.
std::optional<bool> reduceMotionFrom(const QVariant& value)
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return !value.toBool();
}

} // namespace

DesktopAppearance::DesktopAppearance(QObject* parent)
    : DesktopAppearance(QDBusConnection::sessionBus(), parent)
{
}

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    // Without a bus the count stays 0: hasSettled() is true at once and settled() is never
    // emitted.
    if (!bus_.isConnected())
        return;
    // Taking the whole message: a slot with a QDBusVariant parameter fails to
    // connect until something else has registered that type.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QDBusMessage)));
    // Set before the calls, so that one reply can't bring the count to zero while the other is
    // still out.
    pendingReads_ = 2;
    read(appearanceNamespace, colorSchemeKey, true);
    read(interfaceNamespace, animationsKey, true);
}

void DesktopAppearance::read(const QString& settingsNamespace, const QString& key, bool readOne)
{
    auto call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                               readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << settingsNamespace << key;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, settingsNamespace, key, readOne](QDBusPendingCallWatcher* finished) {
                // Deferred, because the watcher is still emitting finished() while this runs.
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    // Portals before version 2 have only Read.
                    if (readOne && finished->error().type() == QDBusError::UnknownMethod)
                        return read(settingsNamespace, key, false);
                } else if (!reply.arguments().isEmpty()) {
                    if (apply(settingsNamespace, key, reply.arguments().constFirst()))
                        emit changed();
                }
                // The retry above returns before reaching this, so a ReadOne that falls back to
                // Read still counts as one read.
                finishRead();
            });
}

void DesktopAppearance::finishRead()
{
    if (pendingReads_ > 0 && --pendingReads_ == 0)
        emit settled();
}

void DesktopAppearance::onSettingChanged(const QDBusMessage& message)
{
    // (namespace, key, value)
    const auto arguments = message.arguments();
    // The portal announces other settings through the same signal; apply() turns those down by
    // returning false.
    if (arguments.size() == 3 && apply(arguments[0].toString(), arguments[1].toString(), arguments[2]))
        emit changed();
}

// Returns true only when the stored value differs afterwards. A scheme going from 1 to 0 replaces
// true with unknown, and that counts as a change too.
bool DesktopAppearance::apply(const QString& settingsNamespace, const QString& key, const QVariant& value)
{
    std::optional<bool>* setting = nullptr;
    std::optional<bool> reading;
    if (settingsNamespace == appearanceNamespace && key == colorSchemeKey) {
        setting = &prefersDark_;
        reading = prefersDarkFrom(unwrapped(value));
    } else if (settingsNamespace == interfaceNamespace && key == animationsKey) {
        setting = &reduceMotion_;
        reading = reduceMotionFrom(unwrapped(value));
    } else {
        return false;
    }
    if (*setting == reading)
        return false;
    *setting = reading;
    return true;
}

} // namespace quillmere
