/*
 * Draws one device row and turns clicks, keys, drags, menu choices and assistive actions into
 * signals; it changes no list itself. setFacts() brings the state in and passes it on to the
 * label, the arrows and the menu, and the label reads the row's facts instead of keeping a copy.
 * heightFor() and the label's painting share the same text helpers and have to agree, or names
 * would be cut off. The owner gives a row its size and place through place(), where a spring may
 * carry it to its new position. Renaming puts an editor over the name inside the label and ends
 * through that editor's finished signal.
 */
#include "panel/PriorityRow.h"

#include "panel/RowSpring.h"
#include "panel/TabularDigits.h"

#include "AmpPushButton.h"
#include "AppearanceSettings.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitKeys.h"
#include "KitPainting.h"
#include "Lamps.h"
#include "Palette.h"
#include "PanelMenuStyle.h"
#include "Symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quillmere {

namespace {

// Row content: padded 10 leading, 8 trailing, 9 above and below; parts 10 apart.
constexpr int leadingPadding = 10;
// These sizes serve both heightFor(), which measures without a widget, and layoutChildren(), which
// places the parts. A size changed in just one of the two would make parts overlap or spill out.
constexpr int trailingPadding = 8;
constexpr int verticalPadding = 9;
constexpr int spacing = 10;
constexpr int arrowWidth = 26;
constexpr int arrowHeight = 18;
constexpr int arrowSpacing = 3;
constexpr int menuWidth = 26;
constexpr int menuHeight = 30;
constexpr int minimumRowHeight = 56;
// Inside the main part: rank frame, lamp, then the text column.
constexpr qreal minimumRankWidth = 16;
constexpr qreal lampSize = 32;
constexpr qreal separatorInset = 62;

// Joins the detail line in detailText() and again in the label's painting, which draws it as a run
// with a colour of its own.
const QString separatorText = QStringLiteral(" · ");
// Destructive: drawn in the alert colour.
const QString forgetText = QStringLiteral("Forget Device");

QFont nameFont(bool current)
{
    // The current device's name is heavier and so wider, and may need a second line where the
    // lighter one fits on one. Measuring and painting must pass the same flag.
    return KitFonts::system(13, current ? QFont::DemiBold : QFont::Medium);
}
QFont detailFont()
{
    return KitFonts::system(11);
}
QFont rankFont()
{
    return KitFonts::system(11, QFont::DemiBold);
}

// Wide enough for the list's last rank (three digits and more need more than
// 16), the same in every row so the lamps and names stay in line.
qreal rankWidth(const PriorityRowFacts& facts)
{
    // The count has at least as many digits as any rank in the list, and digits sit in even cells,
    // so measuring it once covers every row.
    return std::max(minimumRankWidth, std::ceil(TabularDigits::width(QString::number(facts.count), rankFont())));
}

qreal textLeft(const PriorityRowFacts& facts)
{
    // In the label's own coordinates, which start after the row's leading padding. With the
    // smallest rank column this is 16 + 10 + 32 + 10 = 68.
    return rankWidth(facts) + spacing + lampSize + spacing;
}

int labelWidth(int rowWidth)
{
    // A row 368 wide leaves 368 - 10 - 8 - 26 - 10 - 26 - 10 = 278 for the label, and 278 - 68 =
    // 210 of that for the text. The result is negative for a very narrow row, so layoutChildren()
    // clamps it.
    return rowWidth - leadingPadding - trailingPadding - menuWidth - spacing - arrowWidth - spacing;
}

// The name on at most two lines; a longer one loses its middle on the second line.
QStringList nameLines(const QString& name, const QFont& font, qreal width)
{
    // Without room there is nothing to wrap; the name counts as one line, which still gives the
    // row a sensible height.
    if (width <= 0)
        return {name};
    QTextLayout layout(name, font);
    QTextOption option;
    // Breaks inside a word when the word alone is wider than the column, so a long name without
    // spaces wraps too.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    // createLine() returns an invalid line once the text is used up. Each line needs its width
    // before the next is created, because that width decides where the next one starts.
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    // An empty name ends here as well and counts as one line.
    if (lines.size() <= 1)
        return {name};
    // Wrapping leaves the space at the break on the first line; trimming takes it off.
    const QString first = name.mid(lines[0].textStart(), lines[0].textLength()).trimmed();
    // Everything after the first line, not just the second. If "aaa", "bbb", "ccc" and "ddd" each
    // fill a line, the rest is "bbb ccc ddd", which then loses its middle until it fits on one
    // line.
    const QString rest = name.mid(lines[1].textStart()).trimmed();
    if (lines.size() == 2)
        return {first, rest};
    return {first, QFontMetricsF(font).elidedText(rest, Qt::ElideMiddle, width)};
}

qreal lineHeight(const QFont& font)
{
    // Rounded up, so that measuring and painting step by the same whole pixels.
    return std::ceil(QFontMetricsF(font).height());
}

qreal textBlockHeight(const PriorityRowFacts& facts, qreal width)
{
    const QFont font = nameFont(facts.current);
    // A name on two lines of 16 above a detail line of 14 takes 32 + 2 + 14 = 48. The gap of 2 is
    // repeated in the label's paintEvent() and in nameEditorRect().
    return nameLines(facts.name, font, width).size() * lineHeight(font) + 2 + lineHeight(detailFont());
}

QString plainMenuText(const QString& text)
{
    // A single & in a menu text marks the next character as its shortcut and is not shown;
    // doubled, it appears as a plain &.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Runs a model change on the next turn of the event loop: assistive
// technologies call in from outside it.
void later(QWidget* widget, std::function<void()> work)
{
    QPointer<QWidget> guard(widget);
    // The widget is the context of the queued call, so Qt drops the call if the widget is deleted
    // first; the guard tests the same thing again when the work runs.
    QMetaObject::invokeMethod(
        widget,
        [guard, work = std::move(work)] {
            if (guard)
                work();
        },
        Qt::QueuedConnection);
}

// A row reads as one element: "<name>, priority <n>", its state as the value,
// and the reordering actions.
class RowLabelInterface : public QAccessibleWidget {
public:
    explicit RowLabelInterface(QWidget* widget)
        : QAccessibleWidget(widget,
                            static_cast<PriorityRowLabel*>(widget)->facts().connected ? QAccessible::Button
                                                                                      : QAccessible::StaticText)
    {
    }

    PriorityRowLabel* label() const { return static_cast<PriorityRowLabel*>(object()); }

    QAccessible::Role role() const override
    {
        // Asked live, because the role given to the base class is fixed when the interface is
        // made, while the device can connect or drop out later.
        return label()->facts().connected ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        const PriorityRowFacts& facts = label()->facts();
        switch (t) {
        case QAccessible::Name:
            return facts.accessibleName();
        case QAccessible::Value:
            return facts.accessibleValue();
        case QAccessible::Description:
            // The AT-SPI bridge passes no text value on: the state is told here too.
            return facts.connected ? facts.accessibleValue()
                    + QStringLiteral(". Uses this %1 and pauses automatic switching. Drag to reorder.").arg(facts.kind)
                                   : facts.accessibleValue();
        default:
            return {};
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Offline rows can be focused too, so the state says so whatever the facts are.
        state.focusable = true;
        return state;
    }

    // Its parts (lamp, texts) are not read on their own.
    int childCount() const override { return 0; }
    // Goes together with childCount() and indexOfChild(): the three have to tell the same story,
    // or a reader would be led to a child it cannot reach.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override
    {
        QStringList names;
        // Pressing is offered only while it would do something, so the list of actions changes
        // with the facts. The reordering actions do not depend on the connection.
        if (label()->facts().isClickable())
            names << pressAction();
        names << PriorityRowLabel::moveUpAction << PriorityRowLabel::moveDownAction
              << PriorityRowLabel::makeFirstAction;
        return names;
    }

    QString localizedActionName(const QString& name) const override
    {
        // The names listed above are already readable words, so they serve as their own labels;
        // other names go to the base class.
        return actionNames().contains(name) ? name : QAccessibleWidget::localizedActionName(name);
    }

    QString localizedActionDescription(const QString& name) const override
    {
        return actionNames().contains(name) ? name : QAccessibleWidget::localizedActionDescription(name);
    }

    void doAction(const QString& name) override
    {
        // Turns away names not offered at this moment. performAction() tests again whether a press
        // is possible, since the device may go offline between this call and the queued work.
        if (!actionNames().contains(name))
            return;
        PriorityRowLabel* target = label();
        later(target, [target, name] { target->performAction(name); });
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* rowAccessibilityFactory(const QString& className, QObject* object)
{
    // Matched by the full class name with its namespace, so renaming either one means changing
    // this text. Null leaves other widgets to the other factories.
    if (object && object->isWidgetType() && className == QLatin1String("quillmere::PriorityRowLabel"))
        return new RowLabelInterface(static_cast<QWidget*>(object));
    return nullptr;
}

void installRowAccessibility()
{
    // Each label's constructor gets here, but the factory must be installed just once for the
    // process.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(rowAccessibilityFactory); });
}

} // namespace

QString PriorityRowFacts::accessibleName() const
{
    // The index starts at 0, so the first row reads as "priority 1".
    return name + QStringLiteral(", priority ") + QString::number(index + 1);
}

QString PriorityRowFacts::accessibleValue() const
{
    QStringList parts{transportLabel};
    // Current comes before connected, because a current device is usually connected as well and
    // the stronger word has to win. An excluded, connected device labelled USB reads "USB,
    // connected, excluded from automatic switching".
    parts << (current         ? QStringLiteral("current ") + kind
                  : connected ? QStringLiteral("connected")
                              : QStringLiteral("offline"));
    if (!enabled)
        parts << QStringLiteral("excluded from automatic switching");
    return parts.join(QStringLiteral(", "));
}

QString PriorityRowFacts::toolTip() const
{
    if (connected)
        return QStringLiteral("Use ") + name + QStringLiteral(" now and pause automatic switching. Drag to reorder.");
    return QStringLiteral("Offline · Drag to reorder: ") + name;
}

QString PriorityRowFacts::detailText() const
{
    // The same words are drawn as coloured runs in the label's paintEvent(), so a change of
    // wording has to be made in both places.
    QString text = transportLabel + separatorText
        + (current         ? QStringLiteral("Current ") + kind
               : connected ? QStringLiteral("Connected")
                           : QStringLiteral("Offline"));
    if (!enabled)
        text += separatorText + QStringLiteral("Excluded");
    return text;
}

// The main part.

const QString PriorityRowLabel::moveUpAction = QStringLiteral("Move up");
// These texts are both the names shown to assistive technologies and the keys performAction()
// compares with.
const QString PriorityRowLabel::moveDownAction = QStringLiteral("Move down");
const QString PriorityRowLabel::makeFirstAction = QStringLiteral("Make first priority");

PriorityRowLabel::PriorityRowLabel(PriorityRow* row)
    : QWidget(row)
    , row_(row)
    , lamp_(new DeviceLamp(this))
{
    KitAccessibility::install();
    installRowAccessibility();
    lamp_->resize(int(lampSize), int(lampSize));
}

const PriorityRowFacts& PriorityRowLabel::facts() const
{
    // Reads the row's own facts, so the row has to store new facts before it calls factsChanged().
    return row_->facts();
}

void PriorityRowLabel::factsChanged()
{
    const PriorityRowFacts& f = facts();
    lamp_->setState(f.current, f.connected);
    // The lamp stands to the right of the rank column, which widens with the list's count, so new
    // facts can move it without a resize.
    placeLamp();
    setToolTip(f.toolTip());
    // Offline rows take focus too, so their state and actions can be reached.
    setFocusPolicy(Qt::TabFocus);
    update();
    // Told explicitly, because a custom painted widget gives assistive technologies no other sign
    // that its name or state has changed.
    KitAccessibility::notifyNameChanged(this);
    KitAccessibility::notifyValueChanged(this);
}

void PriorityRowLabel::performAction(const QString& name)
{
    // An unknown name, or a press while the device cannot be used, falls through without effect.
    if (name == moveUpAction)
        row_->requestMove(-1);
    else if (name == moveDownAction)
        row_->requestMove(1);
    else if (name == makeFirstAction)
        row_->requestMakeFirst();
    else if (name == QAccessibleActionInterface::pressAction() && facts().isClickable())
        emit activated();
}

void PriorityRowLabel::resizeEvent(QResizeEvent*)
{
    placeLamp();
}

void PriorityRowLabel::placeLamp()
{
    // In a row 66 high the label is 48 high, so the lamp starts at y (48 - 32) / 2 = 8, and at x
    // 16 + 10 = 26 with the smallest rank column.
    lamp_->move(int(rankWidth(facts()) + spacing), int(std::round((height() - lampSize) / 2)));
}

void PriorityRowLabel::paintEvent(QPaintEvent*)
{
    const PriorityRowFacts& f = facts();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(f.current ? Palette::brass(this) : Palette::secondaryInk(this));
    TabularDigits::draw(painter, QRectF(0, 0, rankWidth(f), height()), Qt::AlignRight | Qt::AlignVCenter,
                        QString::number(f.index + 1), rankFont());

    // The same width heightFor() measured with. Another value here could give the name more lines
    // than the row has room for.
    const qreal textWidth = width() - textLeft(f);
    const QFont font = nameFont(f.current);
    // While renaming, the editor stands where the name was.
    const bool editing = row_->isRenaming();
    // No lines while renaming; the block below then counts the editor's height in their place, so
    // the detail line stays right under the editor.
    const QStringList lines = editing ? QStringList() : nameLines(f.name, font, textWidth);
    const qreal nameLineHeight = lineHeight(font);
    const qreal detailHeight = lineHeight(detailFont());
    const qreal block =
        (editing ? PriorityRowNameEditor::editorHeight : lines.size() * nameLineHeight) + 2 + detailHeight;
    // The name and the detail are centred as one block: a block of 32 in a label 39 high starts at
    // round(3.5) = 4.
    qreal y = std::round((height() - block) / 2);
    if (editing)
        y += PriorityRowNameEditor::editorHeight;

    painter.setFont(font);
    painter.setPen(f.connected && f.enabled ? Palette::ink(this) : Palette::secondaryInk(this));
    for (const QString& line : lines) {
        // A line that already fits comes back unchanged; this catches one that nameLines()
        // returned whole.
        painter.drawText(QRectF(textLeft(f), y, textWidth, nameLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(line, Qt::ElideMiddle, textWidth));
        y += nameLineHeight;
    }
    y += 2;

    // The detail, one styled line: transport · state [· Excluded].
    const QFont detail = detailFont();
    const QFontMetricsF metrics(detail);
    painter.setFont(detail);
    struct Run {
        QString text;
        QColor color;
    };
    // Several runs instead of one string, because each part has its own colour. The order follows
    // detailText().
    QList<Run> runs{{f.transportLabel, Palette::secondaryInk(this)}, {separatorText, Palette::tertiaryInk(this)}};
    if (f.current)
        runs.append({QStringLiteral("Current ") + f.kind, Palette::brass(this)});
    else
        runs.append(
            {f.connected ? QStringLiteral("Connected") : QStringLiteral("Offline"), Palette::secondaryInk(this)});
    if (!f.enabled) {
        runs.append({separatorText, Palette::tertiaryInk(this)});
        runs.append({QStringLiteral("Excluded"), Palette::secondaryInk(this)});
    }
    qreal x = textLeft(f);
    for (const Run& run : runs) {
        // Each run gets what the earlier ones left over. One that does not fit is shortened with
        // an ellipsis, and the loop stops when no room remains.
        const qreal room = width() - x;
        if (room <= 0)
            break;
        const qreal advance = metrics.horizontalAdvance(run.text);
        const QString shown = advance <= room ? run.text : metrics.elidedText(run.text, Qt::ElideRight, room);
        painter.setPen(run.color);
        painter.drawText(QRectF(x, y, room, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // Moves on by what was drawn, not by the full text, so a shortened run does not leave a
        // gap behind it.
        x += metrics.horizontalAdvance(shown);
    }

    if (hasFocus())
        KitPainting::paintFocusRing(painter, QRectF(rect()), 5);
}

QRect PriorityRowLabel::nameEditorRect() const
{
    const PriorityRowFacts& f = facts();
    // The same block as in paintEvent() while renaming. If the two differed, the detail line would
    // run into the editor or drift away from it.
    const qreal block = PriorityRowNameEditor::editorHeight + 2 + lineHeight(detailFont());
    // Its text lines up with the name's.
    constexpr int inset = 6;
    // Starts 6 to the left of the name: at 62 when the name stands at 68. The width reaches to the
    // label's right edge and never drops below 0.
    const int left = int(textLeft(f)) - inset;
    return QRect(left, int(std::round((height() - block) / 2)), std::max(0, width() - left),
                 PriorityRowNameEditor::editorHeight);
}

void PriorityRowLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Left to the parent, so that other buttons neither start a drag nor use the device.
        event->ignore();
        return;
    }
    pressed_ = true;
    dragging_ = false;
    // Kept in global coordinates, because the row, and this label with it, moves under the pointer
    // during a drag.
    pressGlobal_ = event->globalPosition();
    event->accept();
}

void PriorityRowLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) {
        event->ignore();
        return;
    }
    const QPointF global = event->globalPosition();
    // Small movements still count as a click. Once the distance has been passed it is not tested
    // again, so moving back to the starting point does not end the drag.
    if (!dragging_ && QLineF(pressGlobal_, global).length() < minimumDragDistance)
        return;
    if (!dragging_)
        setCursor(Qt::ClosedHandCursor);
    dragging_ = true;
    // Sends the press point along each time, so the receiver works out the whole distance and no
    // rounding adds up from step to step.
    emit dragMoved(pressGlobal_, global);
}

void PriorityRowLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button during a press or drag leaves it running; only the left button
    // ends it.
    if (!pressed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = false;
    if (dragging_) {
        // Cleared before the signal goes out, since its receiver may reorder the rows. Returning
        // right after keeps the end of a drag from also counting as a click.
        dragging_ = false;
        unsetCursor();
        emit dragReleased(event->globalPosition());
        return;
    }
    // Letting go outside the label is no click, so a press can be taken back.
    if (rect().contains(event->position().toPoint()) && facts().isClickable())
        emit activated();
}

void PriorityRowLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // On a row that cannot be used these keys go on to the base class, which leaves them for the
    // parent.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && facts().isClickable()) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The name editor.

PriorityRowNameEditor::PriorityRowNameEditor(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(2, 0, 2, 0);
    // The label counts on this exact height when it centres the editor and the detail line.
    setFixedHeight(editorHeight);
    setMaxLength(200);
    connect(&AppearanceSettings::shared(), &AppearanceSettings::changed, this, [this] { update(); });
}

bool PriorityRowNameEditor::event(QEvent* event)
{
    // Escape and Return belong to the editor, not to a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent() then takes.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void PriorityRowNameEditor::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Taken here: Escape would otherwise close the panel.
        event->accept();
        // True for Return and Enter, which keep the text, and false for Escape, which drops it.
        emit finished(key != Qt::Key_Escape);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PriorityRowNameEditor::focusOutEvent(QFocusEvent* event)
{
    // Leaving the editor keeps the typed name just as Return does.
    QLineEdit::focusOutEvent(event);
    // A menu of its own (the text's context menu) takes the focus for a moment.
    if (event->reason() != Qt::PopupFocusReason && isVisible())
        emit finished(true);
}

void PriorityRowNameEditor::paintEvent(QPaintEvent* event)
{
    {
        // In a block of its own, so that this painter ends before QLineEdit::paintEvent() opens
        // another one on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = KitPainting::roundedRect(QRectF(rect()), 5);
        painter.fillPath(shape, Palette::well(this));
        KitPainting::strokeInside(painter, shape, Palette::brass(this), 1);
    }
    QPalette colours = palette();
    // A transparent base lets the rounded shape drawn above show through the text field.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::ink(this));
    colours.setColor(QPalette::PlaceholderText, Palette::tertiaryInk(this));
    colours.setColor(QPalette::Highlight, withOpacity(Palette::brassFill(this), 0.35));
    colours.setColor(QPalette::HighlightedText, Palette::ink(this));
    // Set only when something differs: setting a palette asks for another paint, so doing it each
    // time would make the editor repaint without end.
    if (colours != palette())
        setPalette(colours);
    QLineEdit::paintEvent(event);
}

// The menu button.

PriorityRowMenuButton::PriorityRowMenuButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Reached with Tab but not focused by a click, so opening the menu with the mouse does not
    // move the focus.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Device options"));
    setFixedSize(menuWidth, menuHeight);
}

void PriorityRowMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = rect();
    AmpPushButtonFace::paint(painter, face, false, false);
    Symbols::paint(painter, face, QStringLiteral("ellipsis"), 13, QColor(Palette::plateInk), QFont::DemiBold);
    if (hasFocus())
        KitPainting::paintFocusRing(painter, face, 3);
}

void PriorityRowMenuButton::keyPressEvent(QKeyEvent* event)
{
    if (KitKeys::pressOnReturn(this, event))
        return;
    QAbstractButton::keyPressEvent(event);
}

// The row.

PriorityRow::PriorityRow(std::string uid, QWidget* clipFrame, QWidget* parent)
    : QWidget(parent)
    , uid_(std::move(uid))
    , clipFrame_(clipFrame)
    , label_(new PriorityRowLabel(this))
    , up_(new AmpPushButton(this))
    , down_(new AmpPushButton(this))
    , menuButton_(new PriorityRowMenuButton(this))
    , y_(new SpringValue(0, this))
    , highlight_(new SpringValue(0, this))
{
    up_->setSymbol(QStringLiteral("chevron.up"), 10, QFont::Bold);
    down_->setSymbol(QStringLiteral("chevron.down"), 10, QFont::Bold);
    for (AmpPushButton* arrow : {up_, down_})
        arrow->setFixedSize(arrowWidth, arrowHeight);
    up_->setToolTip(QStringLiteral("Move up in priority"));
    down_->setToolTip(QStringLiteral("Move down in priority"));
    connect(up_, &QAbstractButton::clicked, this, [this] { emit moveRequested(-1); });
    connect(down_, &QAbstractButton::clicked, this, [this] { emit moveRequested(1); });
    connect(label_, &PriorityRowLabel::activated, this, &PriorityRow::useNowRequested);
    connect(label_, &PriorityRowLabel::dragMoved, this, &PriorityRow::dragMoved);
    connect(label_, &PriorityRowLabel::dragReleased, this, &PriorityRow::dragReleased);

    connect(menuButton_, &QAbstractButton::clicked, this, &PriorityRow::showMenu);

    // The spring runs in fractions while widgets sit on whole pixels, so the row moves to the
    // rounded value and keeps its x.
    connect(y_, &SpringValue::changed, this, [this](qreal y) { move(x(), int(std::round(y))); });
    connect(highlight_, &SpringValue::changed, this, [this] { update(); });
}

void PriorityRow::setFacts(const PriorityRowFacts& facts)
{
    // hasFacts_ lets the first call through even when the given facts equal the defaults; without
    // it such a row would stay without texts and lamp state.
    if (hasFacts_ && facts == facts_)
        return;
    hasFacts_ = true;
    if (facts.name != facts_.name || facts.current != facts_.current)
        measuredWidth_ = -1;
    facts_ = facts;
    updateTexts();
    label_->factsChanged();
    updateMenu();
    update();
}

void PriorityRow::updateTexts()
{
    // The arrows at the two ends are disabled, as there is no place beyond them to move to.
    up_->setEnabled(!facts_.isFirst());
    down_->setEnabled(!facts_.isLast());
    up_->setAccessibleName(QStringLiteral("Move ") + facts_.name + QStringLiteral(" up"));
    down_->setAccessibleName(QStringLiteral("Move ") + facts_.name + QStringLiteral(" down"));
    menuButton_->setAccessibleName(QStringLiteral("Options for ") + facts_.name);
}

// Built when first needed: most rows never open theirs.
void PriorityRow::ensureMenu()
{
    // Runs once per row; later calls return here with the menu and its actions kept.
    if (menu_)
        return;
    menu_ = new QMenu(this);
    // Gets the same constant as the entry added below, so the styled text and the entry's text
    // stay equal.
    PanelMenuStyle::apply(menu_, forgetText);
    useNow_ = menu_->addAction(plainMenuText(QStringLiteral("Use Now & Pause Automatic Switching")));
    makeFirst_ = menu_->addAction(QStringLiteral("Make First Priority"));
    menu_->addSeparator();
    include_ = menu_->addAction(QStringLiteral("Include in Automatic Switching"));
    include_->setCheckable(true);
    menu_->addSeparator();
    rename_ = menu_->addAction(QStringLiteral("Rename…"));
    useOwnName_ = menu_->addAction(plainMenuText(QStringLiteral("Use the device's name")));
    hide_ = menu_->addAction(QStringLiteral("Hide"));
    forgetSeparator_ = menu_->addSeparator();
    forget_ = menu_->addAction(forgetText);
    connect(useNow_, &QAction::triggered, this, [this] { emit useNowRequested(); });
    connect(makeFirst_, &QAction::triggered, this, [this] { emit makeFirstRequested(); });
    // Qt toggles a checkable action before it sends triggered(), so `checked` is already the state
    // the user asked for.
    connect(include_, &QAction::triggered, this, [this](bool checked) { emit enabledChangeRequested(checked); });
    connect(forget_, &QAction::triggered, this, [this] { emit forgetRequested(); });
    // After the menu has closed and given the focus back.
    connect(rename_, &QAction::triggered, this,
            [this] { QMetaObject::invokeMethod(this, &PriorityRow::startRenaming, Qt::QueuedConnection); });
    // An empty name stands for the device's own name.
    connect(useOwnName_, &QAction::triggered, this, [this] { emit renameRequested(QString()); });
    connect(hide_, &QAction::triggered, this, [this] { emit hideRequested(); });
    // Facts that arrived before the menu existed went past updateMenu(), so its entries are
    // brought up to date here.
    updateMenu();
}

void PriorityRow::updateMenu()
{
    if (!menu_)
        return;
    useNow_->setEnabled(facts_.isClickable());
    makeFirst_->setEnabled(!facts_.isFirst());
    // setChecked() does not send triggered(), so showing the list's state does not send a request
    // back to it.
    include_->setChecked(facts_.enabled);
    useOwnName_->setVisible(facts_.renamed);
    // Forget is offered for offline devices only. Its separator is hidden with it, so that no
    // stray line ends the menu.
    forgetSeparator_->setVisible(!facts_.connected);
    forget_->setVisible(!facts_.connected);
}

QMenu* PriorityRow::menu()
{
    // Like the action accessors below, builds the menu first, so the caller gets a usable pointer
    // even before the menu has been opened.
    ensureMenu();
    return menu_;
}

QAction* PriorityRow::useNowAction()
{
    ensureMenu();
    return useNow_;
}

QAction* PriorityRow::makeFirstAction()
{
    ensureMenu();
    return makeFirst_;
}

QAction* PriorityRow::includeAction()
{
    ensureMenu();
    return include_;
}

QAction* PriorityRow::forgetAction()
{
    ensureMenu();
    return forget_;
}

QAction* PriorityRow::renameAction()
{
    ensureMenu();
    return rename_;
}

QAction* PriorityRow::useOwnNameAction()
{
    ensureMenu();
    return useOwnName_;
}

QAction* PriorityRow::hideAction()
{
    ensureMenu();
    return hide_;
}

bool PriorityRow::isRenaming() const
{
    // isHidden() tells whether the editor itself was hidden. isVisible() would also turn false
    // when the panel around it is hidden, and a running rename would look finished.
    return nameEditor_ && !nameEditor_->isHidden();
}

void PriorityRow::startRenaming()
{
    if (!nameEditor_) {
        nameEditor_ = new PriorityRowNameEditor(label_);
        // Connected once, together with the editor, which is kept and reused for later renames.
        // Connecting at each start would send a rename several times.
        connect(nameEditor_, &PriorityRowNameEditor::finished, this, [this](bool keep) {
            // One rename can report its end twice, for instance by Return and then by the loss of
            // focus; the second report finds the editor hidden and stops here.
            if (!isRenaming())
                return;
            // Take a device shown as "Desk" whose own name is "Speakers". Typing "Hall" sends
            // "Hall", typing "Speakers" or nothing sends an empty name, and leaving "Desk" sends
            // nothing.
            const QString text = nameEditor_->text().trimmed();
            // Read before the editor is hidden, because hiding takes its focus away. The label
            // gets the focus only if the editor still had it; otherwise it stays where the user
            // has moved it.
            const bool focused = nameEditor_->hasFocus();
            stopRenaming();
            if (focused)
                label_->setFocus(Qt::OtherFocusReason);
            // An unchanged name is no rename: the device keeps the name it had.
            if (keep && text != facts_.name)
                emit renameRequested(text == facts_.ownName ? QString() : text);
        });
    }
    // Set at each start, since the device may have become current, and its name heavier, since the
    // last rename.
    nameEditor_->setFont(nameFont(facts_.current));
    nameEditor_->setPlaceholderText(facts_.ownName);
    nameEditor_->setAccessibleName(QStringLiteral("Name for ") + facts_.name);
    nameEditor_->setAccessibleDescription(
        QStringLiteral("Return keeps the name, Escape cancels. Empty gives the device its own name."));
    nameEditor_->setText(facts_.name);
    // With the whole name selected, typing replaces it.
    nameEditor_->selectAll();
    placeNameEditor();
    nameEditor_->show();
    // Comes after show(), because a hidden widget cannot take the focus at once.
    nameEditor_->setFocus(Qt::OtherFocusReason);
    label_->update();
}

void PriorityRow::stopRenaming()
{
    if (!isRenaming())
        return;
    nameEditor_->hide();
    // The label left the name out while the editor was open and has to draw it again.
    label_->update();
}

void PriorityRow::placeNameEditor()
{
    if (nameEditor_)
        nameEditor_->setGeometry(label_->nameEditorRect());
}

void PriorityRow::showMenu()
{
    ensureMenu();
    // popup() returns at once and leaves the event loop running, so the row can still get new
    // facts while its menu is open.
    menu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height() + 2)));
}

int PriorityRow::heightFor(const PriorityRowFacts& facts, int width)
{
    // Text is one of four parts and the tallest decides. With name lines of 16 and a detail line
    // of 14, a short name needs 32, less than the arrows' 2 * 18 + 3 = 39, so the row is 39 + 18 =
    // 57 high. A name on two lines needs 48 and gives 66.
    const qreal text = textBlockHeight(facts, labelWidth(width) - textLeft(facts));
    const qreal arrows = 2 * arrowHeight + arrowSpacing;
    const qreal content = std::max({lampSize, text, arrows, qreal(menuHeight)});
    return std::max(minimumRowHeight, int(std::ceil(content)) + 2 * verticalPadding);
}

int PriorityRow::heightAt(int width) const
{
    // Wrapping a name is costly and the list asks at each layout, so the last height is kept for
    // as long as the width stays the same.
    if (width != measuredWidth_) {
        measuredHeight_ = heightFor(facts_, width);
        measuredWidth_ = width;
    }
    return measuredHeight_;
}

void PriorityRow::setLifted(bool lifted)
{
    if (lifted == lifted_)
        return;
    lifted_ = lifted;
    update();
}

void PriorityRow::setDropHighlighted(bool highlighted, bool animated)
{
    dropHighlighted_ = highlighted;
    // The spring runs between 0 and 1, and paintEvent() multiplies the highlight's opacity by its
    // value, so the colour fades in and out.
    highlight_->moveTo(highlighted ? 1 : 0, animated);
}

void PriorityRow::place(int width, int height, qreal y, bool animated)
{
    if (width != this->width() || height != this->height())
        resize(width, height);
    y_->moveTo(y, animated);
    // A jump moves the widget directly as well, in case the spring already stood at this value and
    // reports no change.
    if (!animated && this->y() != int(std::round(y)))
        move(0, int(std::round(y)));
}

qreal PriorityRow::targetY() const
{
    return y_->target();
}

bool PriorityRow::isMoving() const
{
    return y_->isMoving();
}

void PriorityRow::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void PriorityRow::layoutChildren()
{
    const int w = width();
    const int h = height();
    // In a row of 368 by 66 the label takes x 10 to 288. The arrows stand at x 298 with their tops
    // at 13 and 34, and the menu button at x 334, y 18.
    label_->setGeometry(leadingPadding, verticalPadding, std::max(0, labelWidth(w)), h - 2 * verticalPadding);
    // Follows the label's new geometry, because the editor's place is worked out from the label's
    // size.
    placeNameEditor();
    const int menuX = w - trailingPadding - menuWidth;
    const int arrowX = menuX - spacing - arrowWidth;
    const int arrowsTop = (h - (2 * arrowHeight + arrowSpacing)) / 2;
    up_->move(arrowX, arrowsTop);
    down_->move(arrowX, arrowsTop + arrowHeight + arrowSpacing);
    menuButton_->move(menuX, (h - menuHeight) / 2);
}

void PriorityRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // mapFrom() below needs clipFrame_ to be an ancestor of this row.
    if (clipFrame_) {
        // Only rows reaching into the frame's rounded corners need its shape as a clip.
        const QPoint origin = mapFrom(clipFrame_, QPoint(0, 0));
        // The frame in the row's own coordinates. In a frame 180 high, a row 66 high at 114 sees
        // the frame's bottom at 65, which is below 66 + 12, so it is clipped. A row whose edges
        // stay at least 12 away from both ends skips the clip.
        const QRect frame = clipFrame_->rect().translated(origin);
        if (frame.top() > -12 || frame.bottom() < height() + 12)
            painter.setClipPath(KitPainting::roundedRect(QRectF(frame), 12));
    }
    const QRectF area = rect();
    // Opaque, so the rows and the shadow beneath do not show through a lifted row.
    if (lifted_)
        painter.fillRect(area, Palette::surface(this));
    // Half way through the fade the value is 0.5 and the opacity 0.08.
    if (highlight_->value() > 0)
        painter.fillRect(area, withOpacity(Palette::brassFill(this), 0.16 * highlight_->value()));
    if (facts_.current) {
        painter.fillRect(area, withOpacity(Palette::brassFill(this), 0.08));
        // A bar 3 wide at the left edge, 12 short of the row at top and bottom: 42 high in a row
        // of 66.
        const QRectF capsule(0, 12, 3, area.height() - 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::brassFill(this));
        painter.drawRoundedRect(capsule, 1.5, 1.5);
    }
    // Drawn at the top of each row except the first, so the lines fall between rows. It comes
    // after the fills, which would otherwise tint it.
    if (facts_.index > 0)
        painter.fillRect(QRectF(separatorInset, 0, area.width() - separatorInset, 1), Palette::hairline(this));
}

} // namespace quillmere
