/*
 * Moves a number towards a target and repaints its widget along the way: animateTo() drives a
 * QVariantAnimation, whose ticks store value_, and jumpTo() sets it at once.
 */
#include "KitAnimation.h"

#include "AppearanceSettings.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quillmere {

KitAnimation::KitAnimation(QWidget* widget, qreal initial)
    : QObject(widget)
    , widget_(widget)
    , animation_(new QVariantAnimation(this))
    , value_(initial)
    , target_(initial)
{
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        value_ = value.toReal();
        widget_->update();
    });
}

void KitAnimation::animateTo(qreal target, qreal seconds, QEasingCurve::Type easing)
{
    // Asking again for the current target must not restart a running animation, which would
    // stretch its duration.
    if (target == target_ && (animation_->state() == QAbstractAnimation::Running || value_ == target))
        return;
    if (AppearanceSettings::shared().reduceMotion() || !widget_->isVisible()) {
        jumpTo(target);
        return;
    }
    target_ = target;
    animation_->stop();
    // Starting from value_, not the old target, keeps a reversal midway from jumping.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setDuration(qMax(1, qRound(seconds * 1000)));
    animation_->setEasingCurve(easing);
    animation_->start();
}

void KitAnimation::jumpTo(qreal target)
{
    animation_->stop();
    target_ = target;
    value_ = target;
    widget_->update();
}

} // namespace quillmere
