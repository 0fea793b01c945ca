/*
 * Builds and paints the fixed sections around the device list: the brass plate with the current
 * output, the smaller summary card, the error notice and the block note. Plate and card hold no
 * model; their sync() takes the model or list, asks PanelTexts for the wording and pushes it into
 * child widgets, so it has to be called again after each change. Buttons only emit signals, which
 * leaves acting on them to the owner. Backgrounds are painted in paintEvent() beneath the
 * children.
 */
#include "panel/OutputSections.h"

#include "core/SwitcherModel.h"
#include "panel/PanelParts.h"
#include "panel/PanelTexts.h"
#include "panel/TabularDigits.h"

#include "AmpPushButton.h"
#include "HairlineRule.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Palette.h"
#include "Surfaces.h"
#include "SymbolView.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

using namespace KitPainting;

namespace {

// One source for the badge's font: its size hint, its painting and the plate's baseline
// calculation have to agree, or the text would be cut off or sit too high or low.
QFont badgeFont()
{
    return KitFonts::system(10.5, QFont::DemiBold);
}

// Space on each side of the text, so it counts twice in the size. The vertical value also enters
// the baseline calculation in the OutputPlate constructor.
constexpr qreal BadgePaddingX = 7;
constexpr qreal BadgePaddingY = 2.5;

} // namespace

// Icon disc.

OutputIconDisc::OutputIconDisc(QWidget* parent)
    : QWidget(parent)
    , symbol_(QStringLiteral("speaker.slash"))
{
    // Purely decorative for a screen reader: the plate's current-output element already speaks the
    // device.
    KitAccessibility::hide(this);
    setFixedSize(sizeHint());
}

void OutputIconDisc::setSymbol(const QString& symbol, bool hasDevice)
{
    // Both values count: the same symbol can be drawn bright with a device or dimmed without one,
    // so comparing the symbol alone would miss a repaint.
    if (symbol == symbol_ && hasDevice == hasDevice_)
        return;
    symbol_ = symbol;
    hasDevice_ = hasDevice;
    update();
}

void OutputIconDisc::paintEvent(QPaintEvent*)
{
    // Layers go from back to front: shadow, gradient face, dark rim, thin brass ring, symbol. The
    // shadow must come first, so that the face covers all of it but the sliver below.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, 44, 44);
    const QPainterPath shape = circle(disc.center(), 44);
    // The shadow: white at 20 %, sharp, 1 down.
    painter.fillPath(circle(disc.center() + QPointF(0, 1), 44), QColor(255, 255, 255, qRound(0.20 * 255)));
    QLinearGradient fill(disc.topLeft(), disc.bottomLeft());
    fill.setColorAt(0, QColor(Palette::plateTop));
    fill.setColorAt(1, QColor(Palette::plateBottom));
    painter.fillPath(shape, fill);
    strokeInside(painter, shape, QColor(0, 0, 0, qRound(0.70 * 255)), 2);
    strokeInside(painter, circle(disc.center(), 44 - 6), withOpacity(Palette::brassLight, 0.50), 0.7);
    // Without a device the symbol is drawn in the plate's ink at half opacity instead of bright
    // brass.
    const QColor color = hasDevice_ ? QColor(Palette::brassLight) : withOpacity(Palette::plateInk, 0.50);
    Symbols::paint(painter, disc, symbol_, 19, color, QFont::Normal);
}

// Badge.

PlateBadge::PlateBadge(QWidget* parent)
    : QWidget(parent)
{
    // Keeps a layout from stretching the badge beyond its size hint, which would pull the capsule
    // out of shape.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlateBadge::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // The width depends on the text, so the layout must ask for the size again; a repaint alone
    // would draw the new text in the old width.
    updateGeometry();
    update();
}

QSize PlateBadge::sizeHint() const
{
    // Rounded up so that fractions never clip the text: a text 40.2 wide needs 40.2 + 14 = 54.2
    // and gets 55. It is measured with TabularDigits because paintEvent() draws with it. The
    // height comes from the font alone, so an empty badge is as tall as a filled one.
    const QFontMetricsF metrics(badgeFont());
    return {int(std::ceil(TabularDigits::width(text_, badgeFont()) + 2 * BadgePaddingX)),
            int(std::ceil(metrics.height() + 2 * BadgePaddingY))};
}

void PlateBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // A corner radius of half the height turns the rectangle into a capsule.
    const QPainterPath capsule = roundedRect(bounds, bounds.height() / 2);
    strokeInside(painter, capsule, withOpacity(Palette::faceInk, 0.30), 0.7);
    painter.setPen(Palette::ink(this));
    TabularDigits::draw(painter, bounds, Qt::AlignCenter, text_, badgeFont());
}

// Plate.

OutputPlate::OutputPlate(QWidget* parent)
    : QWidget(parent)
    , badge_(new PlateBadge)
    , current_(new QWidget)
    , disc_(new OutputIconDisc)
    , name_(new TruncatingText(QString(), KitFonts::system(17, QFont::DemiBold), QColor(Palette::faceInk), 2,
                               TruncatingText::Truncation::Middle))
    , detail_(new KitText(QString(), KitFonts::system(11.5), QColor(Palette::faceSecondary)))
    , paused_(new QWidget)
    , resume_(makeTextButton(QStringLiteral("RESUME"), KitFonts::system(10, QFont::Bold, 0.6), 11, 28))
{
    setObjectName(QStringLiteral("outputPlate"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The children were created without a parent; adding them to this layout, or to one nested in
    // it, gives them one. A child left out would be neither shown in the plate nor deleted with
    // it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(0);

    // 1. Caption row, not read (the current-output element says it all).
    auto* caption = new QWidget;
    KitAccessibility::hide(caption);
    auto* captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(8);
    auto* output =
        new KitText(QStringLiteral("OUTPUT"), KitFonts::system(9, QFont::Bold, 1.8), QColor(Palette::faceInk));
    output->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // "OUTPUT" and the badge's text share their first baseline.
    const qreal badgeBaseline = BadgePaddingY + QFontMetricsF(badgeFont()).ascent();
    // Must be the font given to the "OUTPUT" label above, or the two baselines drift apart.
    const qreal outputAscent = QFontMetricsF(KitFonts::system(9, QFont::Bold, 1.8)).ascent();
    // Pushes the label down by the difference of the baselines. With ascents of 10 for the badge
    // and 8.5 for the label, 2.5 + 10 - 8.5 gives a top margin of 4. The lower bound of 0 covers a
    // label font that ascends further than the badge's.
    const int outputTop = qMax(0, qRound(badgeBaseline - outputAscent));
    auto* outputColumn = new QVBoxLayout;
    outputColumn->setContentsMargins(0, outputTop, 0, 0);
    outputColumn->setSpacing(0);
    outputColumn->addWidget(output);
    outputColumn->addStretch(1);
    captionRow->addLayout(outputColumn);
    captionRow->addStretch(1);
    captionRow->addWidget(badge_, 0, Qt::AlignTop);
    // Fixed from both parts up front, so the plate keeps its height when sync() hides the badge.
    caption->setFixedHeight(qMax(outputTop + output->sizeHint().height(), badge_->sizeHint().height()));
    column->addWidget(caption);
    column->addSpacing(10);

    // 2. The current output, read as one element.
    current_->setObjectName(QStringLiteral("currentOutput"));
    // Name and detail are spoken through this one element, so sync() has to keep its accessible
    // name and value current.
    KitAccessibility::readAsOne(current_, QAccessible::StaticText);
    auto* currentRow = new QHBoxLayout(current_);
    currentRow->setContentsMargins(0, 0, 0, 0);
    currentRow->setSpacing(12);
    currentRow->addWidget(disc_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    detail_->setWordWrap(true);
    texts->addWidget(name_);
    texts->addWidget(detail_);
    currentRow->addLayout(texts, 1);
    column->addWidget(current_);

    // 3. The paused strip.
    auto* pausedColumn = new QVBoxLayout(paused_);
    // The gap above the rule belongs to the strip itself, so it disappears along with the strip
    // when that is hidden.
    pausedColumn->setContentsMargins(0, 12, 0, 0);
    pausedColumn->setSpacing(12);
    pausedColumn->addWidget(new HairlineRule(KitColor(Palette::faceInk, 0.18)));
    auto* pausedRow = new QHBoxLayout;
    pausedRow->setContentsMargins(0, 0, 0, 0);
    pausedRow->setSpacing(8);
    auto* pausedText = new KitText(QStringLiteral("Automatic switching paused"), KitFonts::system(11.5),
                                   QColor(Palette::faceSecondary));
    pausedRow->addWidget(pausedText, 1, Qt::AlignVCenter);
    resume_->setObjectName(QStringLiteral("resumeButton"));
    resume_->setAccessibleName(QStringLiteral("Resume automatic switching"));
    pausedRow->addWidget(resume_, 0, Qt::AlignVCenter);
    pausedColumn->addLayout(pausedRow);
    column->addWidget(paused_);
    // Hidden until a sync() finds automatic switching off.
    paused_->hide();

    // Passed on as a signal: the plate sees the model only as const, inside sync(), and can't
    // resume switching itself.
    connect(resume_, &AmpPushButton::clicked, this, &OutputPlate::resumeClicked);
}

// Refreshes the whole plate from the model's present state, whatever it showed before, so repeated
// calls are harmless and no earlier call is assumed.
void OutputPlate::sync(const SwitcherModel& model)
{
    const std::optional<QString> badge = PanelTexts::plateBadge(model);
    badge_->setText(badge.value_or(QString()));
    // No badge text means no badge, rather than an empty capsule.
    badge_->setVisible(badge.has_value());
    const std::optional<AudioDevice> current = model.currentDevice();
    disc_->setSymbol(PanelTexts::currentSymbol(model), current.has_value());
    name_->setText(PanelTexts::plateName(model));
    const QString detail = PanelTexts::outputDetail(model);
    detail_->setText(detail);
    // Uses the device's name, or "Current output: none" without a device; the visible name comes
    // from PanelTexts and may be worded differently.
    const QString accessibleName =
        QStringLiteral("Current output: ") + (current ? fromUtf8(current->name) : QStringLiteral("none"));
    // Set only on a change, so a sync that alters nothing doesn't raise another name event for
    // screen readers.
    if (current_->accessibleName() != accessibleName)
        current_->setAccessibleName(accessibleName);
    KitAccessibility::setValue(current_, detail);
    paused_->setVisible(!model.automaticSwitching());
    // While output control is blocked the strip can still show, but its button can't be pressed.
    resume_->setEnabled(!model.outputControlBlockReason());
}

QString OutputPlate::nameText() const
{
    return name_->text();
}

QString OutputPlate::detailText() const
{
    return detail_->text();
}

QString OutputPlate::badgeText() const
{
    // Asks for visibility relative to the plate, so the answer is right even while the plate or
    // its window isn't on screen; isVisible() would then be false.
    return badge_->isVisibleTo(this) ? badge_->text() : QString();
}

bool OutputPlate::showsBadge() const
{
    return badge_->isVisibleTo(this);
}

bool OutputPlate::showsPausedStrip() const
{
    return paused_->isVisibleTo(this);
}

void OutputPlate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = roundedRect(bounds, 5);
    // The brass fills a plain rectangle, so the clip is what rounds its corners; restoring removes
    // the clip before the edge is drawn.
    painter.save();
    painter.setClipPath(shape);
    AmpBrassSurface::paint(painter, bounds);
    painter.restore();
    QLinearGradient edge(bounds.topLeft(), bounds.bottomLeft());
    edge.setColorAt(0, QColor(255, 255, 255, qRound(0.40 * 255)));
    edge.setColorAt(1, QColor(0, 0, 0, qRound(0.35 * 255)));
    painter.save();
    painter.setClipPath(shape);
    painter.strokePath(shape, QPen(QBrush(edge), 2));
    painter.restore();
    // Each screw's outer edge sits 7 from the plate's side, centred vertically. The content starts
    // at 24, so a screw wider than 17 would reach under it. QRectF::right() is the true edge,
    // without the offset of 1 that QRect has.
    const qreal screw = AmpPanelScrew::Diameter;
    AmpPanelScrew::paint(painter, QPointF(7 + screw / 2, bounds.center().y()));
    AmpPanelScrew::paint(painter, QPointF(bounds.right() - 7 - screw / 2, bounds.center().y()));
}

// Summary card.

OutputSummaryCard::OutputSummaryCard(QWidget* parent)
    : QWidget(parent)
    , symbol_(new SymbolView(QStringLiteral("speaker.slash"), 18, QColor(Palette::faceInk)))
    , name_(new TruncatingText(QString(), KitFonts::system(14, QFont::DemiBold), QColor(Palette::faceInk), 2,
                               TruncatingText::Truncation::Tail))
    , detail_(new KitText(QString(), KitFonts::system(10.5), QColor(Palette::faceSecondary)))
{
    setObjectName(QStringLiteral("summaryCard"));
    symbol_->setFrame(QSize(30, 30));
    KitAccessibility::readAsOne(this, QAccessible::StaticText);
    // Keeps a card with one-line texts from shrinking below 65; wrapped texts can make it taller.
    setMinimumHeight(65);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    detail_->setWordWrap(true);
    texts->addWidget(name_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
}

// Takes the list interface instead of the switcher model, so the same card can show either the
// input or the output side.
void OutputSummaryCard::sync(const PriorityListSource& list)
{
    symbol_->setSymbol(PanelTexts::currentSymbol(list));
    const QString name = PanelTexts::summaryName(list);
    const QString detail = PanelTexts::summaryDetail(list);
    name_->setText(name);
    detail_->setText(detail);
    // The card is read as a single element, so both lines have to be in its own name, joined as
    // "name, detail".
    const QString accessibleName = name + QStringLiteral(", ") + detail;
    if (accessibleName != this->accessibleName())
        setAccessibleName(accessibleName);
}

QString OutputSummaryCard::nameText() const
{
    return name_->text();
}

QString OutputSummaryCard::detailText() const
{
    return detail_->text();
}

QString OutputSummaryCard::symbol() const
{
    return symbol_->symbol();
}

void OutputSummaryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The clip needs no restore, since the painter ends with this method.
    painter.setClipPath(roundedRect(bounds, 4));
    AmpBrassSurface::paint(painter, bounds);
}

// Error notice.

ErrorNotice::ErrorNotice(QWidget* parent)
    : QWidget(parent)
    , message_(new KitText(QString(), KitFonts::system(11.5), Palette::ink))
    , retry_(makeTextButton(QStringLiteral("Retry"), KitFonts::system(11, QFont::DemiBold), 10, 28))
{
    setObjectName(QStringLiteral("errorNotice"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The message wraps, so the height needed depends on the width; the flag lets a parent layout
    // ask for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, Palette::alert), 0,
                   Qt::AlignTop);
    message_->setWordWrap(true);
    row->addWidget(message_, 1, Qt::AlignTop);
    retry_->setObjectName(QStringLiteral("retryButton"));
    row->addWidget(retry_, 0, Qt::AlignTop);
    connect(retry_, &AmpPushButton::clicked, this, &ErrorNotice::retryClicked);
}

QString ErrorNotice::message() const
{
    return message_->text();
}

void ErrorNotice::setMessage(const QString& message)
{
    // Changes the text only; showing or hiding the notice is left to the owner, also for an empty
    // message.
    message_->setText(message);
}

void ErrorNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedRect(QRectF(rect()), 10);
    // Looked up at each paint, so the tint follows the colour the palette gives this widget at
    // that time.
    const QColor alert = Palette::alert(this);
    painter.fillPath(shape, withOpacity(alert, 0.08));
    strokeInside(painter, shape, withOpacity(alert, 0.22), 1);
}

// Block note.

QString BlockNote::text()
{
    // The constructor takes the label's wording from here, so the note and a caller of text()
    // can't differ.
    return QStringLiteral("Close the installed Quillmere to enable switching.");
}

// The content is fixed once built and there is nothing to sync; the owner decides when the note is
// visible.
BlockNote::BlockNote(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("blockNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("info.circle"), 10.5, Palette::secondaryInk), 0, Qt::AlignTop);
    auto* note = new KitText(text(), KitFonts::system(10.5), Palette::secondaryInk);
    note->setWordWrap(true);
    row->addWidget(note, 1);
}

} // namespace quillmere
