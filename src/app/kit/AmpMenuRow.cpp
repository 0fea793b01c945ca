/*
 * Draws a list row whose height depends on its width, since the title may wrap. heightForWidth()
 * and paintButton() work out the same text width and both go through textColumnHeight(), so the
 * painted text matches the height asked for. Hover and press come from the button base, while
 * selection and the keyboard mark are set from outside; together with the widget's own focus they
 * decide whether the face and the edge are drawn.
 */
#include "AmpMenuRow.h"

#include "AmpPushButton.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Palette.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal HorizontalPadding = 10;
constexpr qreal VerticalPadding = 3;
constexpr qreal MinimumLabelHeight = 40;
constexpr qreal Spacing = 10;
constexpr qreal TextSpacing = 3;
constexpr qreal MarkSize = 14;

QFont titleFont()
{
    return KitFonts::system(12, QFont::Medium);
}
QFont detailFont()
{
    return KitFonts::system(10);
}
qreal markWidth()
{
    return Symbols::extent(MarkSize);
}

// Title wrapped to at most two lines; returns the height, drawing when asked.
qreal layoutTitle(const QString& title, qreal width, QPainter* painter, QPointF origin)
{
    QTextLayout layout(title, titleFont());
    const qreal height = layoutWrappedText(layout, width, 2);
    if (painter)
        layout.draw(painter, origin);
    return height;
}
} // namespace

bool AmpMenuRowStyle::showsFace(bool selected, bool hovered, bool focused, bool keyboardFocused, bool pressed)
{
    return selected || hovered || focused || keyboardFocused || pressed;
}

bool AmpMenuRowStyle::showsEdge(bool focused, bool keyboardFocused)
{
    // The edge answers to the two kinds of focus only, so the row the keyboard is on stands out
    // from one merely selected or hovered.
    return focused || keyboardFocused;
}

AmpMenuRow::AmpMenuRow(const QString& id, const QString& title, const std::optional<QString>& detail, QWidget* parent)
    : AmpButtonBase(parent)
    , id_(id)
    , detail_(detail)
{
    setText(title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AmpMenuRow::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    // Stored before the notification, so a listener that asks isSelected() in response gets the
    // new value; the early return above spares it repeats.
    selected_ = selected;
    update();
    KitAccessibility::notifyStateChanged(this);
}

void AmpMenuRow::setKeyboardFocused(bool focused)
{
    if (focused == keyboardFocused_)
        return;
    keyboardFocused_ = focused;
    update();
}

bool AmpMenuRow::showsFace() const
{
    return AmpMenuRowStyle::showsFace(selected_, isHovered(), hasFocus(), keyboardFocused_, isDown());
}

bool AmpMenuRow::showsEdge() const
{
    return AmpMenuRowStyle::showsEdge(hasFocus(), keyboardFocused_);
}

qreal AmpMenuRow::textColumnHeight(qreal width) const
{
    qreal height = layoutTitle(text(), width, nullptr, {});
    // A detail that is present but empty still takes up its line; only a missing one does not.
    // paintButton() tests the same way.
    if (detail_)
        height += TextSpacing + QFontMetricsF(detailFont()).height();
    return height;
}

int AmpMenuRow::heightForWidth(int width) const
{
    // Same sum as in paintButton(): padding at both ends, the mark and the gap after it. If they
    // differed, a title could wrap in one and fit on a single line in the other.
    const qreal textWidth = width - 2 * HorizontalPadding - markWidth() - Spacing;
    // The padding is added after the minimum, so no row is lower than 46: a column of 35 gives 40
    // + 6 = 46, one of 50.2 gives 56.2, rounded up to 57.
    return int(std::ceil(qMax(MinimumLabelHeight, textColumnHeight(textWidth)) + 2 * VerticalPadding));
}

QSize AmpMenuRow::sizeHint() const
{
    return {276, heightForWidth(276)};
}
QSize AmpMenuRow::minimumSizeHint() const
{
    return {120, heightForWidth(276)};
}

void AmpMenuRow::paintButton(QPainter& painter)
{
    const QRectF bounds(rect());
    if (showsFace())
        AmpPushButtonFace::paint(painter, bounds, isDown(), true);

    const QColor ink(Palette::plateInk);
    const qreal mark = markWidth();
    const QRectF markRect(HorizontalPadding, 0, mark, height());
    if (selected_)
        Symbols::paint(painter, markRect, QStringLiteral("checkmark.circle.fill"), MarkSize,
                       QColor(Palette::brassLight));
    else
        Symbols::paint(painter, markRect, QStringLiteral("circle"), MarkSize, withOpacity(ink, 0.30));

    const qreal left = HorizontalPadding + mark + Spacing;
    const qreal textWidth = width() - left - HorizontalPadding;
    const qreal column = textColumnHeight(textWidth);
    // Centres title and detail as one block: a column of 30 in a row 46 high starts at 8.
    qreal y = (height() - column) / 2;
    painter.setPen(ink);
    y += layoutTitle(text(), textWidth, &painter, QPointF(left, y));
    if (detail_) {
        y += TextSpacing;
        painter.setFont(detailFont());
        painter.setPen(withOpacity(ink, 0.65));
        const QFontMetricsF metrics(detailFont());
        painter.drawText(QRectF(left, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(*detail_, Qt::ElideRight, textWidth));
    }

    if (showsEdge())
        painter.strokePath(KitPainting::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 0),
                           QPen(QColor(Palette::brassLight), 1));
}

} // namespace quillmere
