// The panel for keyboard and screen-reader users: the tray window in the
// accessibility tree, Tab in screen order, Return and Enter on buttons,
// Escape in the search, and what rows and selectors tell of their state.
#include "AppTestSuites.h"
#include "PanelAccessFixture.h"

#include "panel/ApplicationOutputsView.h"
#include "panel/HiddenDevicesView.h"
#include "panel/OutputSections.h"
#include "panel/PanelFooter.h"
#include "panel/PanelHeader.h"
#include "panel/PriorityListView.h"
#include "panel/PriorityRow.h"

#include "AmpMenuRow.h"
#include "AmpPushButton.h"
#include "AmpSegmentButton.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpToggle.h"

#include <QAbstractScrollArea>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>

using namespace quillmere;
using namespace quillmere::tests::panelfixture;

namespace {

const AudioDevice deviceA = device(1, "a.uid", "Device A");
const AudioDevice deviceB = device(2, "b.uid", "Device B");
const AudioDevice deviceC = device(3, "c.uid", "Device C", DeviceTransport::bluetooth);
const AudioDevice offlineD = device(4, "d.uid", "Device D");

const ProfileApplication player{"org.example.Player", "Player", ""};
const ProfileApplication browser{"org.example.Browser", "Browser", ""};

// A, B and C connected with A current; D listed but offline and excluded.
Fixture rankedPanel()
{
    return Fixture(true, fakeHardware({deviceA, deviceB, deviceC}, 1),
                   listOf({{deviceA, true}, {deviceB, true}, {deviceC, true}, {offlineD, false}}), nullptr,
                   {player, browser});
}

} // namespace

class PanelAccessTests : public QObject {
    Q_OBJECT

private slots:
    // The tray window is an ordinary window, so it is a child of the
    // application in the accessibility tree, panel and all.
    void trayWindowIsInTheAccessibilityTree()
    {
        // Made first, gone last: the panel leaves it before it closes.
        PanelPopup popup;
        Fixture f = rankedPanel();
        showInPopup(f, popup);
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QVERIFY(popup.windowType() != Qt::Popup);

        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        QVERIFY(application);
        QAccessibleInterface* window = accessible(&popup);
        bool listed = false;
        for (int index = 0; index < application->childCount(); ++index)
            listed = listed || application->child(index) == window;
        QVERIFY2(listed, "the tray window is not a child of the application");
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Quillmere"));
        QVERIFY(window->indexOfChild(accessible(f.panel.get())) >= 0);
    }

    // Tab goes from the controls above the list through the rows as they are
    // now shown to the footer, after a reorder too, and stops only where a name is read.
    void tabFollowsTheScreenAfterAReorder()
    {
        Fixture f = rankedPanel();
        f.show();
        settle();
        PriorityListView* list = f.panel->priorityList();
        QWidget* toggle = f.panel->automaticSwitchingToggle();
        QWidget* soundSettings = f.panel->footer()->soundSettingsButton();
        const auto label = [&](const AudioDevice& d) -> QWidget* { return list->row(d.uid)->label(); };

        QList<QWidget*> visited = tabFrom(toggle, soundSettings);
        QCOMPARE(visited.last(), soundSettings);
        QCOMPARE(rowLabels(visited),
                 (QList<QWidget*>{label(deviceA), label(deviceB), label(deviceC), label(offlineD)}));

        // Reordered through the accessible action, as a screen reader does.
        accessible(label(deviceC))->actionInterface()->doAction(PriorityRowLabel::makeFirstAction);
        QTRY_COMPARE(list->shownOrder().front(), deviceC.uid);
        settle();
        visited = tabFrom(toggle, soundSettings);
        QCOMPARE(visited.last(), soundSettings);
        QCOMPARE(rowLabels(visited),
                 (QList<QWidget*>{label(deviceC), label(deviceA), label(deviceB), label(offlineD)}));
        // A row's arrows and menu follow its main part; the first row's up arrow is off.
        PriorityRow* a = list->row(deviceA.uid);
        QCOMPARE(visited.mid(visited.indexOf(label(deviceA)), 4),
                 (QList<QWidget*>{a->label(), a->upButton(), a->downButton(), a->menuButton()}));
        QVERIFY(!visited.contains(list->row(deviceC.uid)->upButton()));

        for (QWidget* stop : visited) {
            QVERIFY2(!qobject_cast<QAbstractScrollArea*>(stop), stop->metaObject()->className());
            QVERIFY2(!accessible(stop)->text(QAccessible::Name).isEmpty(), stop->metaObject()->className());
        }
    }

    // The hidden-devices line and its "Show" buttons come after the rows; the
    // rename editor takes the focus, and Tab goes on from it to the row's arrows.
    void tabReachesTheHiddenDevicesAndTheRenameEditor()
    {
        Fixture f = rankedPanel();
        f.model->setHidden(deviceB.uid, true);
        f.show();
        settle();
        PriorityListView* list = f.panel->priorityList();
        HiddenDevicesView* hidden = list->hiddenDevices();
        QWidget* toggle = f.panel->automaticSwitchingToggle();
        QWidget* soundSettings = f.panel->footer()->soundSettingsButton();

        QList<QWidget*> visited = tabFrom(toggle, soundSettings);
        QVERIFY(visited.indexOf(hidden->toggle()) > visited.indexOf(list->row(offlineD.uid)->menuButton()));
        QTest::keyClick(hidden->toggle(), Qt::Key_Space);
        QVERIFY(hidden->isExpanded());
        QCOMPARE(accessible(hidden->toggle())->text(QAccessible::Name), QStringLiteral("Hidden devices (1)"));
        QVERIFY(accessible(hidden->toggle())->state().checked);
        settle();
        visited = tabFrom(toggle, soundSettings);
        QWidget* showB = hidden->showButton(deviceB.uid);
        QCOMPARE(visited.indexOf(showB), visited.indexOf(hidden->toggle()) + 1);
        QCOMPARE(accessible(showB)->text(QAccessible::Name), QStringLiteral("Show Device B"));
        QTest::keyClick(showB, Qt::Key_Return);
        QVERIFY(!f.model->isHidden(deviceB.uid));

        PriorityRow* a = list->row(deviceA.uid);
        a->startRenaming();
        settle();
        QWidget* editor = a->nameEditor();
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(accessible(editor)->text(QAccessible::Name), QStringLiteral("Name for Device A"));
        QCOMPARE(accessible(editor)->role(), QAccessible::EditableText);
        // Escape cancels the rename and leaves the panel open.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!a->isRenaming());
        QVERIFY(f.panel->isVisible());
        a->startRenaming();
        settle();
        QTest::keyClicks(editor, QStringLiteral("Desk"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(f.model->activeDevicePreferences().front().name, std::string("Desk"));
        QVERIFY(!a->isRenaming());
    }

    // Below a list that scrolls, opening the hidden devices scrolls the page to them.
    void openedHiddenDevicesComeIntoSight()
    {
        std::vector<AudioDevice> devices;
        std::vector<std::pair<AudioDevice, bool>> listed;
        for (int index = 0; index < 8; ++index) {
            devices.push_back(device(std::uint32_t(10 + index), "device-" + std::to_string(index),
                                     "Device " + std::to_string(index)));
            listed.emplace_back(devices.back(), true);
        }
        Fixture f(true, fakeHardware(devices, 10), listOf(listed));
        for (int index = 5; index < 8; ++index)
            f.model->setHidden(devices[std::size_t(index)].uid, true);
        f.show();
        settle();
        HiddenDevicesView* hidden = f.panel->priorityList()->hiddenDevices();
        QTest::keyClick(hidden->toggle(), Qt::Key_Space);
        QWidget* last = hidden->showButton(devices.back().uid);
        auto* page = f.panel->findChild<QAbstractScrollArea*>(QStringLiteral("defaultOutputScroll"));
        QVERIFY(page);
        const auto inSight = [&] {
            return page->viewport()->rect().contains(QRect(last->mapTo(page->viewport(), QPoint(0, 0)), last->size()));
        };
        // The page grows past its area and scrolls down to them.
        QTRY_VERIFY(page->verticalScrollBar()->value() > 0);
        QVERIFY(inSight());
    }

    // On the application page the list of rows comes after the search and before the footer.
    void tabReachesTheApplicationRowsBeforeTheFooter()
    {
        Fixture f = rankedPanel();
        f.show();
        f.ctrl(Qt::Key_2);
        settle();
        ApplicationOutputsView* page = f.panel->applicationOutputs();
        QWidget* soundSettings = f.panel->footer()->soundSettingsButton();
        const QList<QWidget*> visited = tabFrom(page->routingSwitch(), soundSettings);
        QCOMPARE(visited.last(), soundSettings);
        const qsizetype search = visited.indexOf(page->searchField());
        const qsizetype rows = visited.indexOf(page->list());
        const qsizetype info = visited.indexOf(page->infoButton());
        QVERIFY(search > 0);
        QVERIFY2(search < rows && rows < info, qPrintable(QStringLiteral("%1 %2 %3").arg(search).arg(rows).arg(info)));
        // No bare scroll area is a stop: only lists whose rows take the keys.
        for (QWidget* stop : visited)
            QVERIFY2(!qobject_cast<QAbstractScrollArea*>(stop) || qobject_cast<QAbstractItemView*>(stop),
                     stop->metaObject()->className());
    }

    // Return and the keypad's Enter press the focused button, as Space does.
    void returnAndEnterPressButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void returnAndEnterPressButtons()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f = rankedPanel();
        f.show();
        settle();
        const auto press = [&](QWidget* widget) {
            widget->setFocus(Qt::TabFocusReason);
            QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };

        press(f.panel->header()->settingsButton());
        QVERIFY(f.panel->showsSettings());
        press(f.panel->navigation()->applicationsSegment());
        QVERIFY(f.panel->showsApplications());
        QVERIFY(!f.panel->showsSettings());
        press(f.panel->navigation()->defaultOutputSegment());
        QVERIFY(!f.panel->showsApplications());

        press(f.panel->automaticSwitchingToggle());
        QVERIFY(!f.model->automaticSwitching());

        PriorityRow* b = f.panel->priorityList()->row(deviceB.uid);
        press(b->upButton());
        QTRY_COMPARE(f.panel->priorityList()->shownOrder().front(), deviceB.uid);
        press(b->label());
        QTRY_COMPARE(f.model->currentDevice()->uid, deviceB.uid);
        press(b->menuButton());
        QTRY_VERIFY(b->menu()->isVisible());
        b->menu()->hide();
    }

    // Escape in the search empties it first; only in an empty field does it close
    // the window. The clear button is a Tab stop of its own.
    void escapeInTheSearchClearsItFirst()
    {
        // Made first, gone last: the panel leaves it before it closes.
        PanelPopup popup;
        Fixture f = rankedPanel();
        showInPopup(f, popup);
        QVERIFY(QTest::qWaitForWindowActive(&popup));
        f.ctrl(Qt::Key_2);
        QLineEdit* field = f.panel->applicationOutputs()->searchField();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QStringLiteral("pla"));
        QCOMPARE(f.panel->applicationSearch(), QStringLiteral("pla"));

        // The clear button follows the field, and Return on it clears the search.
        QTest::keyClick(field, Qt::Key_Tab);
        QWidget* clear = QApplication::focusWidget();
        QVERIFY(clear != nullptr && clear != field);
        QCOMPARE(accessible(clear)->text(QAccessible::Name), QStringLiteral("Clear application search"));
        QTest::keyClick(clear, Qt::Key_Return);
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->hasFocus());

        QTest::keyClicks(field, QStringLiteral("pla"));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(f.panel->applicationSearch(), QString());
        QVERIFY(popup.isVisible());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
    }

    // What a screen reader hears of a row: its name and rank, and its state in
    // the description, which the Linux accessibility bus passes on.
    void rowsTellTheirStateInTheirDescription_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("state");
        QTest::newRow("current") << "a.uid"
                                 << "Device A, priority 1"
                                 << "USB, current output.";
        QTest::newRow("connected") << "c.uid"
                                   << "Device C, priority 3"
                                   << "Bluetooth, connected.";
        QTest::newRow("offline and excluded") << "d.uid"
                                              << "Device D, priority 4"
                                              << "USB, offline, excluded from automatic switching";
    }

    void rowsTellTheirStateInTheirDescription()
    {
        QFETCH(QString, uid);
        QFETCH(QString, name);
        QFETCH(QString, state);
        Fixture f = rankedPanel();
        f.show();
        settle();
        PriorityRowLabel* label = f.panel->priorityList()->row(uid.toStdString())->label();
        QAccessibleInterface* face = accessible(label);
        QCOMPARE(face->text(QAccessible::Name), name);
        QVERIFY2(face->text(QAccessible::Description).startsWith(state),
                 qPrintable(face->text(QAccessible::Description)));
        QVERIFY(face->state().focusable);
        QCOMPARE(label->focusPolicy(), Qt::TabFocus);
    }

    // An application's row is a list item that reads the application and its
    // output; opening its output list puts the keyboard focus on the chosen
    // option, read as a checked choice.
    void applicationRowsTellTheirChoice()
    {
        Fixture f = rankedPanel();
        f.show();
        f.ctrl(Qt::Key_2);
        settle();
        ApplicationOutputsView* page = f.panel->applicationOutputs();
        QListView* list = page->list();
        QAccessibleInterface* listFace = accessible(list);
        QCOMPARE(listFace->role(), QAccessible::List);
        QCOMPARE(listFace->text(QAccessible::Name), QStringLiteral("Applications"));
        const auto row = page->model()->rowOf(QString::fromStdString(player.id));
        QVERIFY(row);
        const auto rowFace = [&] { return listFace->child(*row); };
        QCOMPARE(rowFace()->text(QAccessible::Name), QStringLiteral("Player"));
        QCOMPARE(rowFace()->text(QAccessible::Description), QStringLiteral("Unchanged"));

        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(page->model()->index(*row));
        QVERIFY(rowFace()->state().focused);
        QVERIFY(rowFace()->state().selected);
        QTest::keyClick(list, Qt::Key_Return);
        AmpSelectionList* selection = page->outputList();
        QVERIFY(selection);
        QCOMPARE(selection->title(), QStringLiteral("Player output"));
        AmpMenuRow* unchanged = selection->row(QStringLiteral("original"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(unchanged));
        QAccessibleInterface* option = accessible(unchanged);
        QCOMPARE(option->text(QAccessible::Name), QStringLiteral("Unchanged"));
        QVERIFY(option->state().checked);
        QVERIFY(option->state().selected);

        // Down moves the focus to the next option; Return chooses it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        AmpMenuRow* next = selection->rows().at(1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(next));
        QVERIFY(!accessible(next)->state().checked);
        const QString chosen = next->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!page->outputList());
        settle();
        QCOMPARE(rowFace()->text(QAccessible::Description), chosen);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    }
};

namespace {
const quillmere::tests::RegisterSuite<PanelAccessTests> registerPanelAccessTests;
}

#include "PanelAccessTests.moc"
