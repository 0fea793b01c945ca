#pragma once

#include "Palette.h"

#include <QFont>
#include <QWidget>

namespace quillmere {

// One symbol at a size and colour, centred in a fixed frame (by default the
// symbol's own extent). Decoration: hidden from assistive technologies, and
// clicks go through it.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, qreal size, KitColor color, QWidget* parent = nullptr,
               QFont::Weight weight = QFont::Normal);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setColor(KitColor color);
    // A frame larger than the symbol, the symbol centred in it.
    void setFrame(QSize frame);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    KitColor color_;
    QFont::Weight weight_;
    QSize frame_;
};

} // namespace quillmere
