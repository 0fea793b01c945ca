#pragma once

#include <QWidget>

namespace quillmere {

// The ordinary window the panel lives in: in the window modes, and in the tray
// modes when no tray host is there. Closing it hides it, except where closing
// ends the program.
class PanelWindow final : public QWidget {
    Q_OBJECT

public:
    PanelWindow(const QString& title, bool closeEndsProgram, QWidget* parent = nullptr);

    void bringForward();

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closeEndsProgram_;
};

} // namespace quillmere
