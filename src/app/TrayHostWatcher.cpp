/*
 * Keeps a record of tray hosts from two sources, the session bus and the X11 tray selections. The
 * constructor subscribes to each source before reading its state, so a change during setup still
 * arrives as an event. Later events update busHost_ or the owners in selections_ and then emit
 * changed. hostPresent combines these records, and falls back to Qt's answer when XFixes cannot
 * report on the selections.
 */
#include "TrayHostWatcher.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace quillmere {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr std::uint32_t noWindow = XCB_WINDOW_NONE;

// The caller owns each xcb reply, which is allocated with malloc and so must be released with free
// rather than delete.
template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply<Reply>>;

} // namespace

TrayHostWatcher::TrayHostWatcher(const QDBusConnection& bus, xcb_connection_t* x11, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , busWatcher_(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    connect(&busWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHostWatcher::hostsChanged);
    // A watcher that is there before its host: the host's registration is the change that counts.
    for (const auto* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus_.connect(QString(), watcherPath, watcherService, QString::fromLatin1(signal), this, SLOT(hostsChanged()));
    if (x11 != nullptr)
        watchSelections(x11);
    // Asked after the signals are connected, so a host that registers meanwhile still triggers
    // hostsChanged.
    busHost_ = askBusHost();
}

TrayHostWatcher::~TrayHostWatcher()
{
    // The filter is removed only if forApplication installed it and the application object still
    // exists.
    if (filtering_ && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::unique_ptr<TrayHostWatcher> TrayHostWatcher::forApplication()
{
    xcb_connection_t* x11 = nullptr;
    // The X11 interface is null on other platforms such as Wayland, and then only the bus is
    // watched.
    if (const auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        x11 = native->connection();
    auto watcher = std::make_unique<TrayHostWatcher>(QDBusConnection::sessionBus(), x11);
    if (x11 != nullptr) {
        // Without the filter, the XFixes events would never reach this object and the owners would
        // stay as first read.
        QCoreApplication::instance()->installNativeEventFilter(watcher.get());
        watcher->filtering_ = true;
    }
    return watcher;
}

void TrayHostWatcher::watchSelections(xcb_connection_t* x11)
{
    // Stays set through both early returns below, so hostPresent uses Qt's answer until XFixes has
    // agreed on a version.
    x11Unknown_ = true;
    const auto* xfixes = xcb_get_extension_data(x11, &xcb_xfixes_id);
    if (xfixes == nullptr || !xfixes->present)
        return;
    // The version is agreed before any other XFixes request.
    ReplyPointer<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        x11, xcb_xfixes_query_version(x11, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!version)
        return;
    x11Unknown_ = false;
    // The server assigns each extension its first event code. With a first event of 87 and a
    // selection notification offset of 0, the code to match is 87.
    selectionNotify_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x11));
    for (int number = 0; screens.rem > 0; ++number, xcb_screen_next(&screens)) {
        // Each screen has its own tray selection, so screen 0 uses _NET_SYSTEM_TRAY_S0 and screen
        // 1 uses _NET_SYSTEM_TRAY_S1.
        const auto name = "_NET_SYSTEM_TRAY_S" + std::to_string(number);
        ReplyPointer<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            x11, xcb_intern_atom(x11, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
        if (!atom)
            continue;
        // Watched before the owner is read, so that no change falls in between.
        xcb_xfixes_select_selection_input(x11, screens.data->root, atom->atom,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        ReplyPointer<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(x11, xcb_get_selection_owner(x11, atom->atom), nullptr));
        // A failed owner query is stored as no owner, but the entry is kept so that later events
        // can fill it in.
        selections_.push_back({atom->atom, owner ? owner->owner : noWindow});
    }
    xcb_flush(x11);
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // A code of 0 means that no selections are being watched, so no event may be matched against
    // it.
    if (selectionNotify_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client. Masking it turns 215 into 87, so both
    // forms match.
    if ((event->response_type & 0x7f) != selectionNotify_)
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    const auto found = std::find_if(selections_.begin(), selections_.end(),
                                    [&](const Selection& selection) { return selection.atom == notify->selection; });
    if (found != selections_.end()) {
        // The destroy and close events mean the owner is gone, whatever window they name. A set
        // event can also carry no window, when the selection is given up.
        found->owner = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ? notify->owner : noWindow;
        emit changed();
    }
    // Qt's clipboard watches selections through the same events.
    return false;
}

bool TrayHostWatcher::hostPresent() const
{
    // A host on the bus is enough, whatever the X11 side knows.
    if (busHost_)
        return true;
    if (x11Unknown_)
        return QSystemTrayIcon::isSystemTrayAvailable();
    // Without X11 the list is empty, so the result is false.
    return std::any_of(selections_.begin(), selections_.end(),
                       [](const Selection& selection) { return selection.owner != noWindow; });
}

// A missing connection, an error, a timeout or an empty reply all count as no host.
bool TrayHostWatcher::askBusHost() const
{
    // Asked once per change the bus tells; a watcher that hangs costs one short wait.
    constexpr int answerMilliseconds = 500;
    if (!bus_.isConnected())
        return false;
    auto ask = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const auto reply = bus_.call(ask, QDBus::Block, answerMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The Get call returns its value inside a D-Bus variant, which is unwrapped before the boolean
    // is read.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// The answer is stored before the signal, so a listener that calls hostPresent sees the new state.
void TrayHostWatcher::hostsChanged()
{
    busHost_ = askBusHost();
    emit changed();
}

} // namespace quillmere
