/*
 * Presets a KitText with a small bold font, the secondary ink and upper case.
 */
#include "SectionLabel.h"

#include "KitFonts.h"

namespace quillmere {

SectionLabel::SectionLabel(const QString& text, QWidget* parent)
    : KitText(text, KitFonts::system(9, QFont::Bold, 1.6), Palette::secondaryInk, parent)
{
    setUpperCase(true);
}

} // namespace quillmere
