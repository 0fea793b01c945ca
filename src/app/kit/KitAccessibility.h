#pragma once

class QWidget;

namespace quillmere::KitAccessibility {

// Registers how the kit's components read to assistive technologies: switches
// as on/off switches, the pilot lamp with its value, decorations hidden.
// Cheap to call again.
void install();

void notifyValueChanged(QWidget* widget);
void notifyStateChanged(QWidget* widget);
void notifyNameChanged(QWidget* widget);

} // namespace quillmere::KitAccessibility
