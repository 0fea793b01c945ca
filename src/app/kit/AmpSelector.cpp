/*
 * Runs a drop-down whose state is the selection, the options and whether the list is open. A click
 * toggles setOpen(), which builds a new pop-up list and wires its signals back: a choice goes to
 * choose(), while cancelling and dismissal go to setOpen(false). The list receives the title,
 * selection and options when it is built, so later changes show in it only at the next opening.
 * shownText() feeds both the size hint and the label.
 */
#include "AmpSelector.h"

#include "AmpSelectionList.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "Palette.h"
#include "PopupPlacement.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal Padding = 11;
constexpr qreal Spacing = 8;
constexpr qreal ChevronSize = 9;
constexpr int Height = 34;

QFont textFont()
{
    return KitFonts::system(12, QFont::Medium);
}
} // namespace

AmpSelector::AmpSelector(const QString& title, const QString& selection, const AmpChoices& options,
                         const std::optional<QString>& displayTitle, QWidget* parent)
    : AmpPushButton(parent)
    , title_(title)
    , selection_(selection)
    , options_(options)
    , displayTitle_(displayTitle)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen_); });
}

QString AmpSelector::shownText(const AmpChoices& options, const QString& selection,
                               const std::optional<QString>& displayTitle)
{
    // A display title wins even when it is empty; only nullopt lets the selected option's title
    // through.
    if (displayTitle)
        return *displayTitle;
    for (const AmpChoice& option : options) {
        if (option.id == selection)
            return option.title;
    }
    return QStringLiteral("Choose\u2026");
}

QString AmpSelector::shownText() const
{
    return shownText(options_, selection_, displayTitle_);
}

void AmpSelector::setTitle(const QString& title)
{
    if (title == title_)
        return;
    title_ = title;
    KitAccessibility::notifyNameChanged(this);
}

void AmpSelector::setSelection(const QString& selection)
{
    if (selection == selection_)
        return;
    selection_ = selection;
    update();
    KitAccessibility::notifyValueChanged(this);
    // Sent for a selection set from code as well, but without selectionChosen, which is kept for
    // picks in the list.
    emit selectionChanged(selection_);
}

void AmpSelector::setOptions(const AmpChoices& options)
{
    options_ = options;
    update();
    KitAccessibility::notifyValueChanged(this);
}

void AmpSelector::setDisplayTitle(const std::optional<QString>& displayTitle)
{
    displayTitle_ = displayTitle;
    update();
    KitAccessibility::notifyValueChanged(this);
}

void AmpSelector::choose(const QString& id)
{
    const bool changed = id != selection_;
    selection_ = id;
    update();
    // Sent before selectionChanged and also for a repeated pick: choosing "a" while "a" is
    // selected sends only this signal and then closes the list.
    emit selectionChosen(id);
    if (changed) {
        KitAccessibility::notifyValueChanged(this);
        emit selectionChanged(id);
    }
    setOpen(false);
}

void AmpSelector::setOpen(bool open)
{
    if (open == isOpen_)
        return;
    // Set before anything else happens, so a nested call with the same value returns at once.
    isOpen_ = open;
    setSelected(open);
    if (open) {
        // A new list each time it opens; it starts at the current selection.
        auto* list = new AmpSelectionList(title_, selection_, options_, this);
        list->setAttribute(Qt::WA_DeleteOnClose);
        connect(list, &AmpSelectionList::cancelled, this, [this] { setOpen(false); });
        connect(list, &AmpSelectionList::chosen, this, &AmpSelector::choose);
        connect(list, &AmpSelectionList::dismissed, this, [this] { setOpen(false); });
        list_ = list;
        // The list got its size in its constructor, so it can be placed before it is shown.
        list->move(PopupPlacement::nextTo(this, list->size(), Qt::AlignHCenter));
        list->show();
    } else if (list_) {
        AmpSelectionList* list = list_;
        // Pointer and connections are dropped before close(), because hiding emits dismissed,
        // which would otherwise call back into setOpen(). Deletion on close is deferred, so a list
        // whose own signal led here outlives that signal.
        list_ = nullptr;
        list->disconnect(this);
        list->close();
    }
    emit openChanged(open);
}

QSize AmpSelector::sizeHint() const
{
    const qreal text = QFontMetricsF(textFont()).horizontalAdvance(shownText());
    return {int(std::ceil(2 * Padding + text + Spacing + Symbols::extent(ChevronSize))), Height};
}

void AmpSelector::paintLabel(QPainter& painter, const QRectF& rect, const QColor& color, bool isShadow)
{
    const qreal chevron = Symbols::extent(ChevronSize);
    // With a width of 200 and a chevron extent of 12, the text gets 158 and the chevron starts at
    // 177, which leaves the padding of 11 on the right.
    const QRectF textRect(rect.left() + Padding, rect.top(), rect.width() - 2 * Padding - Spacing - chevron,
                          rect.height());
    painter.setFont(textFont());
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(textFont()).elidedText(shownText(), Qt::ElideRight, textRect.width()));
    // In the shadow pass the chevron takes the shadow's colour; otherwise it stays brass whatever
    // the label's colour.
    const QColor chevronColor = isShadow ? color : QColor(Palette::brassLight);
    Symbols::paint(painter, QRectF(textRect.right() + Spacing, rect.top(), chevron, rect.height()),
                   QStringLiteral("chevron.down"), ChevronSize, chevronColor, QFont::Bold);
}

} // namespace quillmere
