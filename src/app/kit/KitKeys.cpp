/*
 * Turns Return and Enter into button clicks: pressOnReturn() lets pressesButton() judge the key.
 */
#include "KitKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace quillmere::KitKeys {

bool pressesButton(const QKeyEvent* event)
{
    // The keypad's Enter arrives with KeypadModifier set, so that bit is ignored.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

bool pressOnReturn(QAbstractButton* button, QKeyEvent* event)
{
    if (!pressesButton(event))
        return false;
    if (button->isEnabled())
        button->click();
    event->accept();
    return true;
}

} // namespace quillmere::KitKeys
