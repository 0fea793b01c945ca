#pragma once

#include <QFont>

namespace quillmere {

// Fonts of the kit. Sizes are device-independent pixels, so text keeps its
// place in layouts drawn at any scale factor.
namespace KitFonts {

// The system font at a size, weight and letter tracking.
QFont system(qreal size, QFont::Weight weight = QFont::Normal, qreal tracking = 0);
// The system's fixed-pitch font.
QFont monospaced(qreal size, QFont::Weight weight = QFont::Normal, qreal tracking = 0);
// The title face: Dancing Script, else any installed script face, else the system font.
QFont title(qreal size, QFont::Weight weight = QFont::DemiBold);
// Family of the Material Icons font, empty when it is not installed.
QString symbolFamily();

} // namespace KitFonts

} // namespace quillmere
