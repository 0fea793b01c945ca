#include "AmpMenuKeyboardInput.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace quillmere {

AmpMenuKeyboardInput::AmpMenuKeyboardInput(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
}

void AmpMenuKeyboardInput::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        emit moveRequested(+1);
        break;
    case Qt::Key_Up:
        emit moveRequested(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: // the keypad's Enter
    case Qt::Key_Space:
        emit selectRequested();
        break;
    case Qt::Key_Escape:
        emit cancelRequested();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AmpMenuKeyboardInput::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // On the next turn of the event loop, once the window can take focus;
    // nothing happens when the catcher is gone by then.
    QPointer<AmpMenuKeyboardInput> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->window() && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace quillmere
