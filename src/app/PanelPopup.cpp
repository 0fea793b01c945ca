#include "PanelPopup.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace quillmere {

namespace {

constexpr int gap = 4;
constexpr qreal cornerRadius = 10;
constexpr int grabRetryMilliseconds = 30;

bool isX11()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

} // namespace

QPoint popupTopLeft(QSize popup, QRect available, std::optional<QRect> icon, QPoint pointer)
{
    const QRect anchor = icon && icon->isValid() && !icon->isEmpty() ? *icon : QRect(pointer, QSize(1, 1));
    int x = anchor.center().x() - popup.width() / 2;
    const bool below = anchor.center().y() < available.center().y();
    int y = below ? anchor.bottom() + 1 + gap : anchor.top() - gap - popup.height();

    // Keep inside; when too big, the top-left corner stays visible.
    x = std::max(available.left(), std::min(x, available.right() + 1 - popup.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - popup.height()));
    return {x, y};
}

bool compositorRuns()
{
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        return true;
    if (!isX11())
        return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    // The default screen: the program opens its windows there.
    const std::string name = "_NET_WM_CM_S0";
    auto* atomReply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (atomReply == nullptr)
        return false;
    const xcb_atom_t atom = atomReply->atom;
    free(atomReply);
    if (atom == XCB_ATOM_NONE)
        return false;
    auto* ownerReply = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    if (ownerReply == nullptr)
        return false;
    const bool owned = ownerReply->owner != XCB_NONE;
    free(ownerReply);
    return owned;
}

PanelPopup::PanelPopup(QWidget* parent)
    : QWidget(parent)
{
    // Never a Qt::Popup: Qt leaves popups out of the accessibility tree. On X11
    // the window bypasses the window manager, as a popup does, so it opens where
    // it is put and above everything; a pointer grab of its own tells it of
    // presses outside even without a window manager. Elsewhere the compositor
    // places a plain frameless window and focus leaving it closes it.
    watchesOutsideClicks_ = isX11();
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (watchesOutsideClicks_)
        flags |= Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    setWindowTitle(QStringLiteral("Quillmere"));
    setAccessibleName(QStringLiteral("Quillmere"));
    rounded_ = compositorRuns();
    if (rounded_)
        setAttribute(Qt::WA_TranslucentBackground);
    sinceClosed_.invalidate();
}

void PanelPopup::showNear(std::optional<QRect> icon)
{
    if (layout() != nullptr)
        layout()->activate();
    adjustSize();
    const QPoint pointer = QCursor::pos();
    QScreen* screen = nullptr;
    if (icon && !icon->isEmpty())
        screen = QGuiApplication::screenAt(icon->center());
    if (screen == nullptr)
        screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
        move(popupTopLeft(size(), screen->availableGeometry(), icon, pointer));
    show();
    raise();
    activateWindow();
    if (watchesOutsideClicks_)
        grabPointer();
    // The window itself takes the keyboard: Escape and the shortcuts work at
    // once, and the first Tab reaches the first control, which shows no focus
    // ring before the keyboard is used.
    setFocus(Qt::PopupFocusReason);
}

bool PanelPopup::closedJustNow() const
{
    return sinceClosed_.isValid() && sinceClosed_.elapsed() < 300;
}

void PanelPopup::paintEvent(QPaintEvent*)
{
    if (!rounded_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(palette().window());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void PanelPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelPopup::mousePressEvent(QMouseEvent* event)
{
    // Under the grab a press anywhere else arrives here, outside the window's
    // rectangle. The second click of a double click that opened the window is
    // not one: it would close the window just opened.
    if (!rect().contains(event->position().toPoint())) {
        if (sinceShown_.isValid() && sinceShown_.elapsed() < QApplication::doubleClickInterval())
            return;
        closeAfterOutsideClick();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PanelPopup::closeAfterOutsideClick()
{
    hide();
    // The press may have been on the tray icon: it must not open the popup again.
    sinceClosed_.start();
}

bool PanelPopup::eventFilter(QObject* watched, QEvent* event)
{
    // A menu or list of the panel took the pointer while it was open; Qt lets go
    // of the pointer when it closes.
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget != this && widget->isWindow() && widget->windowType() == Qt::Popup)
            regrabAfterChildPopup();
    }
    return QWidget::eventFilter(watched, event);
}

void PanelPopup::regrabAfterChildPopup()
{
    if (regrabQueued_)
        return;
    regrabQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        regrabQueued_ = false;
        if (isVisible() && QApplication::activePopupWidget() == nullptr)
            grabPointer();
    });
}

void PanelPopup::grabPointer(int attemptsLeft)
{
    QWindow* window = windowHandle();
    if (!isVisible() || window == nullptr)
        return;
    holdsPointer_ = window->setMouseGrabEnabled(true);
    if (!holdsPointer_ && attemptsLeft > 0)
        QTimer::singleShot(grabRetryMilliseconds, this, [this, attemptsLeft] {
            if (QApplication::activePopupWidget() == nullptr)
                grabPointer(attemptsLeft - 1);
        });
}

void PanelPopup::releasePointer()
{
    if (!holdsPointer_)
        return;
    holdsPointer_ = false;
    if (QWindow* window = windowHandle())
        window->setMouseGrabEnabled(false);
}

void PanelPopup::changeEvent(QEvent* event)
{
    // The window closes when focus leaves it for another program's window.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()
        && QApplication::activePopupWidget() == nullptr) {
        // Focus leaves first when the tray icon is clicked to close it; that click must not reopen it.
        closingOnFocusLoss_ = true;
        hide();
        closingOnFocusLoss_ = false;
    }
    QWidget::changeEvent(event);
}

void PanelPopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    sinceShown_.start();
    if (watchesOutsideClicks_)
        qApp->installEventFilter(this);
    emit shown();
}

void PanelPopup::hideEvent(QHideEvent* event)
{
    if (watchesOutsideClicks_) {
        qApp->removeEventFilter(this);
        releasePointer();
    }
    // Only a press outside, perhaps on the tray icon itself, counts. Under a
    // compositor that press goes to another client, so losing focus stands for it.
    if (closingOnFocusLoss_ || QGuiApplication::mouseButtons() != Qt::NoButton)
        sinceClosed_.start();
    else
        sinceClosed_.invalidate();
    QWidget::hideEvent(event);
}

void PanelPopup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyShape();
}

void PanelPopup::applyShape()
{
    if (!rounded_ || layout() == nullptr)
        return;
    // The content keeps inside the rounded outline.
    for (int index = 0; index < layout()->count(); ++index) {
        QWidget* content = layout()->itemAt(index)->widget();
        if (content == nullptr)
            continue;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(content->rect()), cornerRadius - 1, cornerRadius - 1);
        content->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
}

} // namespace quillmere
