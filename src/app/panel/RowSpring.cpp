/*
 * Moves a number to its target along a spring-shaped easing curve. SpringValue runs a
 * QVariantAnimation whose steps go through set(), as jumps do, so that is where the value changes
 * and the signal goes out.
 */
#include "panel/RowSpring.h"

#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace quillmere {

qreal RowSpring::progress(qreal fraction)
{
    // At the settle time the formula is near 1 but not equal to it, so the ends are pinned and a
    // motion finishes exactly on its target.
    if (fraction >= 1)
        return 1;
    if (fraction <= 0)
        return 0;
    // Step response of an under-damped spring.
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    // Needs a damping fraction below 1. At 0.86 the root is about 0.51, so the division by omegaD
    // below is sound.
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double t = fraction * settleMilliseconds / 1000.0;
    return 1 - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
}

QEasingCurve RowSpring::curve()
{
    QEasingCurve curve;
    curve.setCustomType(&RowSpring::progress);
    return curve;
}

SpringValue::SpringValue(qreal initial, QObject* parent)
    : QObject(parent)
    , animation_(new QVariantAnimation(this))
    , value_(initial)
    , target_(initial)
{
    animation_->setDuration(RowSpring::settleMilliseconds);
    animation_->setEasingCurve(RowSpring::curve());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { set(v.toReal()); });
}

bool SpringValue::isMoving() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void SpringValue::moveTo(qreal target, bool animated)
{
    // A motion already heading for this target goes on undisturbed, but an unanimated request must
    // still cut it short.
    if (target == target_ && (animated || !isMoving()))
        return;
    target_ = target;
    // Stopped before any jump, or its next step would overwrite the value.
    animation_->stop();
    if (!animated || value_ == target) {
        set(target);
        return;
    }
    // Starting from the present value keeps a change of target midway from jumping.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

void SpringValue::set(qreal value)
{
    if (value == value_)
        return;
    value_ = value;
    emit changed(value);
}

} // namespace quillmere
