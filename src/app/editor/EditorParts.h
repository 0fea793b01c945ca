#pragma once

#include "Palette.h"

#include <QFont>
#include <QWidget>

class QScrollArea;

namespace quillmere {

// A symbol drawn alone at its size, hidden from assistive technologies.
class SymbolGlyph : public QWidget {
    Q_OBJECT
public:
    SymbolGlyph(const QString& symbol, qreal size, KitColor color, QWidget* parent = nullptr,
                QFont::Weight weight = QFont::Normal);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setColor(KitColor color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    KitColor color_;
    QFont::Weight weight_;
};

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

// A line one pixel high in a colour.
class DividerLine : public QWidget {
    Q_OBJECT
public:
    explicit DividerLine(KitColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitColor color_;
};

// A slim scroll indicator in place of the platform's scroll bar: light on the
// dark windows, a neutral grey that reads on both appearances elsewhere.
void useSlimScrollIndicator(QScrollArea* area, bool onDark);

} // namespace quillmere
