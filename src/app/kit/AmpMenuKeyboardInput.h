#pragma once

#include <QWidget>

namespace quillmere {

// An invisible key catcher behind a list: arrows move, Return, keypad Enter
// and Space select, Escape cancels; other keys pass on. It takes no clicks,
// and takes the keyboard focus once it is shown in a window.
class AmpMenuKeyboardInput : public QWidget {
    Q_OBJECT
public:
    explicit AmpMenuKeyboardInput(QWidget* parent = nullptr);

signals:
    // Up (-1) or Down (+1).
    void moveRequested(int step);
    void selectRequested();
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace quillmere
