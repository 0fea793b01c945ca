/*
 * Puts a title above a wrapping caption, with a switch at the right. The on state lives only in
 * the switch, which isOn and setOn go through, and the caption only in its label, with a copy as
 * the tooltip. The row's toggled signal follows the switch's clicked signal.
 */
#include "SettingRow.h"

#include "AmpToggle.h"
#include "KitFonts.h"
#include "KitText.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillmere {

SettingRow::SettingRow(const QString& title, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , title_(new KitText(title, KitFonts::system(13), Palette::ink))
    , caption_(new KitText(caption, KitFonts::system(11.5), Palette::secondaryInk))
    , toggle_(new AmpToggle(title))
{
    caption_->setWordWrap(true);
    toggle_->setToolTip(caption);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(title_);
    texts->addWidget(caption_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // The labels were created without a parent; joining the row's layout makes this widget their
    // owner. The stretch of 1 gives the texts all spare width.
    row->addLayout(texts, 1);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);

    connect(toggle_, &AmpToggle::clicked, this, [this] { emit toggled(toggle_->isChecked()); });
}

QString SettingRow::caption() const
{
    return caption_->text();
}

void SettingRow::setCaption(const QString& caption)
{
    // Label and tooltip are separate copies, so both have to be set.
    caption_->setText(caption);
    toggle_->setToolTip(caption);
}

bool SettingRow::isOn() const
{
    return toggle_->isChecked();
}

void SettingRow::setOn(bool on)
{
    toggle_->setChecked(on);
}

} // namespace quillmere
