#pragma once

class QAbstractButton;
class QKeyEvent;

namespace quillmere::KitKeys {

// Return, or the keypad's Enter, with no other modifier: it presses the
// focused button, as Space does.
bool pressesButton(const QKeyEvent* event);
// Clicks the button for such a key and takes the key; false for any other key.
bool pressOnReturn(QAbstractButton* button, QKeyEvent* event);

} // namespace quillmere::KitKeys
