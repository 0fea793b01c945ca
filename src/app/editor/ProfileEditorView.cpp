/*
 * Edits the profiles and the rules that tie applications to them, with model_ holding the real
 * state. User actions call the model, and syncFromModel(), which is also the watcher's callback,
 * brings lamp, selectors, rule rows and status strip in line with it. syncFields() is kept apart:
 * it resets the rename field and the target profile, and runs on showing or when the active
 * profile changes, so other model changes don't overwrite half-typed text. Creating and deleting a
 * profile record the active id in lastActiveProfileID_ first and then run both steps in that
 * order. Deleting and adding applications go through dialogs whose signals lead back to the model.
 */
#include "ProfileEditorView.h"

#include "EngineText.h"

#include "AmpActionLabel.h"
#include "AmpPushButton.h"
#include "AmpRackSection.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpTextField.h"
#include "AmpToggle.h"
#include "AppearanceSettings.h"
#include "EditorParts.h"
#include "InstalledApplications.h"
#include "KitFonts.h"
#include "KitText.h"
#include "Lamps.h"
#include "ModelWatcher.h"
#include "Palette.h"
#include "ProfileApplicationPicker.h"
#include "SectionLabel.h"
#include "SymbolView.h"

#include "core/PlatformTexts.h"
#include "core/SwitcherModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Stands for "no active profile" inside the edit selector, whose choices need a text id. It
// becomes nullopt on the way to the model and is put back by syncFromModel(), so it must differ
// from the id of any real profile.
const QString defaultChoiceID = QStringLiteral("default");

// Fills the widget with a gradient stretched over its current height. It opens its own painter, so
// call it from the widget's paintEvent() while no other painter is active there.
void paintPlate(QWidget* widget)
{
    QPainter painter(widget);
    QLinearGradient fill(0, 0, 0, widget->height());
    fill.setColorAt(0, QColor(Palette::plateTop));
    fill.setColorAt(1, QColor(Palette::plateBottom));
    painter.fillRect(widget->rect(), fill);
}

AmpPushButton* actionButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new AmpPushButton(parent);
    button->setActionLabel({title, symbol});
    // The title serves as the accessible name by default; a caller with a short title can replace
    // it, as the "Delete" button does.
    button->setAccessibleName(title);
    return button;
}

// Such a button has no text, so its user must supply an accessible name. ProfileRuleRow does that
// in setRule(), where the application's name is known.
AmpPushButton* symbolButton(const QString& symbol, qreal size, QSize frame, QWidget* parent,
                            QFont::Weight weight = QFont::Normal)
{
    auto* button = new AmpPushButton(parent);
    button->setSymbol(symbol, size, weight);
    button->setFixedSize(frame);
    return button;
}

bool isBlank(const QString& text)
{
    // A text of spaces counts as blank. This is just a test: the text passed on to the model later
    // is not trimmed.
    return text.trimmed().isEmpty();
}

} // namespace

// ---- Delete confirmation -----------------------------------------------------

AmpDeleteProfileView::AmpDeleteProfileView(const QString& name, QWidget* parent)
    : QDialog(parent)
    , name_(name)
{
    // Blocks the window the sheet belongs to, so the profiles can't be edited there while the
    // question is open.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Delete profile"));
    AppearanceSettings::forceAppearance(this, Appearance::Dark);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* question = new KitText(QStringLiteral("Delete “") + name + QStringLiteral("”?"),
                                 KitFonts::system(16, QFont::DemiBold), QColor(Palette::plateInk), content);
    question->setWordWrap(true);
    column->addWidget(question);
    auto* detail = new KitText(
        QStringLiteral("Its application rules will also be removed. Other profiles and their priorities are kept."),
        KitFonts::system(12), Palette::secondaryInk, content);
    detail->setWordWrap(true);
    column->addWidget(detail);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new AmpPushButton(QStringLiteral("Cancel"), content);
    buttons->addWidget(cancel_);
    confirm_ = actionButton(QStringLiteral("Delete profile"), QStringLiteral("trash"), content);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    // The sheet deletes nothing itself. It ends as accepted or rejected, and askToDelete() acts on
    // the accepted signal.
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QAbstractButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AmpRackSection(QStringLiteral("Delete profile"), QString(), content, this));
    setFixedWidth(430);
}

void AmpDeleteProfileView::paintEvent(QPaintEvent*)
{
    paintPlate(this);
}

// ---- Rule row -------------------------------------------------------------------

ProfileRuleRow::ProfileRuleRow(SwitcherModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    // Together with the list's spacing of 5 this makes 82 per row, the figure syncFromModel() uses
    // for the height of the list. Change them together.
    setFixedHeight(77);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    rank_ = new KitText(QString(), KitFonts::monospaced(10, QFont::Bold), QColor(Palette::brassLight), this);
    rank_->setFixedWidth(20);
    row->addWidget(rank_);
    enable_ = new AmpToggle(this);
    row->addWidget(enable_);
    auto* application = new QWidget(this);
    auto* column = new QVBoxLayout(application);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addStretch(1);
    name_ = new KitText(QString(), KitFonts::system(12, QFont::DemiBold), QColor(Palette::plateInk), application);
    // Two lines, so a name like "Video Player" is never cut in the narrow column.
    name_->setWordWrap(true);
    name_->setMaximumLines(2);
    name_->setMinimumWidth(10);
    // Ignoring the label's preferred width keeps a long name from widening the row; the column
    // takes what the fixed-width controls leave and the name wraps inside it.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    running_ = new KitText(QString(), KitFonts::system(8, QFont::Medium), Palette::secondaryInk, application);
    column->addWidget(name_);
    column->addWidget(running_);
    column->addStretch(1);
    // The stretch gives all spare width to the application column.
    row->addWidget(application, 1);
    profile_ = new AmpSelector(QString(), QString(), {}, std::nullopt, this);
    profile_->setFixedWidth(158);
    row->addWidget(profile_);
    auto* order = new QVBoxLayout;
    order->setSpacing(4);
    order->addStretch(1);
    up_ = symbolButton(QStringLiteral("chevron.up"), 11, {25, 23}, this);
    up_->setToolTip(QStringLiteral("Higher priority"));
    down_ = symbolButton(QStringLiteral("chevron.down"), 11, {25, 23}, this);
    down_->setToolTip(QStringLiteral("Lower priority"));
    order->addWidget(up_);
    order->addWidget(down_);
    order->addStretch(1);
    row->addLayout(order);
    remove_ = symbolButton(QStringLiteral("minus"), 9, {28, 34}, this, QFont::Bold);
    remove_->setToolTip(QStringLiteral("Remove rule"));
    row->addWidget(remove_);

    // The handlers read rule_ when they fire, so a reused row acts on the rule last passed to
    // setRule(), and that must have been called before the row is used. The clicked signal, unlike
    // toggled, isn't emitted by setChecked(), so loading a rule doesn't write back to the model.
    connect(enable_, &QAbstractButton::clicked, this, [this](bool on) { model_.setRuleEnabled(rule_.id, on); });
    connect(profile_, &AmpSelector::selectionChosen, this, [this](const QString& id) {
        // Changing the profile sends the application's id and name again, paired with the newly
        // chosen profile id.
        model_.setApplicationRule(rule_.applicationID, rule_.appName, id.toStdString());
    });
    // Rules are ranked from the top of the list, so -1 moves this one towards the front and raises
    // its priority.
    connect(up_, &QAbstractButton::clicked, this, [this] { model_.moveRule(rule_.id, -1); });
    connect(down_, &QAbstractButton::clicked, this, [this] { model_.moveRule(rule_.id, +1); });
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_.removeRule(rule_.id); });
}

// Loads a rule into the row and can be repeated at will, since each sync calls it again for rows
// that stay. The index counts from zero; count is the number of rules and decides which arrows
// work.
void ProfileRuleRow::setRule(const ApplicationProfileRule& rule, int index, int count, bool isRunning,
                             const AmpChoices& choices)
{
    rule_ = rule;
    const QString name = fromUtf8(rule.appName);
    // Index 0 shows as "01" and index 9 as "10".
    rank_->setText(QString::asprintf("%02d", index + 1));
    {
        // Keeps the toggle's signals quiet while the model's value is copied in, so a refresh
        // doesn't look like a change by the user.
        const QSignalBlocker blocker(enable_);
        enable_->setChecked(rule.isEnabled);
    }
    enable_->setText(QStringLiteral("Enable ") + name);
    enable_->setAccessibleName(QStringLiteral("Enable ") + name);
    name_->setText(name);
    name_->setToolTip(name);
    running_->setText(isRunning ? QStringLiteral("RUNNING") : QStringLiteral("NOT RUNNING"));
    running_->setColor(isRunning ? KitColor(Palette::brassLight) : KitColor(Palette::secondaryInk));
    // Unchanged choices are left alone, which spares the selector a reset at each sync. The
    // selection is set afterwards because its id may exist in the new choices alone.
    if (profile_->options() != choices)
        profile_->setOptions(choices);
    profile_->setSelection(fromUtf8(rule.profileID));
    profile_->setAccessibleName(QStringLiteral("Profile for ") + name);
    profile_->setTitle(QStringLiteral("Profile for ") + name);
    up_->setAccessibleName(QStringLiteral("Move ") + name + QStringLiteral(" rule up"));
    down_->setAccessibleName(QStringLiteral("Move ") + name + QStringLiteral(" rule down"));
    remove_->setAccessibleName(QStringLiteral("Remove ") + name + QStringLiteral(" rule"));
    // The first rule can't rise and the last can't sink. Of three rules, index 0 can go down,
    // index 1 both ways and index 2 up; a single rule has both arrows off.
    up_->setEnabled(index > 0);
    down_->setEnabled(index < count - 1);
}

QString ProfileRuleRow::rankText() const
{
    return rank_->text();
}

QString ProfileRuleRow::runningText() const
{
    return running_->text();
}

// ---- Header and status strip ------------------------------------------------

class ProfileEditorView::Header : public QWidget {
public:
    explicit Header(QWidget* parent)
        : QWidget(parent)
    {
        // Adds up to 94. The title and caption are painted at fixed places within it, and the lamp
        // is a child widget laid out on top.
        setFixedHeight(16 + 48 + 14 + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFont title = KitFonts::title(36);
        const QRectF titleRect(22, 12, 300, 52);
        painter.setFont(title);
        // A soft black shadow under the script title.
        for (const auto& [offset, alpha] : {std::pair{QPointF(0, 2), 70}, std::pair{QPointF(0, 1), 110}}) {
            // The shadow is drawn in two passes: a faint copy two pixels down, then a stronger one
            // a pixel down. The title follows in its own colour and covers their upper parts.
            painter.setPen(QColor(0, 0, 0, alpha));
            painter.drawText(titleRect.translated(offset), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Quillmere"));
        }
        painter.setPen(QColor(Palette::brassLight));
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillmere"));
        painter.setFont(KitFonts::system(8, QFont::Medium, 1.7));
        painter.setPen(withOpacity(Palette::brassLight, 0.7));
        // The title rectangle ends at 12 + 52 = 64, so the caption occupies 66 to 80 and stays
        // clear of the header's lower edge at 94.
        painter.drawText(QRectF(24, titleRect.bottom() + 2, 320, 14), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("APPLICATION PROFILE CONTROLLER"));
    }
};

// A passive display that doesn't know the model. Its two labels are public so that syncFromModel()
// can write them and the view's status getters can read them back.
class ProfileEditorView::StatusStrip : public QWidget {
public:
    explicit StatusStrip(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(39);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(22, 0, 22, 0);
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("speaker.wave.2"), 12, QColor(Palette::brassLight), this));
        name = new KitText(QString(), KitFonts::system(11, QFont::DemiBold), QColor(Palette::brassLight), this);
        row->addWidget(name);
        row->addStretch(1);
        output = new KitText(QString(), KitFonts::system(10, QFont::Bold, 1), QColor(Palette::brassLight), this);
        row->addWidget(output);
    }
    KitText* name;
    KitText* output;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(Palette::faceInk));
        // A translucent dark line along the top edge sets the strip off from the plate above it.
        painter.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 120));
    }
};

// ---- View -------------------------------------------------------------------------

ProfileEditorView::ProfileEditorView(SwitcherModel& model, InstalledApplications installed, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , installed_(std::move(installed))
{
    // The function is stored, not called: showPicker() hands it to each picker it opens, and the
    // picker loads the list when it is shown.
    if (!installed_)
        installed_ = desktopInstalledApplications;
    AppearanceSettings::forceAppearance(this, Appearance::Dark);
    setFixedWidth(660);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new Header(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 16, 22, 16);
    // Pushes the lamp to the right, away from the title that the header paints on the left.
    headerRow->addStretch(1);
    lamp_ = new AmpPilotLamp(QStringLiteral("Automatic switching"), QStringLiteral("AUTO"), QStringLiteral("PAUSED"),
                             header);
    headerRow->addWidget(lamp_, 0, Qt::AlignVCenter);
    page->addWidget(header);

    // Profile bank.
    auto* bank = new QWidget;
    auto* bankColumn = new QVBoxLayout(bank);
    bankColumn->setContentsMargins(0, 0, 0, 0);
    bankColumn->setSpacing(11);
    bankColumn->addWidget(new SectionLabel(QStringLiteral("Edit"), bank));
    // Both selectors start without choices; syncFromModel() at the end of the constructor fills
    // them.
    editSelector_ = new AmpSelector(QStringLiteral("Edit priorities for"), defaultChoiceID, {}, std::nullopt, bank);
    editSelector_->setAccessibleName(QStringLiteral("Edit priorities for"));
    bankColumn->addWidget(editSelector_);
    delete_ = actionButton(QStringLiteral("Delete"), QStringLiteral("trash"), bank);
    delete_->setAccessibleName(QStringLiteral("Delete profile"));
    bankColumn->addWidget(delete_, 0, Qt::AlignLeft);
    auto* explanation =
        new KitText(QStringLiteral("Select a profile, then arrange its outputs in the main Quillmere panel."),
                    KitFonts::system(11), Palette::secondaryInk, bank);
    explanation->setWordWrap(true);
    bankColumn->addWidget(explanation);
    // A widget of its own rather than a bare layout, so syncFromModel() can hide the field and its
    // button in one call.
    renameRow_ = new QWidget(bank);
    auto* renameLayout = new QHBoxLayout(renameRow_);
    renameLayout->setContentsMargins(0, 0, 0, 0);
    renameLayout->setSpacing(10);
    renameField_ = new AmpTextField(QStringLiteral("Profile name"), renameRow_);
    renameField_->setAccessibleName(QStringLiteral("Profile name"));
    renameButton_ = new AmpPushButton(QStringLiteral("Rename"), renameRow_);
    renameLayout->addWidget(renameField_, 1);
    renameLayout->addWidget(renameButton_);
    bankColumn->addWidget(renameRow_);
    // The new name takes the whole width; its long button goes under it.
    newNameField_ = new AmpTextField(QStringLiteral("New profile name"), bank);
    newNameField_->setAccessibleName(QStringLiteral("New profile name"));
    bankColumn->addWidget(newNameField_);
    createButton_ = actionButton(QStringLiteral("Create from current"), QStringLiteral("plus"), bank);
    bankColumn->addWidget(createButton_, 0, Qt::AlignRight);
    bankColumn->addStretch(1);

    // The handler changes just the model. The selector's shown value is set in syncFromModel()
    // from whatever profile the model then reports as active.
    connect(editSelector_, &AmpSelector::selectionChosen, this, [this](const QString& id) {
        model_.selectProfile(id == defaultChoiceID ? std::nullopt : std::optional(id.toStdString()));
    });
    connect(delete_, &QAbstractButton::clicked, this, &ProfileEditorView::askToDelete);
    // textChanged also fires when code sets the text, so the buttons follow syncFields() and a
    // cleared field as well as typing.
    connect(renameField_, &QLineEdit::textChanged, this, &ProfileEditorView::updateButtons);
    connect(newNameField_, &QLineEdit::textChanged, this, &ProfileEditorView::updateButtons);
    connect(renameButton_, &QAbstractButton::clicked, this, &ProfileEditorView::renameProfile);
    // Return in the field runs the same method as the button, but isn't held back by a disabled
    // button, so renameProfile() checks the text again.
    connect(renameField_, &AmpTextField::submitted, this, &ProfileEditorView::renameProfile);
    connect(createButton_, &QAbstractButton::clicked, this, &ProfileEditorView::createProfile);
    connect(newNameField_, &AmpTextField::submitted, this, &ProfileEditorView::createProfile);

    // Application rules.
    auto* rules = new QWidget;
    auto* rulesColumn = new QVBoxLayout(rules);
    rulesColumn->setContentsMargins(0, 0, 0, 0);
    rulesColumn->setSpacing(12);
    auto* intro = new QHBoxLayout;
    intro->setSpacing(10);
    auto* introText = new KitText(QStringLiteral("The first enabled app that’s running sets the profile. Quit matching "
                                                 "apps to return to Default."),
                                  KitFonts::system(11), Palette::secondaryInk, rules);
    introText->setWordWrap(true);
    intro->addWidget(introText, 1);
    rulesButton_ = actionButton(QStringLiteral("Use app rules"), QStringLiteral("bolt.fill"), rules);
    intro->addWidget(rulesButton_, 0, Qt::AlignVCenter);
    rulesColumn->addLayout(intro);
    connect(rulesButton_, &QAbstractButton::clicked, this, [this] { model_.useApplicationRules(); });

    ruleList_ = new QScrollArea(rules);
    ruleList_->setFrameShape(QFrame::NoFrame);
    ruleList_->setWidgetResizable(true);
    ruleList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ruleList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ruleList_->viewport()->setAutoFillBackground(false);
    ruleHost_ = new QWidget;
    ruleLayout_ = new QVBoxLayout(ruleHost_);
    ruleLayout_->setContentsMargins(0, 0, 0, 0);
    ruleLayout_->setSpacing(5);
    ruleLayout_->setAlignment(Qt::AlignTop);
    ruleList_->setWidget(ruleHost_);
    // setWidget() turns the background fill on, so it has to be turned off after that call for the
    // section behind to show through.
    ruleHost_->setAutoFillBackground(false);
    useSlimScrollIndicator(ruleList_, true);
    rulesColumn->addWidget(ruleList_);

    // Takes the place of the rule list while there are no rules; syncFromModel() shows one of the
    // two.
    placeholder_ = new RoundedWell(QColor(0, 0, 0, 70), withOpacity(Palette::brassLight, 0.18), 5, 0.8, rules);
    placeholder_->setMinimumHeight(103);
    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderColumn->setContentsMargins(12, 12, 12, 12);
    placeholderColumn->setSpacing(6);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(new SymbolView(QStringLiteral("app.connected.to.app.below.fill"), 24,
                                                withOpacity(Palette::brassLight, 0.75), placeholder_),
                                 0, Qt::AlignHCenter);
    placeholderColumn->addWidget(new KitText(QStringLiteral("Connect an app to its sound setup."),
                                             KitFonts::system(12, QFont::Medium), QColor(Palette::plateInk),
                                             placeholder_),
                                 0, Qt::AlignHCenter);
    placeholderColumn->addWidget(new KitText(QStringLiteral("Window switching won’t change your profile."),
                                             KitFonts::system(11), Palette::secondaryInk, placeholder_),
                                 0, Qt::AlignHCenter);
    placeholderColumn->addStretch(1);
    rulesColumn->addWidget(placeholder_);

    auto* note = new KitText(fromUtf8(platformTexts::profilesChangeSharedOutput), KitFonts::system(10),
                             Palette::secondaryInk, rules);
    note->setWordWrap(true);
    rulesColumn->addWidget(note);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(new SectionLabel(QStringLiteral("Profile"), rules));
    targetSelector_ = new AmpSelector(QStringLiteral("Profile for new rule"), QString(), {}, std::nullopt, rules);
    targetSelector_->setAccessibleName(QStringLiteral("Profile for new rule"));
    bar->addWidget(targetSelector_, 1);
    addButton_ = actionButton(QStringLiteral("Add application"), QStringLiteral("plus"), rules);
    bar->addWidget(addButton_);
    rulesColumn->addLayout(bar);
    rulesColumn->addStretch(1);
    // The choice is state of this view, kept in targetProfileID_. It reaches the model when an
    // application is picked for it.
    connect(targetSelector_, &AmpSelector::selectionChosen, this, [this](const QString& id) {
        targetProfileID_ = id;
        targetSelector_->setSelection(id);
        updateButtons();
    });
    connect(addButton_, &QAbstractButton::clicked, this, &ProfileEditorView::showPicker);

    auto* sections = new QHBoxLayout;
    sections->setContentsMargins(14, 0, 14, 16);
    sections->setSpacing(10);
    auto* bankSection = new AmpRackSection(QStringLiteral("Profile bank"), QStringLiteral("01"), bank, this);
    // The rules section gets the rest of the 660: less margins of 28, a gap of 10 and these 214,
    // that is 408.
    bankSection->setFixedWidth(214);
    sections->addWidget(bankSection);
    sections->addWidget(new AmpRackSection(QStringLiteral("Application rules"), QStringLiteral("02"), rules, this), 1);
    page->addLayout(sections, 1);

    status_ = new StatusStrip(this);
    page->addWidget(status_);

    // Created after the widgets because its callback touches nearly all of them.
    watcher_ = new ModelWatcher(
        model_, [this] { syncFromModel(); }, this);
    // The choices must be in the selectors before syncFields() selects one. The first
    // syncFromModel() merely records the active profile and doesn't call syncFields(), hence the
    // second call here.
    syncFromModel();
    syncFields();
}

ProfileEditorView::~ProfileEditorView() = default;

// Lists the profiles in the order of the preferences, without a "Default" entry: rules need a real
// profile, and syncFromModel() adds that entry for the edit selector alone.
AmpChoices ProfileEditorView::profileChoices() const
{
    AmpChoices choices;
    for (const auto& profile : model_.preferences().profiles)
        choices.append({fromUtf8(profile.id), fromUtf8(profile.name), std::nullopt});
    return choices;
}

void ProfileEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reopening the view discards an unfinished rename. Show events from the window system, as
    // after minimising, are skipped so that typed text survives them.
    if (!event->spontaneous())
        syncFields();
}

void ProfileEditorView::paintEvent(QPaintEvent*)
{
    paintPlate(this);
}

void ProfileEditorView::syncFields()
{
    const auto active = model_.activeProfile();
    // Without an active profile the field is emptied, which also turns the rename button off.
    renameField_->setText(active ? fromUtf8(active->name) : QString());
    const auto activeID = model_.activeProfileID();
    const auto& profiles = model_.preferences().profiles;
    // The active profile becomes the target for new rules. With none active, the present target
    // stays as long as it exists; otherwise the first profile is taken, or an empty id when there
    // are none. If "b" was the target and "a" and "c" remain, the target becomes "a".
    if (activeID) {
        targetProfileID_ = fromUtf8(*activeID);
    } else if (std::none_of(profiles.begin(), profiles.end(),
                            [&](const AudioProfile& profile) { return fromUtf8(profile.id) == targetProfileID_; })) {
        targetProfileID_ = profiles.empty() ? QString() : fromUtf8(profiles.front().id);
    }
    targetSelector_->setSelection(targetProfileID_);
    // The setText() above may have run this already, but before targetProfileID_ was settled, and
    // it emits nothing when the text didn't change.
    updateButtons();
}

// Brings the whole view in line with the model and may be run after any change, since values that
// already match are simply set again. The rename field and the target are left alone unless the
// active profile changed.
void ProfileEditorView::syncFromModel()
{
    const auto& preferences = model_.preferences();
    const auto active = model_.activeProfile();
    const auto activeID = model_.activeProfileID();
    const AmpChoices choices = profileChoices();

    lamp_->setOn(model_.automaticSwitching());

    // "Default" comes first, ahead of the profiles, and is what gets selected when no profile is
    // active.
    AmpChoices editChoices{{defaultChoiceID, QStringLiteral("Default"), std::nullopt}};
    editChoices.append(choices);
    if (editSelector_->options() != editChoices)
        editSelector_->setOptions(editChoices);
    editSelector_->setSelection(activeID ? fromUtf8(*activeID) : defaultChoiceID);
    // With "Default" selected there is no profile to delete or rename, so those controls
    // disappear.
    delete_->setVisible(active.has_value());
    renameRow_->setVisible(active.has_value());

    const bool follows = preferences.followsApplicationRules;
    // The button is also an indicator. While the rules are followed it reads "Rules active", is
    // lit and can't be pressed; otherwise it offers to turn them on.
    rulesButton_->setActionLabel(
        {follows ? QStringLiteral("Rules active") : QStringLiteral("Use app rules"), QStringLiteral("bolt.fill")});
    rulesButton_->setAccessibleName(follows ? QStringLiteral("Rules active") : QStringLiteral("Use app rules"));
    rulesButton_->setSelected(follows);
    rulesButton_->setEnabled(!follows);

    // Rule rows, kept per rule id.
    const auto& rules = preferences.appRules;
    // Existing rows are reused by rule id, so a row keeps its keyboard focus and state when rules
    // are reordered. take() removes each reused row from rows_, and what remains there belongs to
    // rules that are gone. With rows a, b and c and the rules c, a, the kept rows are c and a, and
    // b is left over.
    QHash<QString, ProfileRuleRow*> kept;
    ordered_.clear();
    // This empties the layout without touching the rows: takeAt() hands over the layout item, and
    // deleting that doesn't delete its widget.
    while (QLayoutItem* item = ruleLayout_->takeAt(0))
        delete item;
    for (std::size_t index = 0; index < rules.size(); ++index) {
        const auto& rule = rules[index];
        const QString key = fromUtf8(rule.id);
        ProfileRuleRow* row = rows_.take(key);
        if (!row)
            row = new ProfileRuleRow(model_, ruleHost_);
        row->setRule(rule, int(index), int(rules.size()),
                     model_.runningApplicationBundleIDs().contains(rule.applicationID), choices);
        // Adding the rows again in model order makes their position on screen match their
        // priority.
        ruleLayout_->addWidget(row);
        // A row created under a host that is already visible starts out hidden, so it is shown
        // explicitly.
        row->show();
        kept.insert(key, row);
        ordered_.push_back(row);
    }
    // The removal may have been started by the row's own minus button, whose signal is then still
    // running. The row is therefore hidden now and deleted from the event loop.
    for (ProfileRuleRow* gone : std::as_const(rows_)) {
        gone->hide();
        gone->deleteLater();
    }
    rows_ = kept;
    ruleList_->setVisible(!rules.empty());
    // Grows by 82 per rule up to 246, three rows. Two rules give 164; four would give 328, so the
    // height stays at 246 and the list scrolls.
    ruleList_->setFixedHeight(std::min<int>(82 * int(rules.size()), 246));
    placeholder_->setVisible(rules.empty());

    // Just the choices are refreshed here; the selection is the business of syncFields().
    if (targetSelector_->options() != choices)
        targetSelector_->setOptions(choices);

    status_->name->setText(active ? fromUtf8(active->name) : QStringLiteral("Default"));
    status_->output->setText(model_.automaticSwitching() ? QStringLiteral("OUTPUT AUTOMATIC")
                                                         : QStringLiteral("OUTPUT PAUSED"));

    // Two levels of optional are at work: the outer is empty until the first sync, the inner is
    // empty when "Default" is active. Going from "Default" to a profile therefore counts as a
    // change and resets the fields, while editing a rule doesn't.
    if (!lastActiveProfileID_ || *lastActiveProfileID_ != activeID) {
        const bool first = !lastActiveProfileID_;
        lastActiveProfileID_ = activeID;
        if (!first)
            syncFields();
    }
    // The list of profiles may have changed although the active one didn't, and the add button
    // depends on it.
    updateButtons();
}

void ProfileEditorView::updateButtons()
{
    renameButton_->setEnabled(!isBlank(renameField_->text()));
    createButton_->setEnabled(!isBlank(newNameField_->text()));
    const auto& profiles = model_.preferences().profiles;
    // An application can be added when targetProfileID_ names a profile that still exists, so the
    // button is off when there are no profiles or the target was deleted.
    addButton_->setEnabled(std::any_of(profiles.begin(), profiles.end(), [&](const AudioProfile& profile) {
        return fromUtf8(profile.id) == targetProfileID_;
    }));
}

void ProfileEditorView::createProfile()
{
    const auto id = model_.createProfile(newNameField_->text().toStdString());
    // No id means no profile was made; the typed name stays in the field.
    if (!id)
        return;
    newNameField_->clear();
    // The new profile becomes the target for rules if none is active; otherwise syncFields()
    // replaces it with the active one.
    targetProfileID_ = fromUtf8(*id);
    // Recorded first so that syncFromModel() sees no change and doesn't run syncFields() itself;
    // the explicit call below then runs once, with the choices up to date.
    lastActiveProfileID_ = model_.activeProfileID();
    syncFromModel();
    syncFields();
}

void ProfileEditorView::renameProfile()
{
    const auto active = model_.activeProfile();
    // Return arrives here even while the button is disabled, so both conditions are tested again.
    if (!active || isBlank(renameField_->text()))
        return;
    model_.renameProfile(active->id, renameField_->text().toStdString());
}

void ProfileEditorView::askToDelete()
{
    const auto active = model_.activeProfile();
    // A second request is dropped while a sheet is still up.
    if (!active || deleteSheet_)
        return;
    // The handler works on this copy. Application rules may switch the active profile while the
    // sheet is open, and the one deleted must be the one named in the question.
    const AudioProfile deleting = *active;
    deleteSheet_ = new AmpDeleteProfileView(fromUtf8(deleting.name), window());
    // The sheet frees itself when it is finished, whether the answer was yes or no.
    deleteSheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(deleteSheet_, &QDialog::accepted, this, [this, deleting] {
        model_.deleteProfile(deleting.id);
        // As in createProfile(), the active id is stored before syncing, so the fields are reset
        // once, by the call that follows.
        lastActiveProfileID_ = model_.activeProfileID();
        syncFromModel();
        syncFields();
    });
    // Returns at once, so the deletion happens later in the handler above and not after this line.
    deleteSheet_->open();
}

void ProfileEditorView::showPicker()
{
    if (picker_)
        return;
    // Stays in the sheet's text if the target matches no profile.
    QString profileName = QStringLiteral("Profile");
    for (const auto& profile : model_.preferences().profiles) {
        if (fromUtf8(profile.id) == targetProfileID_)
            profileName = fromUtf8(profile.name);
    }
    // A change of the active profile can move targetProfileID_ while the picker is open. The copy
    // makes the rule point to the profile the sheet names.
    const QString target = targetProfileID_;
    picker_ = new ProfileApplicationPicker(profileName, installed_, window());
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker_, &ProfileApplicationPicker::chosen, this, [this, target](const ProfileApplication& application) {
        model_.setApplicationRule(application.id, application.name, target.toStdString());
        // The picker stays open after chosen(), so it is closed here once the rule is stored. The
        // test covers a picker that went away during the model call.
        if (picker_)
            picker_->close();
    });
    picker_->open();
}

std::vector<ProfileRuleRow*> ProfileEditorView::ruleRows() const
{
    // rows_ is a hash without a useful order, so the rows are also kept in ordered_, from highest
    // to lowest priority.
    return ordered_;
}

QString ProfileEditorView::statusProfileName() const
{
    return status_->name->text();
}

QString ProfileEditorView::statusOutputText() const
{
    return status_->output->text();
}

} // namespace quillmere
