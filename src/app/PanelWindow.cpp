#include "PanelWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillmere {

PanelWindow::PanelWindow(const QString& title, bool closeEndsProgram, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
    , closeEndsProgram_(closeEndsProgram)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No resizing: the window takes the panel's size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PanelWindow::bringForward()
{
    // The window itself takes the keyboard until Tab is pressed, so no control
    // shows a focus ring before the keyboard is used.
    if (focusWidget() == nullptr)
        setFocus(Qt::OtherFocusReason);
    showNormal();
    raise();
    activateWindow();
}

void PanelWindow::closeEvent(QCloseEvent* event)
{
    if (closeEndsProgram_) {
        event->accept();
        emit closeRequested();
        return;
    }
    // The program keeps running; a second start or "Show Quillmere" brings the window back.
    event->ignore();
    hide();
}

} // namespace quillmere
