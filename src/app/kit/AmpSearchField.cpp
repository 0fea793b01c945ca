/*
 * Combines a search symbol, a line edit and a clear button in a painted frame. The button's
 * visibility follows the edit's text through textChanged, so a click on it and Escape both only
 * have to clear the edit. An event filter on the edit and the button handles Escape and replaces
 * the button's own painting.
 */
#include "AmpSearchField.h"

#include "AmpPushButton.h"
#include "KitFonts.h"
#include "KitPainting.h"
#include "Palette.h"
#include "SymbolView.h"
#include "Symbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace quillmere {

AmpSearchField::AmpSearchField(const QString& placeholder, const QString& name, const QString& clearName,
                               QWidget* parent)
    : QWidget(parent)
    , edit_(new QLineEdit(this))
    , clear_(new AmpPushButton(this))
{
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(7);
    layout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 12, KitColor(Palette::plateInk, 0.55), this));
    layout->addWidget(edit_, 1);
    layout->addWidget(clear_);
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setAccessibleName(name);
    edit_->setFont(KitFonts::system(12));
    QPalette palette = edit_->palette();
    // The edit gets no background of its own, letting the rounded box from paintEvent() show
    // through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor(Palette::plateInk));
    palette.setColor(QPalette::PlaceholderText, withOpacity(Palette::plateInk, 0.45));
    palette.setColor(QPalette::Highlight, withOpacity(Palette::brassLight, 0.45));
    edit_->setPalette(palette);
    clear_->setAccessibleName(clearName);
    clear_->setToolTip(clearName);
    clear_->setFixedSize(16, 16);
    clear_->setCursor(Qt::ArrowCursor);
    clear_->hide();
    // A plain symbol, not a push-button cap.
    clear_->installEventFilter(this);
    edit_->installEventFilter(this);
    connect(clear_, &QAbstractButton::clicked, edit_, [this] {
        edit_->clear();
        // Clearing hides the button that was just clicked, so the keyboard focus is put back in
        // the edit for further typing.
        edit_->setFocus(Qt::OtherFocusReason);
    });
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
}

bool AmpSearchField::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps AmpPushButton from painting its cap. Hover and press changes still show
    // up here, as the button asks for a repaint with update().
    if (watched == clear_ && event->type() == QEvent::Paint) {
        QPainter painter(clear_);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(clear_->rect()), QStringLiteral("xmark.circle.fill"), 12,
                       withOpacity(Palette::plateInk, clear_->isDown() || clear_->hasFocus() ? 0.9 : 0.65));
        if (clear_->hasFocus())
            KitPainting::paintFocusRing(painter, QRectF(clear_->rect()), 8);
        return true;
    }
    // Escape is consumed only while there is text; with an empty edit it travels on, so a
    // surrounding widget can react to it.
    if (watched == edit_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !edit_->text().isEmpty()) {
        edit_->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AmpSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.7)));
    painter.drawRoundedRect(outer, 3, 3);
    painter.setPen(QPen(withOpacity(Palette::brassLight, 0.3), 0.8));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 0.8 pen, with the radius reduced by the same 0.4 so that the line runs
    // parallel to the box.
    painter.drawRoundedRect(outer.adjusted(0.4, 0.4, -0.4, -0.4), 2.6, 2.6);
}

} // namespace quillmere
