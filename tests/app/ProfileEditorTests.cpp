// The profile editor window, its delete confirmation and the application
// picker, and the panel's profile selector, over the real model.
#include "AppTestSuites.h"
#include "EngineFixture.h"

#include "AmpPushButton.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpTextField.h"
#include "AmpToggle.h"
#include "Lamps.h"
#include "editor/ProfileApplicationPicker.h"
#include "editor/ProfileEditorView.h"
#include "editor/ProfileEditorWindow.h"
#include "panel/ProfileSelectorView.h"

#include "core/BuildInfo.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace quillmere;
using namespace quillmere::tests;

namespace {

// Only titles are kept, in option order, so one comparison checks the wording and the order. Ids
// such as "default" are checked through selection() instead.
QStringList titles(const AmpChoices& choices)
{
    QStringList list;
    for (const AmpChoice& choice : choices)
        list.append(choice.title);
    return list;
}

// Names come from the row widgets, not from the model, so a match proves that the view has caught
// up. Run processEvents() after a change before calling this.
QStringList ruleNames(const ProfileEditorView& view)
{
    QStringList names;
    for (ProfileRuleRow* row : view.ruleRows())
        names.append(QString::fromStdString(row->rule().appName));
    return names;
}

// Rows on screen, not just those the view keeps: replaced rows must not linger.
template <typename Row>
int shownRows(const QWidget& parent)
{
    // findChildren searches the whole tree under parent, so a row the view has dropped is still
    // found while it has a parent. isVisible() also needs each ancestor to be shown, so parent
    // must be on screen.
    int count = 0;
    for (const Row* row : parent.findChildren<Row*>())
        count += row->isVisible() ? 1 : 0;
    return count;
}

// A shown editor view over its own engine. The order of the members matters: view is built from
// *engine.model, so engine has to be constructed first and destroyed last. The application list is
// empty, which keeps the tests independent of what is installed on the machine.
struct Editor {
    Engine engine;
    ProfileEditorView view;

    explicit Editor(SwitchPreferences preferences = {})
        : engine({speakersDevice, deskDevice}, std::move(preferences))
        , view(*engine.model, [] { return std::vector<ProfileApplication>{}; })
    {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        processEvents();
    }

    // Creates a profile through the field and the button, as a user would. The id returned is that
    // of whichever profile is active afterwards, so this relies on a new profile becoming active
    // at once; with none active it is an empty string.
    std::string create(const QString& name)
    {
        view.newNameField()->setText(name);
        QTest::mouseClick(view.createButton(), Qt::LeftButton);
        processEvents();
        return engine.model->activeProfileID().value_or("");
    }
};

// The application id is derived from the name: "Alpha" gives "org.example.Alpha", the string a
// test must pass to updateRunningApplications() to make the rule match.
ApplicationProfileRule rule(const std::string& id, const std::string& app, const std::string& profile)
{
    return ApplicationProfileRule{id, "org.example." + app, app, profile, true};
}

} // namespace

// Each slot builds its own Engine, so profiles and rules start afresh.
// ProfileEditorWindow::shared() outlives a slot, so the two slots that open it end by calling
// destroy().
class ProfileEditorTests : public QObject {
    Q_OBJECT

private slots:
    void withoutProfilesOnlyDefaultAndNothingToAdd()
    {
        Editor editor;
        QCOMPARE(titles(editor.view.editSelector()->options()), QStringList{"Default"});
        QCOMPARE(editor.view.editSelector()->selection(), QStringLiteral("default"));
        // isHidden() reports the widget's own state, while !isVisible() is also true when only a
        // container around it is hidden. The rename field below is checked in the looser way.
        QVERIFY(editor.view.deleteButton()->isHidden());
        QVERIFY(!editor.view.renameField()->isVisible());
        QVERIFY(!editor.view.addApplicationButton()->isEnabled());
        QVERIFY(!editor.view.createButton()->isEnabled());
        QVERIFY(!editor.view.rulePlaceholder()->isHidden());
        QVERIFY(editor.view.ruleList()->isHidden());
        QCOMPARE(editor.view.statusProfileName(), QStringLiteral("Default"));
    }

    void blankNamesKeepTheButtonsDisabled()
    {
        Editor editor;
        // A profile has to exist here, otherwise the rename button could be disabled merely
        // because there is nothing to rename.
        editor.create(QStringLiteral("Desk"));
        for (const QString& blank : {QStringLiteral("   "), QStringLiteral(" \n\t")}) {
            editor.view.newNameField()->setText(blank);
            editor.view.renameField()->setText(blank);
            QVERIFY(!editor.view.createButton()->isEnabled());
            QVERIFY(!editor.view.renameButton()->isEnabled());
        }
        // Return in a blank field changes nothing either.
        QTest::keyClick(editor.view.newNameField(), Qt::Key_Return);
        // Both fields still hold the last blank text from the loop. One profile named "Desk"
        // afterwards shows that Return neither created a second one nor stored a blank name.
        QTest::keyClick(editor.view.renameField(), Qt::Key_Return);
        QCOMPARE(editor.engine.model->preferences().profiles.size(), 1u);
        QCOMPARE(editor.engine.model->preferences().profiles[0].name, "Desk");
    }

    // Follows two profiles through their whole life. After each step the new-name field, the
    // rename field, the target id and the selector must agree with the model.
    void createRenameAndDeleteKeepTheFieldsInStep()
    {
        Editor editor;
        const std::string desk = editor.create(QStringLiteral("Desk"));
        QVERIFY(!desk.empty());
        // Creating empties the new-name field, ready for the next name, and the rename field takes
        // over the name just created.
        QCOMPARE(editor.view.newNameField()->text(), QString());
        QCOMPARE(editor.view.renameField()->text(), QStringLiteral("Desk"));
        QCOMPARE(editor.view.targetProfileID(), QString::fromStdString(desk));
        QCOMPARE(editor.view.editSelector()->selection(), QString::fromStdString(desk));
        QVERIFY(!editor.view.deleteButton()->isHidden());
        QVERIFY(editor.view.addApplicationButton()->isEnabled());
        QCOMPARE(editor.view.statusProfileName(), QStringLiteral("Desk"));

        const std::string travel = editor.create(QStringLiteral("Travel"));
        QCOMPARE(editor.view.renameField()->text(), QStringLiteral("Travel"));

        editor.view.renameField()->setText(QStringLiteral("On the road"));
        QTest::keyClick(editor.view.renameField(), Qt::Key_Return);
        processEvents();
        // Travel was created last and is therefore the active profile, so it is the one that gets
        // the new name while Desk keeps its own.
        QCOMPARE(editor.engine.model->activeProfile()->name, "On the road");

        // Choosing another profile in the selector moves both fields to it.
        emit editor.view.editSelector()->selectionChosen(QString::fromStdString(desk));
        processEvents();
        QCOMPARE(editor.view.renameField()->text(), QStringLiteral("Desk"));
        QCOMPARE(editor.view.targetProfileID(), QString::fromStdString(desk));

        // Delete asks first; Cancel keeps the profile.
        QTest::mouseClick(editor.view.deleteButton(), Qt::LeftButton);
        QVERIFY(editor.view.deleteSheet());
        QCOMPARE(editor.view.deleteSheet()->name(), QStringLiteral("Desk"));
        QTest::keyClick(editor.view.deleteSheet(), Qt::Key_Escape);
        processEvents();
        // The pointer must become null, not just refer to a hidden sheet, because the next click
        // on Delete has to open a new one.
        QVERIFY(!editor.view.deleteSheet());
        QCOMPARE(editor.engine.model->preferences().profiles.size(), 2u);

        // This gives Desk a rule of its own, so that the deletion below has something to take
        // along with the profile.
        editor.engine.model->setApplicationRule("org.example.Player", "Player", desk);
        QTest::mouseClick(editor.view.deleteButton(), Qt::LeftButton);
        // The sheet is used with no processEvents() in between, so the click on Delete must create
        // it before returning.
        QTest::mouseClick(editor.view.deleteSheet()->confirmButton(), Qt::LeftButton);
        processEvents();
        QCOMPARE(editor.engine.model->preferences().profiles.size(), 1u);
        // A rule left behind would point to a profile that no longer exists, so deleting Desk must
        // remove its rule too.
        QVERIFY(editor.engine.model->preferences().appRules.empty());
        // The fields follow whatever is active now, else the first remaining profile.
        const auto active = editor.engine.model->activeProfile();
        QCOMPARE(editor.view.renameField()->text(), active ? QString::fromStdString(active->name) : QString());
        // Travel is the only profile left, so it is the target in either case, even when no
        // profile is active and the rename field is empty.
        QCOMPARE(editor.view.targetProfileID(), QString::fromStdString(travel));
    }

    void ruleRowsOrderAndEnable()
    {
        SwitchPreferences preferences;
        preferences.profiles = {AudioProfile{"P1", "Desk", {}, false}, AudioProfile{"P2", "Travel", {}, false}};
        // The profiles alternate and Gamma comes before Delta, so grouping by profile or sorting
        // by name would both break the order expected below. Only the stored order passes.
        preferences.appRules = {rule("R1", "Alpha", "P1"), rule("R2", "Beta", "P2"), rule("R3", "Gamma", "P1"),
                                rule("R4", "Delta", "P2")};
        Editor editor(preferences);
        // This is a copy of the row pointers, used only until the first move. Later steps call
        // ruleRows() again, because a change of order may replace the rows.
        auto rows = editor.view.ruleRows();
        QCOMPARE(ruleNames(editor.view), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
        // The list grows with its rows up to three and then stops. One row is 82 high, three are 3
        // × 82 = 246, and the four here still give 246.
        QCOMPARE(editor.view.ruleList()->height(), 246);
        // Ranks count from one and are padded to two digits, so index 0 reads "01" and index 3
        // reads "04".
        QCOMPARE(rows[0]->rankText(), QStringLiteral("01"));
        QCOMPARE(rows[3]->rankText(), QStringLiteral("04"));
        // The first rule cannot go up and the last cannot go down; every other direction stays
        // available.
        QVERIFY(!rows[0]->upButton()->isEnabled());
        QVERIFY(rows[0]->downButton()->isEnabled());
        QVERIFY(rows[3]->upButton()->isEnabled());
        QVERIFY(!rows[3]->downButton()->isEnabled());
        // The name includes the application, since otherwise the buttons of all rows would sound
        // the same to a screen reader.
        QCOMPARE(rows[1]->upButton()->accessibleName(), QStringLiteral("Move Beta rule up"));
        QCOMPARE(rows[1]->profileSelector()->shownText(), QStringLiteral("Travel"));

        QTest::mouseClick(rows[1]->upButton(), Qt::LeftButton);
        processEvents();
        QCOMPARE(ruleNames(editor.view), (QStringList{"Beta", "Alpha", "Gamma", "Delta"}));
        // Index 2 is Gamma after the first move. Moving it down swaps it with Delta and leaves the
        // first two rows alone.
        QTest::mouseClick(editor.view.ruleRows()[2]->downButton(), Qt::LeftButton);
        processEvents();
        QCOMPARE(ruleNames(editor.view), (QStringList{"Beta", "Alpha", "Delta", "Gamma"}));

        // This pointer is used again after the switch has been clicked and events have run, so
        // changing the enabled flag must leave the row object alive.
        ProfileRuleRow* alpha = editor.view.ruleRows()[1];
        alpha->enableSwitch()->click();
        processEvents();
        // Rows and stored rules share their indexes: after the two moves Alpha is at 1 in both.
        QVERIFY(!editor.engine.model->preferences().appRules[1].isEnabled);
        // The signal is emitted directly, which tests the path from the selector to the model
        // without opening its list of choices.
        emit alpha->profileSelector()->selectionChosen(QStringLiteral("P2"));
        processEvents();
        QCOMPARE(editor.engine.model->preferences().appRules[1].profileID, "P2");

        QTest::mouseClick(editor.view.ruleRows()[0]->removeButton(), Qt::LeftButton);
        processEvents();
        QCOMPARE(ruleNames(editor.view), (QStringList{"Alpha", "Delta", "Gamma"}));
        QCOMPARE(shownRows<ProfileRuleRow>(editor.view), 3);
        // Three rows fill the maximum height exactly, so going from four to three leaves it
        // unchanged.
        QCOMPARE(editor.view.ruleList()->height(), 246);
    }

    void oneRuleHasBothOrderButtonsDisabledAndShowsRunning()
    {
        SwitchPreferences preferences;
        preferences.profiles = {AudioProfile{"P1", "Desk", {}, false}};
        preferences.appRules = {rule("R1", "Alpha", "P1")};
        Editor editor(preferences);
        // The id matches the only rule, so its profile P1 becomes active without anyone choosing
        // it.
        editor.engine.model->updateRunningApplications({"org.example.Alpha"});
        processEvents();
        auto* row = editor.view.ruleRows().at(0);
        // A single rule is both first and last, so both limits on moving apply at once.
        QVERIFY(!row->upButton()->isEnabled());
        QVERIFY(!row->downButton()->isEnabled());
        QCOMPARE(row->runningText(), QStringLiteral("RUNNING"));
        QCOMPARE(editor.view.ruleList()->height(), 82);
        // Rules are followed and the rule matches: the selector shows its profile.
        QCOMPARE(editor.view.editSelector()->selection(), QStringLiteral("P1"));
        QVERIFY(editor.view.rulesButton()->isSelected());
        // While rules are followed the button shows as selected and cannot be pressed, as there is
        // nothing to switch to. Choosing a profile by hand below stops the following and makes it
        // available again.
        QVERIFY(!editor.view.rulesButton()->isEnabled());
        emit editor.view.editSelector()->selectionChosen(QStringLiteral("default"));
        processEvents();
        QVERIFY(!editor.engine.model->preferences().followsApplicationRules);
        QVERIFY(editor.view.rulesButton()->isEnabled());
        QCOMPARE(editor.view.editSelector()->selection(), QStringLiteral("default"));
    }

    void addingAnApplicationMakesARuleForTheTargetProfile()
    {
        Editor editor;
        const std::string desk = editor.create(QStringLiteral("Desk"));
        QTest::mouseClick(editor.view.addApplicationButton(), Qt::LeftButton);
        ProfileApplicationPicker* picker = editor.view.picker();
        QVERIFY(picker);
        QCOMPARE(picker->profileName(), QStringLiteral("Desk"));
        // The editor's application list is empty, so there is no row to click and the signal
        // stands in for the choice.
        emit picker->chosen(ProfileApplication{"org.example.Player", "Player", "/p.desktop"});
        processEvents();
        QVERIFY(!editor.view.picker());
        QCOMPARE(editor.engine.model->preferences().appRules.size(), 1u);
        // The rule goes to the profile that was the target when the picker opened, here the one
        // just created.
        QCOMPARE(editor.engine.model->preferences().appRules[0].profileID, desk);
        QCOMPARE(ruleNames(editor.view), QStringList{"Player"});
    }

    void oneSharedWindow()
    {
        Engine engine;
        QWidget* first = ProfileEditorWindow::shared().open(*engine.model);
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Quillmere · Profiles"));
        QCOMPARE(first->width(), 660);
        ProfileEditorWindow::shared().view()->newNameField()->setText(QStringLiteral("half typed"));
        first->close();
        // Closing may only hide the window. If it were deleted, the reopened window would be
        // another object and the half-typed name would be lost.
        QVERIFY(ProfileEditorWindow::shared().window());
        QWidget* second = ProfileEditorWindow::shared().open(*engine.model);
        QCOMPARE(second, first);
        QVERIFY(second->isVisible());
        QCOMPARE(ProfileEditorWindow::shared().view()->newNameField()->text(), QStringLiteral("half typed"));
        // The window was opened on this slot's model, which goes away with engine at the end, so
        // the window has to go first.
        ProfileEditorWindow::shared().destroy();
    }

    void selectorWellTitlesAndStatusLines()
    {
        SwitchPreferences preferences;
        preferences.profiles = {AudioProfile{"P1", "Desk", {}, false}};
        preferences.appRules = {rule("R1", "Alpha", "P1")};
        Engine engine({speakersDevice}, preferences);
        ProfileSelectorView well(*engine.model);
        // Unlike the editor's selector, this one offers the rules as a choice of its own, under
        // the id "automatic". The editor has a separate button for that.
        QCOMPARE(titles(well.selector()->options()), (QStringList{"App rules", "Default", "Desk"}));
        QCOMPARE(well.selector()->selection(), QStringLiteral("automatic"));
        // In automatic mode the text is "Auto · " plus the profile the rules give: Default while
        // nothing matches, Desk once Alpha runs.
        QCOMPARE(well.selector()->shownText(), QStringLiteral("Auto · Default"));
        QCOMPARE(well.statusText(), QStringLiteral("Default · no matching application rule"));

        engine.model->updateRunningApplications({"org.example.Alpha"});
        processEvents();
        QCOMPARE(well.selector()->shownText(), QStringLiteral("Auto · Desk"));
        QCOMPARE(well.statusText(), QStringLiteral("Desk · while Alpha is running"));

        emit well.selector()->selectionChosen(QStringLiteral("default"));
        processEvents();
        // Alpha is still running and its rule still matches, so an empty id shows that a manual
        // choice overrides the rules.
        QVERIFY(!engine.model->activeProfileID());
        QCOMPARE(well.selector()->shownText(), QStringLiteral("Default"));
        QCOMPARE(well.statusText(), QStringLiteral("Default · selected manually"));

        emit well.selector()->selectionChosen(QStringLiteral("P1"));
        processEvents();
        // The profile is the same one the rule gave earlier; only the status line tells a manual
        // choice from a matched rule.
        QCOMPARE(well.statusText(), QStringLiteral("Desk · selected manually"));
        emit well.selector()->selectionChosen(QStringLiteral("automatic"));
        processEvents();
        QVERIFY(engine.model->preferences().followsApplicationRules);

        QTest::mouseClick(well.manageButton(), Qt::LeftButton);
        QWidget* window = ProfileEditorWindow::shared().window();
        QVERIFY(window);
        QTest::mouseClick(well.manageButton(), Qt::LeftButton);
        // A second click must bring back the existing window instead of building another.
        QCOMPARE(ProfileEditorWindow::shared().window(), window);
        ProfileEditorWindow::shared().destroy();
    }
};

// The picker gets its applications from a callback and reports through its chosen signal, so these
// tests need no engine or model.
class ApplicationPickerTests : public QObject {
    Q_OBJECT

private slots:
    void searchFindsNamesAndIdsInAnyCase()
    {
        // "Files" has nothing in common with its id, so finding it by "NAUTILUS" proves that ids
        // are searched and case is ignored.
        const std::vector<ProfileApplication> apps{{"org.gnome.Nautilus", "Files", "/a.desktop"},
                                                   {"firefox", "Firefox Web Browser", "/b.desktop"},
                                                   {"org.kde.kate", "Kate", "/c.desktop"}};
        ProfileApplicationPicker picker(QStringLiteral("Desk"), [&] { return apps; });
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.rows().size(), 3u);
        QCOMPARE(picker.rows()[0]->accessibleName(), QStringLiteral("Add Files"));
        picker.setSearchText(QStringLiteral("NAUTILUS"));
        // rows() is up to date as soon as setSearchText() returns. Events are run only before
        // counting the widgets on screen.
        QCOMPARE(picker.rows().size(), 1u);
        processEvents();
        QCOMPARE(shownRows<ApplicationPickerRow>(picker), 1);
        QCOMPARE(picker.rows()[0]->application().id, "org.gnome.Nautilus");
        picker.setSearchText(QStringLiteral("web"));
        QCOMPARE(picker.rows().size(), 1u);
        // The picker's search is not trimmed.
        picker.setSearchText(QStringLiteral(" kate"));
        // "kate" alone would match, but no name or id contains it with a space in front, so the
        // list is empty.
        QVERIFY(picker.rows().empty());
        QCOMPARE(shownRows<ApplicationPickerRow>(picker), 0);
        QVERIFY(picker.showsNoMatches());
        picker.setSearchText(QString());
        QCOMPARE(picker.rows().size(), 3u);
        QVERIFY(!picker.showsNoMatches());

        QSignalSpy chosen(&picker, &ProfileApplicationPicker::chosen);
        QTest::mouseClick(picker.rows()[2], Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen[0][0].value<ProfileApplication>().id, "org.kde.kate");
        // From the keyboard: Return, Enter and Space pick the focused row.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            picker.rows()[0]->setFocus(Qt::TabFocusReason);
            QTest::keyClick(picker.rows()[0], key);
        }
        // One click and three keys make four. Each key must count exactly once, and the focus is
        // set again before each.
        QCOMPARE(chosen.count(), 4);
        QCOMPARE(chosen[3][0].value<ProfileApplication>().id, "org.gnome.Nautilus");
        // A choice does not close the picker by itself. The editor view, which opened it, lets it
        // go after the signal.
        QVERIFY(picker.isVisible());
    }

    void escapeCancels()
    {
        ProfileApplicationPicker picker(QStringLiteral("Desk"), [] { return std::vector<ProfileApplication>{}; });
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // The message also covers an empty application list, not just a search that finds nothing.
        QVERIFY(picker.showsNoMatches());
        QTest::keyClick(&picker, Qt::Key_Escape);
        QVERIFY(!picker.isVisible());
        QCOMPARE(picker.result(), int(QDialog::Rejected));
    }

    void browseAcceptsEntriesAndRefusesOwnBuildsAndUnreadableFiles()
    {
        EntryTree tree;
        // The prefix comes from the build's own settings, so the two entries below count as this
        // application's own whatever it is set to.
        const std::string own = buildInfo::organisationPrefix();
        const QString player = QString::fromStdString(tree.entry("elsewhere/org.example.Player.desktop", "Player"));
        const QString unnamed = QString::fromStdString(tree.path("elsewhere/unnamed.desktop"));
        // This entry has no Name line, which tests the fallback to the file name at the end.
        tree.write("elsewhere/unnamed.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
        const QString release = QString::fromStdString(tree.entry("elsewhere/" + own + ".app.desktop", "Quillmere"));
        const QString development =
            QString::fromStdString(tree.entry("elsewhere/" + own + ".app.dev.desktop", "Quillmere Dev"));
        const QString garbage = QString::fromStdString(tree.path("elsewhere/broken.desktop"));
        // The length is passed because the first byte is zero; built from the literal alone, the
        // string would be empty.
        tree.write("elsewhere/broken.desktop", std::string("\x00\x01\x02 not an entry", 17));

        ProfileApplicationPicker picker(QStringLiteral("Desk"), [] { return std::vector<ProfileApplication>{}; });
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy chosen(&picker, &ProfileApplicationPicker::chosen);
        QString next;
        // The chooser returns next, captured by reference, so assigning next before each browse()
        // decides which file is "picked" and no dialog opens.
        picker.setFileChooser([&](QWidget*, const QString&) { return next; });

        for (const QString& refused :
             {release, development, garbage, QString::fromStdString(tree.path("missing.desktop"))}) {
            next = refused;
            picker.browse();
            QCOMPARE(chosen.count(), 0);
            // A refusal must be explained as well as ignored. On failure the path is printed, to
            // tell which of the four cases it was.
            QVERIFY2(!picker.browseMessage().isEmpty(), qPrintable(refused));
        }
        // An empty path is what a cancelled file dialog gives, and it must not count as a choice.
        next = QString();
        picker.browse();
        QCOMPARE(chosen.count(), 0);

        next = player;
        picker.browse();
        QCOMPARE(chosen.count(), 1);
        // The id is the file name without ".desktop", the name comes from the entry, and the path
        // is kept in full.
        QCOMPARE(chosen[0][0].value<ProfileApplication>(),
                 (ProfileApplication{"org.example.Player", "Player", player.toStdString()}));
        // A successful choice must also clear the message left by the earlier refusals.
        QCOMPARE(picker.browseMessage(), QString());
        next = unnamed;
        picker.browse();
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen[1][0].value<ProfileApplication>().name, "unnamed");
    }
};

// Both classes use Q_OBJECT inside a .cpp file, so the generated .moc must be included below for
// their slots to be found and run.
static tests::RegisterSuite<ProfileEditorTests> registerProfileEditorTests;
static tests::RegisterSuite<ApplicationPickerTests> registerApplicationPickerTests;

#include "ProfileEditorTests.moc"
