#pragma once

#include "Palette.h"

#include <QWidget>

namespace quillmere {

// A 1-high line across the width, starting `leadingIndent` in. Decoration:
// hidden from assistive technologies.
class HairlineRule : public QWidget {
    Q_OBJECT
public:
    explicit HairlineRule(KitColor color, int leadingIndent = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitColor color_;
    int indent_;
};

} // namespace quillmere
