#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

namespace quillmere {

// Where the popup's top-left corner goes: centred on the tray icon, below it
// when the icon sits in the upper half of the screen and above it otherwise;
// at the pointer the same way when the tray reports no icon geometry. Always
// inside the available area.
QPoint popupTopLeft(QSize popup, QRect available, std::optional<QRect> icon, QPoint pointer);

// The frameless window the panel opens in from the tray. It takes the keyboard
// at once and closes on a click outside, on Escape and when it loses focus.
// It is an ordinary window, not a Qt::Popup, because Qt leaves popups out of
// the accessibility tree; on X11 it watches for outside clicks through a
// pointer grab of its own.
class PanelPopup final : public QWidget {
    Q_OBJECT

public:
    explicit PanelPopup(QWidget* parent = nullptr);

    // Shows the popup (with its content laid out) next to the icon, or at the pointer.
    void showNear(std::optional<QRect> icon);
    // Closed by a press outside a moment ago: if that press was on the tray icon, it must not open it again.
    bool closedJustNow() const;
    // Rounded and translucent when a compositor draws the screen.
    bool isRounded() const { return rounded_; }

signals:
    void shown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShape();
    void closeAfterOutsideClick();
    // Takes the pointer so that a press anywhere outside reaches this window;
    // tries again shortly while another grab (a press on the tray icon) holds it.
    void grabPointer(int attemptsLeft = 10);
    void releasePointer();
    void regrabAfterChildPopup();

    bool watchesOutsideClicks_ = false;
    bool holdsPointer_ = false;
    bool regrabQueued_ = false;
    bool closingOnFocusLoss_ = false;
    bool rounded_ = false;
    QElapsedTimer sinceClosed_;
    QElapsedTimer sinceShown_;
};

// True when a compositing manager runs (always on Wayland).
bool compositorRuns();

} // namespace quillmere
