/*
 * Shows the choices as rows in a pop-up and turns clicks and keys into chosen, cancelled and
 * dismissed signals. Keys pressed on a row are caught by eventFilter() and resent to the key
 * catcher, whose requests come back as moveFocus(), select() and cancel(). The highlight lives in
 * focusedID_, which setFocusedID() and the filter keep in step with the rows and the real keyboard
 * focus. The constructor sizes the list fully; scrolling to the selection and taking focus wait
 * for showEvent(). The list does not close itself on a choice or on cancel: its owner does that on
 * the signals.
 */
#include "AmpSelectionList.h"

#include "AmpMenuKeyboardInput.h"
#include "AmpMenuRow.h"
#include "AppearanceSettings.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "Palette.h"
#include "Surfaces.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

constexpr qreal HeaderPadding = 12;

// The brass strip with the upper-case title and a screw.
class SelectionListHeader : public QWidget {
public:
    SelectionListHeader(const QString& title, QWidget* parent)
        : QWidget(parent)
        , title_(title.toUpper())
    {
        // The padding counts twice and the content is at least 9 high, so the strip is never lower
        // than 33; a font height of 11.2 gives 35.2, rounded up to 36.
        setFixedHeight(int(std::ceil(2 * HeaderPadding + qMax(QFontMetricsF(headerFont()).height(), 9.0))));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        AmpBrassSurface::paint(painter, rect());
        const qreal screw = AmpPanelScrew::Diameter;
        AmpPanelScrew::paint(painter, QPointF(width() - HeaderPadding - screw / 2, height() / 2.0));
        painter.setFont(headerFont());
        painter.setPen(QColor(Palette::faceInk));
        // Leaves room for both paddings, the screw and a gap of 8 before it; a longer title is
        // elided instead of running under the screw.
        const qreal textWidth = width() - 2 * HeaderPadding - screw - 8;
        painter.drawText(QRectF(HeaderPadding, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(headerFont()).elidedText(title_, Qt::ElideRight, textWidth));
    }

    static QFont headerFont() { return KitFonts::system(9, QFont::Bold, 1.3); }

private:
    QString title_;
};

constexpr const char* ScrollBarStyle =
    "QScrollBar:vertical { background: transparent; width: 9px; margin: 2px 2px 2px 0; }"
    "QScrollBar::handle:vertical { background: rgba(243, 238, 227, 90); border-radius: 3px; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";

} // namespace

int AmpSelectionList::scrollHeight(qsizetype optionCount)
{
    // Three rows give 179; six would give 344 and are held at 320, after which the area scrolls.
    // The 14 equals the content's top and bottom margins of 7. The limit is applied before
    // narrowing to int.
    return int(qMin<qsizetype>(55 * optionCount + 14, 320));
}

std::optional<QString> AmpSelectionList::movedFocus(const AmpChoices& options, const std::optional<QString>& focused,
                                                    int step)
{
    if (options.isEmpty())
        return std::nullopt;
    // With no focused id, or one that no option has, the step counts from the first row: a step of
    // 1 then lands on the second.
    qsizetype index = 0;
    if (focused) {
        for (qsizetype i = 0; i < options.size(); ++i) {
            if (options[i].id == *focused) {
                index = i;
                break;
            }
        }
    }
    // The ends stop the movement, there is no wrapping: in a list of four, a step of 1 from index
    // 3 gives 4, which is bound back to 3.
    const qsizetype moved = qBound<qsizetype>(0, index + step, options.size() - 1);
    return options[moved].id;
}

std::optional<QString> AmpSelectionList::chosenID(const AmpChoices& options, const std::optional<QString>& focused)
{
    if (focused)
        return focused;
    // Without a highlight, a select takes the first option.
    if (!options.isEmpty())
        return options.first().id;
    return std::nullopt;
}

AmpSelectionList::AmpSelectionList(const QString& title, const QString& selection, const AmpChoices& options,
                                   QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , title_(title)
    , selection_(selection)
    , options_(options)
    , scrollArea_(new QScrollArea(this))
    , keyboardInput_(new AmpMenuKeyboardInput(this))
{
    AppearanceSettings::forceAppearance(this, Appearance::Dark);
    // The press that closes the pop-up is not passed on to the widget under it. Otherwise a click
    // on the button that opened the list could close it and open it again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    setAccessibleName(title);

    // The catcher lies behind everything and fills the list.
    keyboardInput_->lower();
    connect(keyboardInput_, &AmpMenuKeyboardInput::moveRequested, this, &AmpSelectionList::moveFocus);
    connect(keyboardInput_, &AmpMenuKeyboardInput::selectRequested, this, &AmpSelectionList::select);
    connect(keyboardInput_, &AmpMenuKeyboardInput::cancelRequested, this, &AmpSelectionList::cancel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1); // room for the brass edge
    column->setSpacing(0);
    // The list takes exactly its layout's size: 288 for header and scroll area plus 1 on each side
    // makes the full Width of 290.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* header = new SelectionListHeader(title, this);
    header->setFixedWidth(Width - 2);
    column->addWidget(header);

    // Has no parent yet; setWidget() below hands it to the scroll area, which then owns it along
    // with the rows.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(7, 7, 7, 7);
    stack->setSpacing(3);
    for (const AmpChoice& option : options_) {
        auto* row = new AmpMenuRow(option.id, option.title, option.detail, content);
        row->setSelected(option.id == selection_);
        // The id is captured by value, since the loop's reference is gone by the time a row is
        // clicked.
        connect(row, &AmpMenuRow::clicked, this, [this, id = option.id] { emit chosen(id); });
        row->installEventFilter(this);
        stack->addWidget(row);
        rows_.append(row);
    }
    // Takes up spare height, so that a few rows stay together at the top.
    stack->addStretch(1);

    scrollArea_->setWidget(content);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->verticalScrollBar()->setStyleSheet(QString::fromLatin1(ScrollBarStyle));
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->viewport()->setAutoFillBackground(false);
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->setFixedSize(Width - 2, scrollHeight(options_.size()));
    // setWidget turned the content's background on; the tolex shows through.
    content->setAutoFillBackground(false);
    column->addWidget(scrollArea_);

    // The list is still hidden here, so this only marks the row and scrolls to it; the keyboard
    // focus follows after showing.
    setFocusedID(selection_);
    // Gives the list its final size before it is shown, which a caller needs to place it by
    // size().
    adjustSize();
}

AmpMenuRow* AmpSelectionList::row(const QString& id) const
{
    for (AmpMenuRow* row : rows_) {
        if (row->id() == id)
            return row;
    }
    return nullptr;
}

void AmpSelectionList::setFocusedID(const std::optional<QString>& id)
{
    // Set before the focus moves: the FocusIn this causes then finds the same id in eventFilter()
    // and changes nothing more.
    focusedID_ = id;
    for (AmpMenuRow* row : rows_)
        row->setKeyboardFocused(id && row->id() == *id);
    if (id) {
        if (AmpMenuRow* focusedRow = row(*id))
            scrollArea_->ensureWidgetVisible(focusedRow, 0, 0);
    }
    if (isVisible())
        focusHighlightedRow();
}

void AmpSelectionList::focusHighlightedRow()
{
    AmpMenuRow* highlighted = focusedID_ ? row(*focusedID_) : nullptr;
    // An id without a row, or no id, leaves the focus on the catcher, so that the keys still work.
    QWidget* target = highlighted != nullptr ? static_cast<QWidget*>(highlighted) : keyboardInput_;
    if (!target->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
}

bool AmpSelectionList::eventFilter(QObject* watched, QEvent* event)
{
    auto* focusedRow = qobject_cast<AmpMenuRow*>(watched);
    if (focusedRow == nullptr)
        return QFrame::eventFilter(watched, event);
    // Tab or a click moved the focus: the highlight follows it.
    if (event->type() == QEvent::FocusIn && focusedID_ != focusedRow->id()) {
        focusedID_ = focusedRow->id();
        for (AmpMenuRow* each : rows_)
            each->setKeyboardFocused(each == focusedRow);
    }
    // The rows' keys are the list's: arrows, Return, Enter, Space and Escape.
    if (event->type() == QEvent::KeyPress) {
        // The flag is raised first, and what it says after the resend decides: an accepted key
        // stops here, an ignored one goes on to the row itself.
        event->setAccepted(true);
        QCoreApplication::sendEvent(keyboardInput_, event);
        return event->isAccepted();
    }
    return QFrame::eventFilter(watched, event);
}

void AmpSelectionList::moveFocus(int step)
{
    if (const auto moved = movedFocus(options_, focusedID_, step))
        setFocusedID(moved);
}

void AmpSelectionList::select()
{
    if (const auto id = chosenID(options_, focusedID_))
        emit chosen(*id);
}

void AmpSelectionList::cancel()
{
    emit cancelled();
}

void AmpSelectionList::centreOnSelection()
{
    AmpMenuRow* selected = row(selection_);
    if (!selected)
        return;
    // The rows have no valid positions until the layout has run, and the centre is read from them
    // next.
    if (QWidget* content = scrollArea_->widget())
        content->layout()->activate();
    const int rowCentre = selected->geometry().center().y();
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    // Half a viewport above the row's centre: for a viewport of 320, a centre at 400 scrolls to
    // 240, while a centre at 30 gives -130 and stays at the minimum of 0.
    bar->setValue(qBound(bar->minimum(), rowCentre - scrollArea_->viewport()->height() / 2, bar->maximum()));
}

void AmpSelectionList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    AmpTolex::paint(painter, rect());
    painter.setPen(QPen(withOpacity(Palette::brassLight, 0.30), 1));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half a pixel, the 1-wide line fills the outermost pixels, the margin the column
    // layout leaves free.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void AmpSelectionList::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Settles the viewport's height before centring uses it.
    layout()->activate();
    centreOnSelection();
    // After the key catcher's own request, once the window can take focus.
    QPointer<AmpSelectionList> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->focusHighlightedRow();
    });
}

void AmpSelectionList::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Hiding for whatever reason ends here, so an owner can rely on this signal to learn that the
    // list is gone.
    emit dismissed();
}

void AmpSelectionList::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The catcher is not in the layout, so its size has to follow by hand, and it goes back
    // beneath the rows and header.
    keyboardInput_->setGeometry(rect());
    keyboardInput_->lower();
}

} // namespace quillmere
