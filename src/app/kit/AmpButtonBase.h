#pragma once

#include <QAbstractButton>

class QPainter;

namespace quillmere {

// What the kit's buttons share: a hover flag that follows the pointer, and one
// hook that runs whenever the hover flag, the pressed state or the enabled
// state changes (presses made with the keyboard or setDown() included), so a
// button can start its animations there. Subclasses draw in paintButton().
class AmpButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    explicit AmpButtonBase(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    // Hovered while enabled: what the looks that react to the pointer use.
    bool isHoveredAndEnabled() const { return hovered_ && isEnabled(); }

protected:
    // Runs after a change of hover, pressed or enabled state; repaints by default.
    virtual void interactionChanged();
    virtual void paintButton(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) final;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followDownState();

    bool hovered_ = false;
    bool wasDown_ = false;
};

} // namespace quillmere
