/*
 * A proxy style that draws and measures menu panels and items itself and leaves everything else to
 * Fusion. apply installs the one shared instance and stores the destructive text as a property on
 * the menu, so the style keeps no state per menu and reads the text back from the widget being
 * painted. sizeFromContents reserves the columns that drawControl paints into, and both cut the
 * item text at the tab, so the two have to change together.
 */
#include "PanelMenuStyle.h"

#include "KitFonts.h"
#include "Palette.h"
#include "Symbols.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace quillmere {

namespace {

// Links apply, which writes the property, to isDestructive, which reads it.
constexpr const char* DestructiveProperty = "quillmereDestructiveText";
constexpr int ItemHeight = 26;
constexpr int SeparatorHeight = 9;
constexpr int CheckColumn = 26;
constexpr int RightPadding = 14;
constexpr qreal FontSize = 12.5;

bool isDestructive(const QStyleOptionMenuItem& item, const QWidget* widget)
{
    // Styles can be asked to draw without a widget; there is then no property to read.
    if (widget == nullptr)
        return false;
    const QString destructive = widget->property(DestructiveProperty).toString();
    // The whole text is compared, including a mnemonic ampersand or a tab and shortcut: "Delete"
    // does not match "&Delete". Without the empty check, items with no text would match in menus
    // that name no destructive item.
    return !destructive.isEmpty() && item.text == destructive;
}

} // namespace

PanelMenuStyle::PanelMenuStyle()
    // Fusion underneath, so the metrics are the same on every desktop.
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

PanelMenuStyle* PanelMenuStyle::shared()
{
    // setStyle does not take ownership, so the application object owns the style. The QPointer
    // turns null when the style is destroyed, and a later call makes a new one instead of
    // returning a dangling pointer.
    static QPointer<PanelMenuStyle> style;
    if (!style) {
        style = new PanelMenuStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void PanelMenuStyle::apply(QMenu* menu, const QString& destructiveText)
{
    menu->setStyle(shared());
    menu->setFont(KitFonts::system(FontSize));
    menu->setProperty(DestructiveProperty, destructiveText);
}

int PanelMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    // Matches the one-unit edge that drawPrimitive paints.
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
        return 0;
    case PM_MenuVMargin:
        return 4;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize PanelMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const
{
    if (type != CT_MenuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item == nullptr)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // A separator has a fixed height and adds no width demand beyond what was passed in.
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {size.width(), SeparatorHeight};
    // Measured with the item's own font, the one drawControl uses, and with the mnemonic flag, so
    // the ampersand is not counted. A text 60 wide gives 26 + 60 + 14 = 100 by 26.
    const QFontMetrics metrics(item->font);
    const int text =
        metrics.size(Qt::TextShowMnemonic | Qt::TextSingleLine, item->text.section(QLatin1Char('\t'), 0, 0)).width();
    return {CheckColumn + text + RightPadding, ItemHeight};
}

void PanelMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element == PE_PanelMenu || element == PE_FrameMenu) {
        const QRect area = option->rect;
        // The frame element gets only the edge, so it does not cover what is already painted
        // inside.
        if (element == PE_PanelMenu)
            painter->fillRect(area, Palette::surface(widget));
        painter->setPen(QPen(Palette::hairline(widget), 1));
        painter->setBrush(Qt::NoBrush);
        // The half-unit inset centres the pen on the outermost pixels: an area 100 wide is
        // outlined from 0.5 to 99.5, which fills pixels 0 and 99 instead of straddling the border.
        painter->drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void PanelMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // The cast gives null for any other kind of option, which the check below hands on to Fusion.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, Palette::surface(widget));
        return;
    }
    if (element != CE_MenuItem || item == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect area = item->rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Painted for every item before anything else, because the selection wash is translucent and
    // needs the surface beneath it.
    painter->fillRect(area, Palette::surface(widget));
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(QRect(area.left() + 10, area.center().y(), area.width() - 20, 1), Palette::hairline(widget));
        painter->restore();
        return;
    }
    const bool enabled = (item->state & State_Enabled) != 0;
    // A disabled item gets no wash even while it is the current one.
    const bool selected = enabled && (item->state & State_Selected) != 0;
    if (selected) {
        const QRectF wash = QRectF(area).adjusted(4, 1, -4, -1);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(Palette::brassFill(widget), 0.22));
        painter->drawRoundedRect(wash, 4, 4);
    }
    QColor ink = Palette::ink(widget);
    // Disabled is tested first, so a disabled destructive item looks disabled and not alarming.
    if (!enabled)
        ink = Palette::tertiaryInk(widget);
    else if (isDestructive(*item, widget))
        ink = Palette::alert(widget);
    // The mark spans 8 to 22 from the left edge, inside the 26 of CheckColumn, so it never touches
    // the text.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked)
        Symbols::paint(*painter, QRectF(area.left() + 8, area.top(), 14, area.height()), QStringLiteral("checkmark"),
                       11, enabled ? Palette::brass(widget) : ink, QFont::Bold);
    painter->setFont(item->font);
    painter->setPen(ink);
    const QRect textArea = area.adjusted(CheckColumn, 0, -RightPadding, 0);
    // What follows the tab, normally the shortcut, is not drawn; sizeFromContents reserves no room
    // for it either.
    const QString text = item->text.section(QLatin1Char('\t'), 0, 0);
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, text);
    painter->restore();
}

} // namespace quillmere
