/*
 * Paints a rounded case with a brass header and keeps one content widget below it. The
 * constructor's margins and caseRect() derive from the same constants, so the content stays clear
 * of the header and of the shadow that paintEvent() draws. Content is exchanged through the layout
 * made in the constructor, which has to exist before setContent() runs.
 */
#include "AmpRackSection.h"

#include "KitFonts.h"
#include "KitPainting.h"
#include "Palette.h"
#include "Surfaces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

namespace {
constexpr qreal HeaderPadding = 12;
constexpr qreal HeaderSpacing = 10;
constexpr int BodyPadding = 14;

QFont titleFont()
{
    return KitFonts::system(10, QFont::Bold, 1.8);
}
QFont numberFont()
{
    return KitFonts::monospaced(9, QFont::Medium);
}
} // namespace

AmpRackSection::AmpRackSection(const QString& title, const QString& number, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , number_(number)
{
    auto* layout = new QVBoxLayout(this);
    // Comes to 16 left and right, 2 + 31 + 14 = 47 on top and 4 + 14 = 18 below.
    layout->setContentsMargins(ShadowMargin / 2 + BodyPadding, ShadowMargin / 2 + HeaderHeight + BodyPadding,
                               ShadowMargin / 2 + BodyPadding, ShadowMargin + BodyPadding);
    layout->setSpacing(0);
    setAccessibleName(title);
    if (content)
        setContent(content);
}

void AmpRackSection::setNumber(const QString& number)
{
    number_ = number;
    update();
}

void AmpRackSection::setContent(QWidget* content)
{
    if (content_) {
        layout()->removeWidget(content_);
        // Replaced content is destroyed, not handed back; deletion waits for the event loop, so a
        // handler inside the old content may trigger the exchange.
        content_->deleteLater();
    }
    content_ = content;
    if (content_)
        static_cast<QVBoxLayout*>(layout())->addWidget(content_);
}

QRectF AmpRackSection::caseRect() const
{
    // The bottom keeps twice the room, 4 against 2, because the shadow is shifted 2 downwards.
    return QRectF(rect()).adjusted(ShadowMargin / 2.0, ShadowMargin / 2.0, -ShadowMargin / 2.0, -ShadowMargin);
}

void AmpRackSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = caseRect();
    const QPainterPath shape = KitPainting::roundedRect(box, 4);
    KitPainting::paintShadow(painter, shape, QColor(0, 0, 0, qRound(0.5 * 255)), 2, {0, 2});

    painter.save();
    // The shadow reaches outside the case and is painted before this clip, which trims the
    // square-cornered fills to the rounded shape.
    painter.setClipPath(shape);
    painter.fillRect(box, QColor(Palette::plateBottom));
    const QRectF header(box.left(), box.top(), box.width(), HeaderHeight);
    AmpBrassSurface::paint(painter, header);

    const qreal screw = AmpPanelScrew::Diameter;
    qreal left = header.left() + HeaderPadding;
    qreal right = header.right() - HeaderPadding;
    AmpPanelScrew::paint(painter, QPointF(left + screw / 2, header.center().y()));
    AmpPanelScrew::paint(painter, QPointF(right - screw / 2, header.center().y()));
    left += screw + HeaderSpacing;
    right -= screw + HeaderSpacing;

    painter.setPen(QColor(Palette::faceInk));
    if (!number_.isEmpty()) {
        painter.setFont(numberFont());
        const qreal numberWidth = QFontMetricsF(numberFont()).horizontalAdvance(number_);
        painter.drawText(QRectF(right - numberWidth, header.top(), numberWidth + 1, header.height()),
                         Qt::AlignRight | Qt::AlignVCenter, number_);
        // The number is placed first at its full width and the title gets what remains, elided;
        // that width is held at 0 when nothing remains.
        right -= numberWidth + HeaderSpacing;
    }
    painter.setFont(titleFont());
    const QString title = title_.toUpper();
    painter.drawText(QRectF(left, header.top(), qMax<qreal>(0, right - left), header.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont()).elidedText(title, Qt::ElideRight, qMax<qreal>(0, right - left)));
    painter.restore();

    KitPainting::strokeInside(painter, shape, withOpacity(Palette::brassLight, 0.35), 1);
}

} // namespace quillmere
