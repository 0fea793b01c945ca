/*
 * Shows which profile is in force and lets the user change it. Both ways go through the model: a
 * choice in the selector calls the model, and syncFromModel rewrites the widgets from what the
 * model then holds. The constructor hands that method to a ModelWatcher as its callback and also
 * runs it once itself. The static functions build the choices and the status line from a model
 * alone, so they need no widget.
 */
#include "ProfileSelectorView.h"

#include "EngineText.h"

#include "AmpPushButton.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "KitFonts.h"
#include "KitText.h"
#include "Palette.h"
#include "editor/ModelWatcher.h"
#include "editor/ProfileEditorWindow.h"

#include "core/SwitcherModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Ids for the two choices that aren't profiles. The selector's handler tests for them before it
// treats an id as a profile's, so a profile id has to differ from both.
const QString automaticID = QStringLiteral("automatic");
const QString defaultID = QStringLiteral("default");

// Having no active profile stands for the Default list, so callers get a name to show in either
// case.
QString profileName(const SwitcherModel& model)
{
    const auto active = model.activeProfile();
    return active ? fromUtf8(active->name) : QStringLiteral("Default");
}

} // namespace

ProfileSelectorView::ProfileSelectorView(SwitcherModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    selector_ = new AmpSelector(QStringLiteral("Profile"), automaticID, {}, std::nullopt, this);
    selector_->setAccessibleName(QStringLiteral("Profile"));
    row->addWidget(selector_, 1);
    manage_ = new AmpPushButton(this);
    manage_->setActionLabel({QStringLiteral("Manage"), QStringLiteral("slider.horizontal.3")});
    manage_->setAccessibleName(QStringLiteral("Manage profiles"));
    row->addWidget(manage_);
    column->addLayout(row);
    status_ = new KitText(QString(), KitFonts::system(10.5), Palette::secondaryInk, this);
    status_->setWordWrap(true);
    status_->setMaximumLines(2);
    column->addWidget(status_);

    // Choosing Default passes nullopt, which means "no profile"; an id that matches neither
    // constant is passed on as a profile's. The handler leaves the widgets alone, since
    // syncFromModel writes them from the model.
    connect(selector_, &AmpSelector::selectionChosen, this, [this](const QString& id) {
        if (id == automaticID)
            model_.useApplicationRules();
        else if (id == defaultID)
            model_.selectProfile(std::nullopt);
        else
            model_.selectProfile(id.toStdString());
    });
    connect(manage_, &QAbstractButton::clicked, this, [this] {
        ProfileEditorWindow::shared().open(model_);
        emit manageRequested();
    });
    // Made after selector_ and status_, because its callback writes to both.
    watcher_ = new ModelWatcher(
        model_, [this] { syncFromModel(); }, this);
    syncFromModel();
}

AmpChoices ProfileSelectorView::profileChoices(const SwitcherModel& model)
{
    // The fixed choices come first and the profiles follow in the order the preferences hold them,
    // so two profiles give four entries.
    AmpChoices choices{
        {automaticID, QStringLiteral("App rules"), QStringLiteral("Follow running applications")},
        {defaultID, QStringLiteral("Default"), QStringLiteral("Original device priorities")},
    };
    for (const auto& profile : model.preferences().profiles)
        choices.append({fromUtf8(profile.id), fromUtf8(profile.name), std::nullopt});
    return choices;
}

// With a profile "Desk" and a rule for Firefox this gives "Desk · while Firefox is running". With
// rules on but none matching it names Default, and with rules off it gives "Desk · selected
// manually".
QString ProfileSelectorView::statusLine(const SwitcherModel& model)
{
    if (model.preferences().followsApplicationRules) {
        if (const auto rule = model.matchedApplicationRule())
            return profileName(model) + QStringLiteral(" · while ") + fromUtf8(rule->appName)
                + QStringLiteral(" is running");
        return QStringLiteral("Default · no matching application rule");
    }
    return profileName(model) + QStringLiteral(" · selected manually");
}

void ProfileSelectorView::syncFromModel()
{
    const AmpChoices choices = profileChoices(model_);
    // The options are replaced just when they differ, and before the selection is set, so a newly
    // added profile is among them when its id is selected.
    if (selector_->options() != choices)
        selector_->setOptions(choices);
    const bool follows = model_.preferences().followsApplicationRules;
    const auto activeID = model_.activeProfileID();
    // While rules are followed the selection stays on "App rules", even if a rule has made a
    // profile active.
    selector_->setSelection(follows ? automaticID : activeID ? fromUtf8(*activeID) : defaultID);
    // The title then names the profile in force, as in "Auto · Desk", which the choice's own title
    // wouldn't tell.
    selector_->setDisplayTitle(follows ? std::optional(QStringLiteral("Auto · ") + profileName(model_)) : std::nullopt);
    status_->setText(statusLine(model_));
}

QString ProfileSelectorView::statusText() const
{
    return status_->text();
}

void ProfileSelectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::well(this));
    painter.drawRoundedRect(outer, 4, 4);
    painter.setPen(QPen(withOpacity(Palette::brassFill(this), 0.25), 0.7));
    painter.setBrush(Qt::NoBrush);
    // The pen is 0.7 wide and centred on its path, so an inset of half that, 0.35, keeps the line
    // inside the widget. The radius shrinks with it, 4 - 0.35 = 3.65, to stay parallel to the
    // fill's corner.
    painter.drawRoundedRect(outer.adjusted(0.35, 0.35, -0.35, -0.35), 3.65, 3.65);
}

} // namespace quillmere
