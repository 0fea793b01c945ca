/*
 * Gathers hover, press and enabled changes from Qt's separate events and signals into
 * interactionChanged(), called once the new state is in place so that overrides read current
 * values. The down state is compared with wasDown_, so a press noticed by both a signal and a
 * repaint runs the hook once. Painting goes through paintEvent() to the subclass's paintButton().
 */
#include "AmpButtonBase.h"

#include "KitAccessibility.h"
#include "KitKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace quillmere {

AmpButtonBase::AmpButtonBase(QWidget* parent)
    : QAbstractButton(parent)
{
    KitAccessibility::install();
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::pressed, this, &AmpButtonBase::followDownState);
    connect(this, &QAbstractButton::released, this, &AmpButtonBase::followDownState);
}

void AmpButtonBase::interactionChanged()
{
    update();
}

void AmpButtonBase::followDownState()
{
    if (isDown() == wasDown_)
        return;
    // Stored before the hook: interactionChanged() may ask for another repaint, which then finds
    // the state equal and stops here.
    wasDown_ = isDown();
    interactionChanged();
}

void AmpButtonBase::paintEvent(QPaintEvent*)
{
    // setDown() and keyboard presses only repaint; they are noticed here.
    followDownState();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintButton(painter);
}

void AmpButtonBase::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    interactionChanged();
    QAbstractButton::enterEvent(event);
}

void AmpButtonBase::leaveEvent(QEvent* event)
{
    hovered_ = false;
    interactionChanged();
    QAbstractButton::leaveEvent(event);
}

void AmpButtonBase::keyPressEvent(QKeyEvent* event)
{
    if (KitKeys::pressOnReturn(this, event))
        return;
    QAbstractButton::keyPressEvent(event);
}

void AmpButtonBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        interactionChanged();
    QAbstractButton::changeEvent(event);
}

} // namespace quillmere
