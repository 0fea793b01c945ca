#pragma once

class QKeyEvent;

namespace quillmere::KitKeys {

// Return, or the keypad's Enter, with no other modifier: it presses the
// focused button, as Space does.
bool pressesButton(const QKeyEvent* event);

} // namespace quillmere::KitKeys
