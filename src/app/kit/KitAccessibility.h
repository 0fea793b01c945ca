#pragma once

#include <QAccessible>

class QString;
class QWidget;

namespace quillmere::KitAccessibility {

// Registers how the kit's components read to assistive technologies: switches
// as on/off switches, the pilot lamp with its value, decorations hidden.
// Cheap to call again.
void install();

// For widgets of any class, set before the widget is first shown.
// Hidden from assistive technologies, children included.
void hide(QWidget* widget);
// Read as one element of the role, its children not read: its name is the
// widget's accessibleName(), its description the accessibleDescription(), its
// value what setValue() gave.
void readAsOne(QWidget* widget, QAccessible::Role role);
// Read with the role and the widget's accessibleName(), children as usual
// (a container, a heading).
void setRole(QWidget* widget, QAccessible::Role role);
// The value of an element read as one; notifies a change.
void setValue(QWidget* widget, const QString& value);

void notifyValueChanged(QWidget* widget);
void notifyStateChanged(QWidget* widget);
void notifyNameChanged(QWidget* widget);

} // namespace quillmere::KitAccessibility
