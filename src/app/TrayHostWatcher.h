#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace quillmere {

// Tells when a tray host may have come or gone, as the system announces it
// rather than by asking again and again: on the bus, owner changes of the
// StatusNotifier watcher and the hosts it registers; on X11, owner changes of
// each screen's system-tray selection, which XFixes reports. Whether a host
// is there is kept from that news: Qt's own answer may still name a host whose
// departure its event loop has not seen yet.
class TrayHostWatcher final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // `x11` is the connection whose events reach nativeEventFilter, or null.
    TrayHostWatcher(const QDBusConnection& bus, xcb_connection_t* x11, QObject* parent = nullptr);
    ~TrayHostWatcher() override;
    TrayHostWatcher(const TrayHostWatcher&) = delete;
    TrayHostWatcher& operator=(const TrayHostWatcher&) = delete;

    // On the session bus and, under X11, on the application's own display connection.
    static std::unique_ptr<TrayHostWatcher> forApplication();

    // A StatusNotifier host registered on the bus, or an owner of a tray selection.
    bool hostPresent() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private slots:
    void hostsChanged();

private:
    struct Selection {
        std::uint32_t atom = 0;
        std::uint32_t owner = 0;
    };

    void watchSelections(xcb_connection_t* x11);
    bool askBusHost() const;

    QDBusConnection bus_;
    QDBusServiceWatcher busWatcher_;
    bool busHost_ = false;
    bool x11Unknown_ = false; // an X11 display without XFixes: Qt's answer stands
    std::uint8_t selectionNotify_ = 0; // the XFixes event code; 0 without XFixes
    std::vector<Selection> selections_;
    bool filtering_ = false;
};

} // namespace quillmere
