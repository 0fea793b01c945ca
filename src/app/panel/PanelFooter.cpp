/*
 * Builds the brass strip at the bottom of the panel, with a sound settings button at the left and
 * the version and quit button at the right. Clicks leave as signals; if the sound settings can't
 * be started, the owner reports it back through setSoundSettingsFailed(), which shows a line of
 * text under the row. The strip also paints the focus ring of the sound settings button, and so it
 * watches that button's focus events to know when to repaint.
 */
#include "panel/PanelFooter.h"

#include "core/PlatformTexts.h"
#include "panel/PanelParts.h"
#include "panel/PanelTexts.h"

#include "AmpLampButton.h"
#include "FooterLabelStyle.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Palette.h"
#include "Surfaces.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

// The size is measured once from symbol, title and font, the same three that paintLabel() uses
// later. It is then fixed, so a title changed afterwards would not resize the button.
FooterLabelButton::FooterLabelButton(const QString& symbol, const QString& title, const QFont& font,
                                     qreal horizontalPadding, int height, QWidget* parent)
    : AmpPushButton(parent)
    , symbol_(symbol)
    , font_(font)
{
    setText(title);
    setAccessibleName(title);
    const QSizeF label = FooterLabelStyle::size(symbol, title, font);
    // The padding counts on both sides: a label 90.3 wide with a padding of 10 gives 110.3,
    // rounded up to 111. The height is the caller's and the label's measured height plays no part
    // in it.
    setFixedSize(int(std::ceil(label.width() + 2 * horizontalPadding)), height);
}

void FooterLabelButton::paintLabel(QPainter& painter, const QRectF& rect, const QColor& color, bool)
{
    // The title is read from the button's own text and not from a second copy. The unnamed flag is
    // isShadow; the label is drawn the same way for either value, in the colour passed in.
    FooterLabelStyle::paint(painter, rect, symbol_, text(), font_, color);
}

PanelFooter::PanelFooter(QWidget* parent)
    : QWidget(parent)
    , soundSettings_(new FooterLabelButton(QStringLiteral("slider.horizontal.3"),
                                           QStringLiteral("SOUND SETTINGS\u2026"),
                                           KitFonts::system(9, QFont::Bold, 0.6), 10, 30))
    , version_(new TabularText(QStringLiteral("v") + PanelTexts::version(), KitFonts::system(10.5),
                               QColor(0, 0, 0, qRound(0.65 * 255))))
    , quit_(new AmpLampButton(QStringLiteral("QUIT")))
    , problem_(new KitText(QStringLiteral("No sound settings program could be started. Install pavucontrol or "
                                          "your desktop’s sound settings."),
                           KitFonts::system(10.5), QColor(0x5A, 0x12, 0x0C)))
{
    setObjectName(QStringLiteral("panelFooter"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(9, 9, 9, 9);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Added before it has any content, so the widgets put into the row below get the footer as
    // their parent at once.
    column->addLayout(row);
    problem_->setObjectName(QStringLiteral("soundSettingsProblem"));
    problem_->setWordWrap(true);
    // While hidden, the text takes up neither height nor the column's spacing, so the footer is
    // only as tall as the button row until a failure is reported.
    problem_->hide();
    column->addWidget(problem_);

    soundSettings_->setObjectName(QStringLiteral("soundSettingsButton"));
    soundSettings_->setToolTip(fromUtf8(platformTexts::openSoundSettingsTooltip));
    row->addWidget(soundSettings_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The stretch pushes version and quit button to the right; this fixed piece still keeps them
    // apart from the left button when the stretch has shrunk to nothing.
    row->addSpacing(4);

    version_->setObjectName(QStringLiteral("versionText"));
    KitAccessibility::readAsOne(version_, QAccessible::StaticText);
    // The visible text has just a "v" before the number, so the full word is given for reading
    // aloud.
    version_->setAccessibleName(QStringLiteral("Version ") + PanelTexts::version());
    row->addWidget(version_, 0, Qt::AlignVCenter);

    quit_->setObjectName(QStringLiteral("quitButton"));
    quit_->setLabelFont(KitFonts::system(8, QFont::Bold, 1));
    quit_->setAccessibleName(QStringLiteral("Quit Quillmere"));
    quit_->setToolTip(fromUtf8(platformTexts::quitTooltip));
    row->addWidget(quit_, 0, Qt::AlignVCenter);

    // Its focus ring is drawn here, around it on the brass.
    soundSettings_->installEventFilter(this);
    connect(soundSettings_, &AmpPushButton::clicked, this, &PanelFooter::soundSettingsClicked);
    connect(quit_, &AmpLampButton::clicked, this, &PanelFooter::quitClicked);
}

void PanelFooter::setSoundSettingsFailed(bool failed)
{
    // A repeated failure is not read out again; the state must first be cleared with false.
    // isVisibleTo() keeps the comparison right while the footer itself is not on screen.
    if (failed == problem_->isVisibleTo(this))
        return;
    problem_->setVisible(failed);
    // Read out at once, like an alert.
    if (failed && QAccessible::isActive()) {
        // Sent after the text has been made visible, so that a screen reader finds it there. The
        // event can live on the stack because it is handled before the call returns.
        QAccessibleEvent event(problem_, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

QString PanelFooter::soundSettingsProblem() const
{
    // The text is set from the start, so visibility is what tells whether a problem is being
    // reported.
    return problem_->isVisibleTo(this) ? problem_->text() : QString();
}

void PanelFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A brass strip: the version and the lamp button's label are dark ink,
    // which the tolex would swallow.
    AmpBrassSurface::paint(painter, QRectF(rect()));
    painter.fillRect(QRectF(0, 0, width(), 1), QColor(255, 255, 255, qRound(0.30 * 255)));
    if (soundSettings_->hasFocus()) {
        // The button's own light ring is lost on brass: dark ink around it shows.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(Palette::faceInk), 2));
        painter.setBrush(Qt::NoBrush);
        // The button lies directly in the footer, so its geometry is already in these coordinates.
        // The line runs 3 outside the button and is 2 wide, so it reaches 4 out and fits within
        // the layout's margin of 9.
        painter.drawPath(KitPainting::roundedRect(QRectF(soundSettings_->geometry()).adjusted(-3, -3, 3, 3), 4));
    }
}

bool PanelFooter::eventFilter(QObject* watched, QEvent* event)
{
    // A focus change repaints the button but not the area around it, where the ring is. update()
    // only schedules the painting, so hasFocus() has its new value by then. The event is then
    // passed on and not swallowed.
    if (watched == soundSettings_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmere
