#pragma once

#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace quillmere {

// The case covering, backing the panel and the selection list.
class AmpTolex : public QWidget {
    Q_OBJECT
public:
    explicit AmpTolex(QWidget* parent = nullptr);
    // Draws the covering; a size drawn before is copied from a kept picture.
    static void paint(QPainter& painter, const QRectF& rect);
    // Draws it from the stroke formulas, every time.
    static void paintTexture(QPainter& painter, const QRectF& rect);
    // The texture's strokes for an area of the size, one path for all of them.
    static QPainterPath texturePath(const QSizeF& size);
    static int columnCount(qreal width);
    static int rowCount(qreal height);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Brushed brass: plates, selected segments, section headers.
class AmpBrassSurface : public QWidget {
    Q_OBJECT
public:
    explicit AmpBrassSurface(QWidget* parent = nullptr);
    // Draws the surface; a size drawn before is copied from a kept picture.
    static void paint(QPainter& painter, const QRectF& rect);
    // Draws it from the formulas, every time.
    static void paintTexture(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The woven grille behind the page navigation.
class AmpGrilleSurface : public QWidget {
    Q_OBJECT
public:
    explicit AmpGrilleSurface(QWidget* parent = nullptr);
    // Draws the surface; a size drawn before is copied from a kept picture.
    static void paint(QPainter& painter, const QRectF& rect);
    // Draws it from the formulas, every time.
    static void paintTexture(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A slotted screw head, 8 across.
class AmpPanelScrew : public QWidget {
    Q_OBJECT
public:
    explicit AmpPanelScrew(QWidget* parent = nullptr);
    static constexpr qreal Diameter = 8;
    // Draws the screw centred on the point.
    static void paint(QPainter& painter, QPointF centre);
    QSize sizeHint() const override { return {9, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmere
