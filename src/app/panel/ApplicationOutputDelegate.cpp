/*
 * Draws each application row by filling one hidden row widget with the row's state, laying it out
 * at the row's size and rendering it into a pixmap, so the list needs a single set of child
 * widgets. Painting, hit testing and the selector rectangle share that widget through laidOut(),
 * so what it returns is good only until the next call. Row heights come from two separate
 * measuring texts and are cached per application id. The sums in rowHeight() have to match the
 * margins, spacings and fonts of the row's own layout; a change in one place needs the same change
 * in the other.
 */
#include "ApplicationOutputDelegate.h"

#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "EngineText.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "KitText.h"
#include "Palette.h"
#include "SymbolView.h"
#include "Symbols.h"
#include "editor/ApplicationIcons.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtMath>

namespace quillmere {

namespace {

// Used by the row's layout and by the two hand-written sums for the name's width. In a row 400
// wide the name gets 400 - 20 - 22 - 16 - 184 = 158.
constexpr int rowPadding = 10;
constexpr int iconExtent = 22;
constexpr int rowSpacing = 8;

} // namespace

// ---- The drawn row ----------------------------------------------------------

class ApplicationOutputRow::Icon : public QWidget {
public:
    explicit Icon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(iconExtent, iconExtent);
    }
    void setEntry(const std::string& path)
    {
        if (path == path_)
            return;
        path_ = path;
        update();
    }

protected:
    // Looked up only when drawn: rows scrolled out of sight never read their entry.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ApplicationIcons::shared().paint(painter, QRectF(rect()), path_);
    }

private:
    std::string path_;
};

// The second line of a row: an optional warning symbol and up to two lines of text. It hides
// itself when the text is empty, so the row's layout then gives it neither height nor spacing.
class ApplicationOutputRow::StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget* parent)
        : QWidget(parent)
        , symbol_(new SymbolView(QStringLiteral("exclamationmark.circle"), 10, Palette::alert, this))
        , text_(new KitText(QString(), KitFonts::system(10), Palette::secondaryInk, this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(symbol_, 0, Qt::AlignTop);
        layout->addWidget(text_, 1);
        text_->setWordWrap(true);
        text_->setMaximumLines(2);
    }
    // Needs set() to have run for the same row, because the symbol's visibility decides the text
    // width. The test is isHidden() and not isVisible(): the whole row is hidden while it is
    // drawn, so isVisible() would be false even for a symbol that shows. The 4 repeats the
    // layout's spacing.
    void fitWidth(int width)
    {
        const int textWidth = width - (symbol_->isHidden() ? 0 : symbol_->sizeHint().width() + 4);
        text_->setMinimumHeight(text_->heightForWidth(std::max(textWidth, 1)));
    }
    void set(const QString& text, bool warning)
    {
        symbol_->setVisible(warning);
        text_->setColor(warning ? KitColor(Palette::alert) : KitColor(Palette::secondaryInk));
        text_->setText(text);
        setVisible(!text.isEmpty());
    }

private:
    SymbolView* symbol_;
    KitText* text_;
};

ApplicationOutputRow::ApplicationOutputRow(QWidget* parent)
    : QWidget(parent)
    , icon_(new Icon(this))
    , name_(new KitText(QString(), KitFonts::system(12, QFont::Medium), Palette::ink, this))
    , selector_(new AmpSelector(QString(), ApplicationOutputsModel::originalChoiceID, {}, std::nullopt, this))
    , status_(new StatusLine(this))
{
    auto* layout = new QVBoxLayout(this);
    // One more below for the dividing line the row draws itself.
    layout->setContentsMargins(rowPadding, 7, rowPadding, 8);
    layout->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(rowSpacing);
    first->addWidget(icon_);
    first->addWidget(name_, 1);
    first->addWidget(selector_);
    layout->addLayout(first);
    layout->addWidget(status_);
    name_->setWordWrap(true);
    name_->setMaximumLines(2);
    selector_->setFixedWidth(ApplicationOutputDelegate::selectorWidth);
    selector_->setFocusPolicy(Qt::NoFocus);
    status_->hide();
    // Only drawn: the list's items are what assistive technologies read.
    KitAccessibility::hide(this);
}

// The widget still holds the values of the row drawn before, so each part is set again, empty ones
// included; a display title left out here would carry over to the next row. Only the options are
// compared first, since they are the same for all rows and this runs for each paint.
void ApplicationOutputRow::setState(const ApplicationOutputState& state, const AmpChoices& choices)
{
    if (selector_->options() != choices)
        selector_->setOptions(choices);
    state_ = state;
    icon_->setEntry(state.application.url);
    name_->setText(fromUtf8(state.application.name));
    selector_->setSelection(state.selection);
    selector_->setDisplayTitle(state.displayTitle);
    status_->set(state.statusLine, state.isWarning);
}

void ApplicationOutputRow::layOut(QSize size)
{
    resize(size);
    const int nameWidth =
        size.width() - 2 * rowPadding - iconExtent - 2 * rowSpacing - ApplicationOutputDelegate::selectorWidth;
    // The layout can't be asked for this width before it has run, so it is worked out by hand. The
    // lower bound of 1 keeps a very narrow view from asking for the height at a negative width.
    name_->setMinimumHeight(name_->heightForWidth(std::max(nameWidth, 1)));
    status_->fitWidth(size.width() - 2 * rowPadding);
    // Activating at once gives the children their geometry before this returns; render() and
    // selector()->geometry() read it straight afterwards and can't wait for a posted layout event.
    layout()->invalidate();
    layout()->activate();
}

void ApplicationOutputRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The tint stops one pixel short of the bottom, which keeps it from showing under the dividing
    // line.
    if (state_.hasAssignment)
        painter.fillRect(rect().adjusted(0, 0, 0, -1), withOpacity(Palette::brassFill(this), 0.045));
    // 40 is the left edge of the name: padding 10, icon 22 and spacing 8.
    painter.fillRect(QRect(40, height() - 1, width() - 40, 1), Palette::hairline(this));
}

// ---- Delegate ---------------------------------------------------------------

ApplicationOutputDelegate::ApplicationOutputDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , view_(view)
    , row_(new ApplicationOutputRow(view->viewport()))
    , nameMeasure_(new KitText(QString(), KitFonts::system(12, QFont::Medium), Palette::ink, view))
    , statusMeasure_(new KitText(QString(), KitFonts::system(10), Palette::secondaryInk, view))
{
    // Drawn through render(), never shown itself.
    row_->hide();
    row_->setAttribute(Qt::WA_DontShowOnScreen);
    // Font, wrapping and line limit match the row's name and status texts; otherwise measured
    // heights would differ from what is drawn.
    nameMeasure_->setWordWrap(true);
    nameMeasure_->setMaximumLines(2);
    nameMeasure_->hide();
    statusMeasure_->setWordWrap(true);
    statusMeasure_->setMaximumLines(2);
    statusMeasure_->hide();
    selectorHeight_ = row_->selector()->sizeHint().height();
}

// Null when the view has no model or one of another type. The public methods test for that before
// they use laidOut(), which does not.
const ApplicationOutputsModel* ApplicationOutputDelegate::model() const
{
    return qobject_cast<const ApplicationOutputsModel*>(view_->model());
}

// Expects a valid index and a model of the right type. It changes the shared widget although it is
// const, because only the pointer is a member.
ApplicationOutputRow& ApplicationOutputDelegate::laidOut(const QModelIndex& index, QSize size) const
{
    const auto* rows = model();
    row_->setState(rows->state(index.row()), rows->choices());
    row_->selector()->setSelected(openRow_ == index.row());
    row_->layOut(size);
    return *row_;
}

void ApplicationOutputDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (!model() || !index.isValid())
        return;
    ApplicationOutputRow& row = laidOut(index, option.rect.size());
    // Through a pixmap: rendering a widget straight into another's painter
    // places it by device pixels, which differ from the view's on scaled screens.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // Sized in device pixels: a 400 by 40 row at ratio 1.5 gets a 600 by 60 pixmap, which still
    // counts as 400 by 40 once its ratio is set.
    QPixmap drawn((QSizeF(option.rect.size()) * ratio).toSize());
    drawn.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents. Clearing it, and rendering with DrawChildren alone,
    // lets the view's background show through.
    drawn.fill(Qt::transparent);
    row.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawPixmap(option.rect.topLeft(), drawn);
    // The focused row shows the ring on its selector: Return or Space opens it.
    if (option.state & QStyle::State_HasFocus && view_->hasFocus()) {
        painter->save();
        KitPainting::paintFocusRing(*painter, QRectF(row.selector()->geometry().translated(option.rect.topLeft())), 3);
        painter->restore();
    }
}

// The first line is as high as its tallest part. With a selector 24 high, a one-line name of 15
// and no status, that is 7 + 24 + 8 = 39; a status line of 13 adds 4 + 13 and gives 56.
int ApplicationOutputDelegate::rowHeight(const ApplicationOutputState& state, int width) const
{
    const int nameWidth = width - 2 * rowPadding - iconExtent - 2 * rowSpacing - selectorWidth;
    nameMeasure_->setText(fromUtf8(state.application.name));
    int height = std::max({iconExtent, selectorHeight_, nameMeasure_->heightForWidth(std::max(nameWidth, 1))});
    if (!state.statusLine.isEmpty()) {
        // A warning loses the symbol's width and the gap of 4, as in StatusLine::fitWidth(), so
        // its text may wrap sooner.
        const int statusWidth = width - 2 * rowPadding - (state.isWarning ? qCeil(Symbols::extent(10)) + 4 : 0);
        statusMeasure_->setText(state.statusLine);
        height += 4 + statusMeasure_->heightForWidth(std::max(statusWidth, 1));
    }
    // 7 above, 7 below and the dividing line.
    return 7 + height + 8;
}

QSize ApplicationOutputDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* rows = model();
    if (!rows || !index.isValid())
        return {};
    const auto& state = rows->state(index.row());
    const int width = view_->viewport()->width();
    Measured& entry = measured_[fromUtf8(state.application.id)];
    // A new entry has width -1 and so is measured on first use. After that, only another viewport
    // width or a changed state costs a new text layout.
    if (entry.width != width || !(entry.state == state)) {
        entry.height = rowHeight(state, width);
        entry.width = width;
        entry.state = state;
    }
    return {width, entry.height};
}

// An unusable index or a row without a visible rectangle gives an empty rectangle. That contains
// no point, so hit tests need no check of their own.
QRect ApplicationOutputDelegate::selectorRect(const QModelIndex& index) const
{
    const QRect rect = view_->visualRect(index);
    if (!model() || !index.isValid() || rect.isEmpty())
        return {};
    return laidOut(index, rect.size()).selector()->geometry().translated(rect.topLeft());
}

void ApplicationOutputDelegate::setOpenRow(std::optional<int> row)
{
    if (openRow_ == row)
        return;
    openRow_ = row;
    // Repaints the whole viewport, since both the row that was open and the one that opens change
    // their look.
    view_->viewport()->update();
}

bool ApplicationOutputDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                                            const QModelIndex& index)
{
    // Other events return false and stay with the view, so a press still makes the row current.
    // The type check also makes the cast to QMouseEvent valid.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !selectorRect(index).contains(mouse->position().toPoint()))
        return false;
    emit outputListRequested(index);
    return true;
}

} // namespace quillmere
