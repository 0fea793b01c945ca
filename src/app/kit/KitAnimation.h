#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace quillmere {

// One animated number of a component (a lamp's glow, a lever's travel). Moves
// to a new target over a duration, or at once when reduce motion is on, and
// repaints its widget on every step.
class KitAnimation : public QObject {
    Q_OBJECT
public:
    KitAnimation(QWidget* widget, qreal initial);

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    void animateTo(qreal target, qreal seconds, QEasingCurve::Type easing);
    void jumpTo(qreal target);

private:
    QWidget* widget_;
    QVariantAnimation* animation_;
    qreal value_;
    qreal target_;
};

} // namespace quillmere
