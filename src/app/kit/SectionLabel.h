#pragma once

#include "KitText.h"

namespace quillmere {

// A small upper-case caption over a group; a heading for assistive technologies.
class SectionLabel : public KitText {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace quillmere
