#pragma once

#include <QList>

class QWidget;

namespace quillmere::FocusChain {

// Set on a child whose geometry is still on its way (an animated row): its
// place among its siblings, in the parent's y coordinate.
inline constexpr const char* PlaceProperty = "quillmereFocusPlace";

// The widgets under root that Tab can reach, in the order they are read: depth
// first; siblings side by side from left to right, rows of them from top to
// bottom. Other windows (menus, lists) are not part of it.
QList<QWidget*> screenOrder(QWidget* root);

// Makes Tab and Shift+Tab follow screenOrder(root).
void apply(QWidget* root);

} // namespace quillmere::FocusChain
