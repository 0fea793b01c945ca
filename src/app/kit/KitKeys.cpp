#include "KitKeys.h"

#include <QKeyEvent>

namespace quillmere::KitKeys {

bool pressesButton(const QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

} // namespace quillmere::KitKeys
