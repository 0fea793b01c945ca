#include "AmpInfoPopover.h"

#include "AmpRackSection.h"
#include "AppearanceSettings.h"

#include <QVBoxLayout>

namespace quillmere {

AmpInfoPopover::AmpInfoPopover(const QString& title, const QString& number, QWidget* content, int width,
                               QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the button that opened it only closes it, rather than
    // closing and reopening it.
    setAttribute(Qt::WA_NoMouseReplay);
    AppearanceSettings::forceAppearance(this, Appearance::Dark);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AmpRackSection(title, number, content, this));
    setFixedWidth(width);
}

void AmpInfoPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit hidden();
}

} // namespace quillmere
