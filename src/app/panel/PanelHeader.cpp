/*
 * Builds the band at the top of the panel and the row of page segments. The title block measures
 * and paints its two lines itself, while the other controls are kit widgets placed in layouts.
 * Clicks leave as signals and state comes back in through setters: PanelHeader takes the switching
 * state and whether settings are shown, and OutputNavigation takes the page. Neither class stores
 * that state; it goes straight to the lamp, the button or the segments.
 */
#include "panel/PanelHeader.h"

#include "core/PlatformTexts.h"
#include "panel/PanelTexts.h"

#include "AmpPushButton.h"
#include "AmpSegmentButton.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Lamps.h"
#include "Palette.h"
#include "Surfaces.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

// Used for both measuring in sizeHint and drawing in paintEvent, so a change of size here keeps
// the two in step.
QFont titleFont()
{
    return KitFonts::title(35);
}

QFont subtitleFont()
{
    return KitFonts::system(8, QFont::Medium, 1.5);
}

const QString Title = QStringLiteral("Quillmere");

} // namespace

// Title block.

PanelTitleBlock::PanelTitleBlock(const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , subtitle_(subtitle)
{
    KitAccessibility::readAsOne(this, QAccessible::Heading);
    // The painted text is no child widget, so the name carries both lines, for example "Quillmere,
    // AUDIO CONTROL".
    setAccessibleName(Title + QStringLiteral(", ") + subtitle);
    // Layouts hold the block at exactly its sizeHint, so the measurement there has to cover
    // everything that is painted.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The wider of the two lines sets the width, with spare room for rounding and the shadows. A title
// advance of 150.2 over a subtitle of 120 gives 151.2, rounded up to 152, plus 2: 154. The height
// is both line heights together, matching how paintEvent stacks them.
QSize PanelTitleBlock::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF subtitle(subtitleFont());
    const qreal width = qMax(title.horizontalAdvance(Title) + 1, subtitle.horizontalAdvance(subtitle_));
    return {int(std::ceil(width)) + 2, int(std::ceil(title.height() + subtitle.height()))};
}

// Draws the title five times, from back to front: the light edge, three passes of dark shadow,
// then the ink. The order matters, since each pass covers the ones before it and the ink has to
// end up on top.
void PanelTitleBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF title(titleFont());
    const QRectF titleRect(0, 0, width(), title.height());
    painter.setFont(titleFont());
    // The second shadow: white at 20 %, sharp, half a point up.
    painter.setPen(QColor(255, 255, 255, qRound(0.20 * 255)));
    painter.drawText(titleRect.translated(0, -0.5), Qt::AlignLeft | Qt::AlignVCenter, Title);
    // The first: black at 90 %, softened over half a point, 0.5 right and 2 down.
    for (const QPointF offset : {QPointF(0.25, 1.75), QPointF(0.75, 2.25), QPointF(0.5, 2)}) {
        // The three offsets average (0.5, 2), and the spread between them makes the soft edge.
        // Each pass has an alpha of 115 of 255, so the shadow reaches about 83 % where all three
        // overlap and is fainter where only one lands.
        painter.setPen(QColor(0, 0, 0, qRound(0.90 * 255 / 2)));
        painter.drawText(titleRect.translated(offset), Qt::AlignLeft | Qt::AlignVCenter, Title);
    }
    painter.setPen(QColor(Palette::plateInk));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, Title);

    painter.setFont(subtitleFont());
    painter.setPen(withOpacity(Palette::plateInk, 0.65));
    const QFontMetricsF subtitle(subtitleFont());
    // The subtitle starts where the title's line height ends, so the two heights added up in
    // sizeHint are exactly what is used.
    painter.drawText(QRectF(0, titleRect.bottom(), width(), subtitle.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitle_);
}

// Header.

PanelHeader::PanelHeader(bool hasRoutingController, QWidget* parent)
    : QWidget(parent)
    , title_(new PanelTitleBlock(PanelTexts::subtitle(hasRoutingController), this))
    , settingsButton_(new AmpPushButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 15, 22, 14);
    row->setSpacing(18);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (!hasRoutingController) {
        // Created only without a routing controller; otherwise lamp_ keeps its null default, which
        // callers of pilotLamp() have to expect.
        lamp_ = new AmpPilotLamp(QStringLiteral("Automatic switching"), QStringLiteral("AUTO"),
                                 QStringLiteral("PAUSED"), this);
        row->addWidget(lamp_, 0, Qt::AlignVCenter);
    }

    // Made without a parent: addLayout below hands the column to the row, which then owns it.
    auto* control = new QVBoxLayout;
    control->setSpacing(4);
    control->setContentsMargins(0, 0, 0, 0);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    settingsButton_->setSymbol(QStringLiteral("gearshape"), 11, QFont::Medium);
    settingsButton_->setFixedSize(32, 36);
    control->addWidget(settingsButton_, 0, Qt::AlignHCenter);
    auto* caption = new KitText(QStringLiteral("SETTINGS"), KitFonts::system(7, QFont::DemiBold, 0.8),
                                KitColor(Palette::plateInk, 0.75), this);
    // The button has an accessible name of its own, so the visible caption would only repeat it.
    KitAccessibility::hide(caption);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    control->addWidget(caption, 0, Qt::AlignHCenter);
    row->addLayout(control);
    row->setAlignment(control, Qt::AlignVCenter);

    // Gives the button its first name and tooltip, which are set nowhere else.
    setShowsSettings(false);
    connect(settingsButton_, &AmpPushButton::clicked, this, &PanelHeader::settingsButtonClicked);
}

// Does nothing when there is no lamp, so callers needn't ask which layout is shown.
void PanelHeader::setAutomaticSwitching(bool on)
{
    if (lamp_)
        lamp_->setOn(on);
}

// The button's selection, spoken name and tooltip change together here, so they can't disagree.
// The notification comes last because the new name has to be in place when it is announced.
void PanelHeader::setShowsSettings(bool shows)
{
    settingsButton_->setSelected(shows);
    settingsButton_->setAccessibleName(shows ? QStringLiteral("Close settings") : QStringLiteral("Settings"));
    settingsButton_->setToolTip(fromUtf8(shows ? platformTexts::closeSettingsTooltip : platformTexts::settingsTooltip));
    KitAccessibility::notifyNameChanged(settingsButton_);
}

// Navigation.

namespace {

// Expanding widths let the three segments share the row, while the height stays fixed whatever the
// layout offers.
AmpSegmentButton* makeSegment(const QString& title, const QString& tooltip, QWidget* parent)
{
    auto* segment = new AmpSegmentButton(title, parent);
    segment->setLabelFont(KitFonts::system(12, QFont::DemiBold));
    segment->setFixedHeight(32);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    segment->setToolTip(tooltip);
    return segment;
}

} // namespace

OutputNavigation::OutputNavigation(QWidget* parent)
    : QWidget(parent)
    , defaultOutput_(
          makeSegment(QStringLiteral("Default output"), fromUtf8(platformTexts::defaultOutputSegmentTooltip), this))
    , applications_(makeSegment(QStringLiteral("Apps"), fromUtf8(platformTexts::applicationsSegmentTooltip), this))
    , defaultInput_(
          makeSegment(QStringLiteral("Default input"), fromUtf8(platformTexts::defaultInputSegmentTooltip), this))
{
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Audio views"));
    defaultOutput_->setObjectName(QStringLiteral("defaultOutputSegment"));
    applications_->setObjectName(QStringLiteral("applicationsSegment"));
    defaultInput_->setObjectName(QStringLiteral("defaultInputSegment"));
    auto* row = new QHBoxLayout(this);
    // The grille painted behind the segments shows in these margins and in the gaps. With segments
    // 32 high, the row comes to 40.
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    // In the order of their shortcuts, Ctrl+1 to Ctrl+3.
    row->addWidget(defaultOutput_);
    row->addWidget(applications_);
    row->addWidget(defaultInput_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setPage(PanelPage::defaultOutput);
    // The handlers only report the chosen page and don't call setPage, so the receiver can decide
    // what follows.
    connect(defaultOutput_, &AmpSegmentButton::clicked, this, [this] { emit pageChosen(PanelPage::defaultOutput); });
    connect(applications_, &AmpSegmentButton::clicked, this, [this] { emit pageChosen(PanelPage::applications); });
    connect(defaultInput_, &AmpSegmentButton::clicked, this, [this] { emit pageChosen(PanelPage::defaultInput); });
}

// Sets all three segments on each call, so the earlier selection is cleared without being
// remembered. It emits no pageChosen, so calling it in answer to that signal starts no loop.
void OutputNavigation::setPage(PanelPage page)
{
    defaultOutput_->setSelected(page == PanelPage::defaultOutput);
    applications_->setSelected(page == PanelPage::applications);
    defaultInput_->setSelected(page == PanelPage::defaultInput);
}

void OutputNavigation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = KitPainting::roundedRect(bounds, 5);
    // The clip keeps the grille within the rounded corners. It is dropped again before the border
    // is drawn, so that the clip doesn't cut into the stroke's edge.
    painter.save();
    painter.setClipPath(shape);
    AmpGrilleSurface::paint(painter, bounds);
    painter.restore();
    KitPainting::strokeInside(painter, shape, withOpacity(Palette::brassLight, 0.30), 0.8);
}

} // namespace quillmere
