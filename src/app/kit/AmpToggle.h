#pragma once

#include "AmpButtonBase.h"

#include <QAbstractButton>
#include <QColor>

namespace quillmere {

class KitAnimation;

// A chrome lever switch between "ON" and "OFF" legends. Its text is its title
// for assistive technologies; the caller places a visible title.
class AmpToggle : public AmpButtonBase {
    Q_OBJECT
public:
    explicit AmpToggle(QWidget* parent = nullptr);
    explicit AmpToggle(const QString& title, QWidget* parent = nullptr);

    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.40; }
    // The lever's travel now (−12 on … +12 off, animated).
    qreal travel() const;
    qreal faceScale() const;
    // Colour of a legend: `ink` when active.
    QColor legendColor(bool active) const;

    QSize sizeHint() const override { return {52, 68}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintButton(QPainter& painter) override;
    void interactionChanged() override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    KitAnimation* travel_;
    KitAnimation* press_;
    KitAnimation* hover_;
};

// The compact switch: its title, then "ON"/"OFF" and a small lever; only the
// lever part is clickable.
class AmpCompactToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit AmpCompactToggle(const QString& title = QString(), QWidget* parent = nullptr);

    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.45; }
    QColor stateTextColor() const;
    QRectF faceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace quillmere
