#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;
class QVariant;

namespace quillmere {

// The desktop's light/dark preference and its animation setting, read from the
// XDG desktop portal on the session bus and followed as they change. A value
// the portal does not give (no portal, an older portal, no preference) stays
// unknown; nothing here blocks, and a missing portal is not an error.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    // On the session bus.
    explicit DesktopAppearance(QObject* parent = nullptr);
    // On a given bus connection (tests point it at a private bus).
    explicit DesktopAppearance(const QDBusConnection& bus, QObject* parent = nullptr);

    // True for a dark preference, false for a light one, unknown without one.
    std::optional<bool> prefersDark() const { return prefersDark_; }
    // True when the desktop has turned animations off.
    std::optional<bool> reduceMotion() const { return reduceMotion_; }

    // Both first readings have answered or failed.
    bool hasSettled() const { return pendingReads_ == 0; }

signals:
    // prefersDark() or reduceMotion() has a new value.
    void changed();
    void settled();

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    void read(const QString& settingsNamespace, const QString& key, bool readOne);
    void finishRead();
    bool apply(const QString& settingsNamespace, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    std::optional<bool> prefersDark_;
    std::optional<bool> reduceMotion_;
    int pendingReads_ = 0;
};

} // namespace quillmere
