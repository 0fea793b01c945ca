/*
 * Builds the settings card once and keeps its switches equal to what the model and the login item
 * controller report. A user's toggle goes to the model or the controller first; the matching sync
 * method then reads the state back into the rows, so a change that didn't take flips its switch
 * back. The same two sync methods fill the page at the end of construction. The page keeps
 * references to both objects and owns neither, so they have to outlive it.
 */
#include "panel/SettingsPage.h"

#include "core/PlatformTexts.h"
#include "core/SwitcherModel.h"
#include "desktop/LoginItemController.h"
#include "panel/PanelParts.h"
#include "panel/PanelTexts.h"

#include "HairlineRule.h"
#include "KitFonts.h"
#include "KitText.h"
#include "Palette.h"
#include "SectionLabel.h"
#include "SettingRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

// The widgets start without a parent; adding them to the layouts in the body hands them to the
// page's widget tree. The system sounds row gets an empty caption here because its text depends on
// the model, and the first syncFromModel fills it in.
SettingsPage::SettingsPage(SwitcherModel& model, LoginItemController& loginItem, bool hasRoutingController,
                           QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , loginItem_(loginItem)
    , hasRoutingController_(hasRoutingController)
    , done_(makeTextButton(QStringLiteral("DONE"), KitFonts::system(9, QFont::Bold, 0.6), 10, 25))
    , launchAtLogin_(new SettingRow(QStringLiteral("Launch at login"), fromUtf8(platformTexts::launchAtLoginCaption)))
    , loginError_(new KitText(QString(), KitFonts::system(11.5), Palette::alert))
    , systemSounds_(new SettingRow(QStringLiteral("Switch system sound effects too"), QString()))
    , displaySleep_(new SettingRow(QStringLiteral("Wait for a display that sleeps"),
                                   QStringLiteral("Waits up to 10 seconds, then moves on.")))
    , outputChanges_(new SettingRow(QStringLiteral("Notify when the output changes"),
                                    QStringLiteral("Only when automatic switching changes it.")))
    , outputsMicrophone_(new SettingRow(QStringLiteral("Use the output's microphone"),
                                        QStringLiteral("A headset's own microphone comes first while it plays.")))
    , explanation_(new KitText(PanelTexts::settingsExplanation(hasRoutingController), KitFonts::system(11),
                               Palette::secondaryInk))
{
    setObjectName(QStringLiteral("settingsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // 1. Heading.
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(2, 0, 2, 0);
    heading->setSpacing(8);
    heading->addWidget(new SectionLabel(QStringLiteral("Settings")), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    done_->setObjectName(QStringLiteral("doneButton"));
    heading->addWidget(done_, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    // 2. The card.
    auto* card = new PanelBox(Palette::surface, 12, KitColor(Palette::hairline), 1);
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    launchAtLogin_->setObjectName(QStringLiteral("launchAtLoginRow"));
    cardColumn->addWidget(launchAtLogin_);

    // The holder carries the error's margins, so hiding it removes the text and its 12 px bottom
    // gap together. syncFromLoginItem and shownLoginError reach it as loginError_'s parent widget,
    // so the text has to stay a direct child of it.
    auto* errorHolder = new QWidget;
    errorHolder->setObjectName(QStringLiteral("loginItemError"));
    auto* errorLayout = new QVBoxLayout(errorHolder);
    errorLayout->setContentsMargins(14, 0, 14, 12);
    loginError_->setWordWrap(true);
    errorLayout->addWidget(loginError_);
    cardColumn->addWidget(errorHolder);

    cardColumn->addWidget(new HairlineRule(Palette::hairline, 14));
    systemSounds_->setObjectName(QStringLiteral("systemSoundsRow"));
    cardColumn->addWidget(systemSounds_);
    cardColumn->addWidget(new HairlineRule(Palette::hairline, 14));
    displaySleep_->setObjectName(QStringLiteral("displaySleepRow"));
    cardColumn->addWidget(displaySleep_);
    cardColumn->addWidget(new HairlineRule(Palette::hairline, 14));
    outputChanges_->setObjectName(QStringLiteral("outputChangesRow"));
    cardColumn->addWidget(outputChanges_);
    cardColumn->addWidget(new HairlineRule(Palette::hairline, 14));
    outputsMicrophone_->setObjectName(QStringLiteral("outputsMicrophoneRow"));
    cardColumn->addWidget(outputsMicrophone_);
    column->addWidget(card);

    // 3. Explanation.
    auto* explanationHolder = new QVBoxLayout;
    explanationHolder->setContentsMargins(2, 2, 2, 0);
    explanation_->setWordWrap(true);
    explanation_->setObjectName(QStringLiteral("settingsExplanation"));
    explanationHolder->addWidget(explanation_);
    column->addLayout(explanationHolder);

    connect(done_, &AmpPushButton::clicked, this, &SettingsPage::doneClicked);
    connect(launchAtLogin_, &SettingRow::toggled, this, [this](bool on) {
        loginItem_.setEnabled(on);
        // The switch shows what the controller has, whatever was asked.
        syncFromLoginItem();
    });
    // The four model rows share one pattern: write the request, then read everything back. One
    // setting can thus affect another row or the caption without a connection of its own.
    connect(systemSounds_, &SettingRow::toggled, this, [this](bool on) {
        model_.setFollowSystemSounds(on);
        syncFromModel();
    });
    connect(displaySleep_, &SettingRow::toggled, this, [this](bool on) {
        model_.setWaitsForSleepingDisplay(on);
        syncFromModel();
    });
    connect(outputChanges_, &SettingRow::toggled, this, [this](bool on) {
        model_.setNotifiesOutputChanges(on);
        syncFromModel();
    });
    connect(outputsMicrophone_, &SettingRow::toggled, this, [this](bool on) {
        model_.setUsesOutputsMicrophone(on);
        syncFromModel();
    });

    // Runs after the layouts are built, because syncFromLoginItem needs loginError_ to have its
    // holder as parent.
    syncFromModel();
    syncFromLoginItem();
}

void SettingsPage::syncFromModel()
{
    // Compares before setting, so rows that already match are left alone. This row shows the value
    // the model reports as active, which needn't be the one last asked for.
    if (systemSounds_->isOn() != model_.activeFollowSystemSounds())
        systemSounds_->setOn(model_.activeFollowSystemSounds());
    // The caption is worked out anew on each sync, since it depends on the model's state as well
    // as on whether there is a routing controller.
    const QString caption = PanelTexts::systemSoundsCaption(model_, hasRoutingController_);
    if (systemSounds_->caption() != caption)
        systemSounds_->setCaption(caption);
    if (displaySleep_->isOn() != model_.waitsForSleepingDisplay())
        displaySleep_->setOn(model_.waitsForSleepingDisplay());
    if (outputChanges_->isOn() != model_.notifiesOutputChanges())
        outputChanges_->setOn(model_.notifiesOutputChanges());
    if (outputsMicrophone_->isOn() != model_.usesOutputsMicrophone())
        outputsMicrophone_->setOn(model_.usesOutputsMicrophone());
}

void SettingsPage::syncFromLoginItem()
{
    if (launchAtLogin_->isOn() != loginItem_.isEnabled())
        launchAtLogin_->setOn(loginItem_.isEnabled());
    // Without an error the text is emptied and the holder hidden, so an old message can't linger
    // after a later attempt succeeds.
    const std::optional<std::string>& error = loginItem_.errorMessage();
    loginError_->setText(error ? fromUtf8(*error) : QString());
    loginError_->parentWidget()->setVisible(error.has_value());
}

QString SettingsPage::shownLoginError() const
{
    // isVisibleTo(this) asks whether the holder would show if the page did. The error is therefore
    // reported even while the page itself is hidden, where isVisible() would be false.
    return loginError_->parentWidget()->isVisibleTo(this) ? loginError_->text() : QString();
}

QString SettingsPage::explanation() const
{
    return explanation_->text();
}

} // namespace quillmere
