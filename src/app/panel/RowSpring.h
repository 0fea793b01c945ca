#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;

namespace quillmere {

// The list's row motion: a critically-near spring (response 0.28 s, damping
// fraction 0.86) played as an ease over the time it takes to settle.
namespace RowSpring {
constexpr qreal response = 0.28;
constexpr qreal dampingFraction = 0.86;
// By then the spring is within 0.02 % of its target.
constexpr int settleMilliseconds = 450;
// The spring's position (0 → 1) at a fraction of the settle time.
qreal progress(qreal fraction);
QEasingCurve curve();
} // namespace RowSpring

// One number of a row that moves with the row spring, or jumps when asked to
// (reduce motion, the row under the pointer).
class SpringValue : public QObject {
    Q_OBJECT
public:
    SpringValue(qreal initial, QObject* parent);

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    bool isMoving() const;
    void moveTo(qreal target, bool animated);

signals:
    void changed(qreal value);

private:
    void set(qreal value);

    QVariantAnimation* animation_;
    qreal value_;
    qreal target_;
};

} // namespace quillmere
