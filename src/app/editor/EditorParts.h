#pragma once

#include "Palette.h"

#include <QFont>
#include <QWidget>

class QAbstractScrollArea;

namespace quillmere {

// A filled rounded rectangle behind its children, with an inner border.
class RoundedWell : public QWidget {
    Q_OBJECT
public:
    RoundedWell(KitColor fill, KitColor border, qreal radius, qreal borderWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitColor fill_;
    KitColor border_;
    qreal radius_;
    qreal borderWidth_;
};

// A slim scroll indicator in place of the platform's scroll bar: light on the
// dark windows, a neutral grey that reads on both appearances elsewhere.
void useSlimScrollIndicator(QAbstractScrollArea* area, bool onDark);

} // namespace quillmere
