// The application page over the real model and routing controller: which
// applications are listed, their rows, the choices, the footer and the icons.
#include "AppTestSuites.h"
#include "EngineFixture.h"

#include "AmpPushButton.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpToggle.h"
#include "editor/ApplicationIcons.h"
#include "panel/ApplicationOutputsView.h"

#include "core/PlatformTexts.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace quillmere;
using namespace quillmere::tests;

namespace {

// The player and the browser run in each new Page; the editor and the mixer are only installed.
// The mixer's id contains "studio" while its name does not, which lets a search show that ids are
// matched too.
const ProfileApplication player{"org.example.Player", "Player", "/nowhere/org.example.Player.desktop"};
const ProfileApplication browser{"browser", "Browser", "/nowhere/browser.desktop"};
const ProfileApplication editor{"org.example.TextEditor", "Text Editor", "/nowhere/org.example.TextEditor.desktop"};
const ProfileApplication mixer{"com.studio.Mixer", "Mixer", "/nowhere/com.studio.Mixer.desktop"};

// Reduces rows to their ids in list order, so one comparison checks both which applications are
// listed and how they are sorted.
QStringList ids(const std::vector<ApplicationOutputState>& rows)
{
    QStringList list;
    for (const auto& row : rows)
        list.append(QString::fromStdString(row.application.id));
    return list;
}

// An engine with the page shown on top of it. Each test builds its own, so assignments and
// searches do not carry over.
struct Page {
    // The order of the members matters. The view refers to the engine's routing and model and
    // reads `installed` through its callback, so both must be built before it and destroyed after
    // it.
    Engine engine;
    std::vector<ProfileApplication> installed{editor, mixer, browser};
    ApplicationOutputsView view;

    explicit Page(std::vector<AudioDevice> devices = {speakersDevice, deskDevice})
        : engine(std::move(devices))
        , view(*engine.routing, *engine.model, [this] { return installed; })
    {
        // Runs before the view is shown, so each test starts with Browser in row 0 and Player in
        // row 1.
        engine.running({player, browser});
        view.resize(440, 520);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        processEvents();
    }

    // The row of an application, as the list's model has it.
    const ApplicationOutputState& state(const ProfileApplication& application)
    {
        // The function returns a reference, so the default state for an unlisted application must
        // outlive the call.
        static const ApplicationOutputState none;
        const auto row = view.model()->rowOf(QString::fromStdString(application.id));
        return row ? view.model()->state(*row) : none;
    }
    QString output(const ProfileApplication& application)
    {
        const auto row = view.model()->rowOf(QString::fromStdString(application.id));
        return row ? view.model()->outputText(*row) : QString();
    }

    // Clicks a row's selector and chooses an option in the list it opens.
    void choose(const QString& applicationID, const QString& choiceID)
    {
        const auto row = view.model()->rowOf(applicationID);
        QVERIFY2(row, qPrintable(applicationID));
        // The click goes to a position in the viewport, so the row has to be scrolled into sight
        // first.
        view.list()->scrollTo(view.model()->index(*row));
        processEvents();
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, view.selectorRect(applicationID).center());
        AmpSelectionList* list = view.outputList();
        QVERIFY(list);
        QCOMPARE(list->title(), view.model()->outputTitle(*row));
        // Emits the list's signal directly instead of clicking an option, so the tests need not
        // know where the option is drawn.
        emit list->chosen(choiceID);
        // The list must be gone as soon as the choice is made, before any events are processed.
        QVERIFY(!view.outputList());
        // The engine goes first and the event loop second, so that the view has taken in the
        // engine's changes when the caller checks the rows.
        engine.settle();
        processEvents();
    }
};

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name.
class ApplicationOutputsViewTests : public QObject {
    Q_OBJECT

private slots:
    void installedApplicationsJoinOnlyWhileSearching_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("emptyState");
        QTest::newRow("no search: running only")
            << QString() << QStringList{"browser", "org.example.Player"} << QStringList{};
        QTest::newRow("blank search is no search")
            << QStringLiteral("   ") << QStringList{"browser", "org.example.Player"} << QStringList{};
        // All four names contain an "e": Browser, Mixer, Player and Text Editor. The two that are
        // only installed therefore join the two that run.
        QTest::newRow("by name, running and installed")
            << QStringLiteral("e")
            << QStringList{"browser", "com.studio.Mixer", "org.example.Player", "org.example.TextEditor"}
            << QStringList{};
        // "Mixer" has no "studio" in it, so this row passes only if the id is searched, and
        // without regard to case.
        QTest::newRow("by id in another letter case")
            << QStringLiteral("STUDIO") << QStringList{"com.studio.Mixer"} << QStringList{};
        // The space and the line break are removed before matching; what is left, "mix", finds the
        // mixer by name.
        QTest::newRow("trimmed before matching")
            << QStringLiteral(" mix\n") << QStringList{"com.studio.Mixer"} << QStringList{};
        QTest::newRow("nothing matches") << QStringLiteral("zzz") << QStringList{}
                                         << QStringList{"No matching applications", "Try another name."};
    }
    void installedApplicationsJoinOnlyWhileSearching()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, emptyState);
        Page page;
        page.view.setSearchText(search);
        QCOMPARE(ids(page.view.rows()), listed);
        QCOMPARE(page.view.emptyStateTexts(), emptyState);
        // The list gives way to the empty-state texts when there are no rows, so the two are not
        // seen together.
        QCOMPARE(page.view.list()->isVisible(), !listed.isEmpty());
    }

    void emptyStatesFollowTheSearchAsTyped()
    {
        Page page;
        // Takes the running applications away; the installed ones stay out of the list until
        // something is searched for.
        page.engine.running({});
        processEvents();
        QCOMPARE(page.view.emptyStateTexts(),
                 (QStringList{"No applications open", "Search to choose an installed app."}));
        // Only spaces: the same applications as no search, but the search text is not empty.
        page.installed.clear();
        // The vector was changed without the view knowing, so the view has to be told to ask for
        // it again.
        page.view.reloadInstalled();
        page.view.setSearchText(QStringLiteral("  "));
        QCOMPARE(page.view.emptyStateTexts(), (QStringList{"No matching applications", "Try another name."}));
    }

    void searchTextIsThePanelsAndHasAClearButton()
    {
        Page page;
        QSignalSpy changes(&page.view, &ApplicationOutputsView::searchTextChanged);
        QTest::keyClicks(page.view.searchField(), QStringLiteral("Mix"));
        QCOMPARE(page.view.searchText(), QStringLiteral("Mix"));
        // One signal for each typed letter, so whoever listens can follow the search as it is
        // typed.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(ids(page.view.rows()), QStringList{"com.studio.Mixer"});
        // Takes the first button of this type below the view; the accessible name checked next
        // confirms that it is the one meant.
        auto* clear = page.view.findChild<AmpPushButton*>();
        QVERIFY(clear);
        QCOMPARE(clear->accessibleName(), QStringLiteral("Clear application search"));
        QVERIFY(clear->isVisible());
        // Clearing must undo all of the search at once: the text, the button itself and the
        // installed applications in the list.
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(page.view.searchText(), QString());
        QVERIFY(!clear->isVisible());
        QCOMPARE(ids(page.view.rows()), (QStringList{"browser", "org.example.Player"}));
    }

    void outputChoicesListVirtualDevicesLast()
    {
        const AudioDevice zed{3, "zed.uid", "Zed Speakers", DeviceTransport::bluetooth, std::nullopt};
        // The devices are passed out of order on purpose. By name alone "A Null Output" would come
        // first among them, so finding it last shows that being virtual outweighs the name.
        const AmpChoices choices =
            ApplicationOutputsModel::outputChoices({nullDevice, zed, deskDevice, speakersDevice});
        QStringList titles;
        for (const AmpChoice& choice : choices)
            titles.append(choice.title);
        QCOMPARE(titles, (QStringList{"Unchanged", "Desk DAC", "Speakers", "Zed Speakers", "A Null Output"}));
        // "original" is the id of the choice that keeps the app's own output. It stays on top and
        // is not sorted among the devices.
        QCOMPARE(choices.first().id, QStringLiteral("original"));
        QCOMPARE(choices.first().detail, std::optional<QString>(QStringLiteral("Keep the app’s own output")));
        QCOMPARE(choices.last().detail, std::optional<QString>(QStringLiteral("Virtual device")));
        // Ordinary devices have no detail line; here only the first choice and the virtual device
        // carry one.
        QCOMPARE(choices[1].detail, std::nullopt);
    }

    void choosingAnOutputAssignsAndUnchangedRemovesIt()
    {
        Page page;
        // Looks the row up afresh on each call, as the rows may have changed since the last one.
        // This is the text a screen reader gets, and it must agree with the visible output text.
        const auto description = [&] {
            const auto row = page.view.model()->rowOf(QString::fromStdString(player.id));
            return page.view.model()->index(*row).data(Qt::AccessibleDescriptionRole).toString();
        };
        QVERIFY(!page.state(player).hasAssignment);
        QCOMPARE(page.output(player), QStringLiteral("Unchanged"));
        QCOMPARE(page.state(player).selectorTooltip, QStringLiteral("Keep the app’s own output"));
        QCOMPARE(description(), QStringLiteral("Unchanged"));

        page.choose(QString::fromStdString(player.id), QStringLiteral("desk.uid"));
        // The assignment stores the device's name beside its uid, which is what lets the row name
        // the device after it has gone.
        QCOMPARE(page.engine.routing->assignments(),
                 (std::vector<ApplicationOutput>{{player.id, player.name, "desk.uid", "Desk DAC"}}));
        QVERIFY(page.state(player).hasAssignment);
        QCOMPARE(page.state(player).selection, QStringLiteral("desk.uid"));
        QCOMPARE(page.output(player), QStringLiteral("Desk DAC"));
        QCOMPARE(page.state(player).selectorTooltip, QStringLiteral("Desk DAC"));
        QCOMPARE(description(), QStringLiteral("Desk DAC"));

        // Choosing "original" deletes the assignment rather than storing one with that id, so the
        // list of assignments must end up empty.
        page.choose(QString::fromStdString(player.id), QStringLiteral("original"));
        QVERIFY(page.engine.routing->assignments().empty());
        QVERIFY(!page.state(player).hasAssignment);
        QCOMPARE(page.output(player), QStringLiteral("Unchanged"));
    }

    // Up and Down move through the rows; Return or Space opens the row's
    // output list, Escape closes it and the focus comes back to the list.
    void theKeyboardMovesThroughTheRowsAndOpensTheirLists()
    {
        Page page;
        QListView* list = page.view.list();
        // Focus that arrives by Tab must select a row by itself, or the first press of Down would
        // have nothing to start from.
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Browser"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Player"));
        // Both keys go through the same round: open, take the focus, close with Escape, give the
        // focus back. The second pass also shows that the list can be opened again after a close.
        for (const auto key : {Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyClick(list, key);
            AmpSelectionList* output = page.view.outputList();
            QVERIFY(output);
            QCOMPARE(output->title(), QStringLiteral("Player output"));
            // The focus may move only after some events have run, so the check is repeated until
            // it holds or times out.
            QTRY_VERIFY(output->isAncestorOf(QApplication::focusWidget()));
            // The key goes to whatever has the focus inside the opened list, as a real key press
            // would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!page.view.outputList());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        }
        // Choosing by keyboard assigns the row's application.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(page.view.outputList());
        QTRY_VERIFY(page.view.outputList()->isAncestorOf(QApplication::focusWidget()));
        // The player has no assignment yet, so Down has to move from "Unchanged" to a device;
        // otherwise Return would leave the assignments empty.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        page.engine.settle();
        processEvents();
        QCOMPARE(page.engine.routing->assignments().size(), 1u);
        QCOMPARE(page.engine.routing->assignments()[0].applicationID, player.id);
        // The current row must survive the update that the new assignment causes, so that a
        // keyboard user does not lose their place.
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Player"));
    }

    void anInstalledApplicationFoundBySearchCanBeAssigned()
    {
        Page page;
        // The mixer is not running, so without a search it would have no row to choose from.
        page.view.setSearchText(QStringLiteral("mixer"));
        page.choose(QString::fromStdString(mixer.id), QStringLiteral("speakers.uid"));
        QCOMPARE(page.engine.routing->assignments().size(), 1u);
        QCOMPARE(page.engine.routing->assignments()[0].applicationID, mixer.id);
        // Assigned applications stay listed once the search is cleared.
        page.view.setSearchText(QString());
        // Has the running applications gathered again; the mixer is still not among them, so only
        // its assignment can keep it in the list.
        page.engine.routing->refreshApplications();
        processEvents();
        QVERIFY(ids(page.view.rows()).contains(QString::fromStdString(mixer.id)));
    }

    void aDisconnectedAssignmentKeepsItsStoredName()
    {
        Page page;
        page.choose(QString::fromStdString(player.id), QStringLiteral("desk.uid"));
        // Removing the device is not enough: the change also has to be delivered before the engine
        // can react to it.
        page.engine.hardware->disconnect("desk.uid");
        page.engine.hardware->deliver(AudioChange::devices);
        // Moves the engine's clock forward by hand, so the test does not have to wait in real
        // time.
        page.engine.main->advance(std::chrono::seconds(4));
        page.engine.settle();
        processEvents();
        QCOMPARE(page.state(player).statusLine, QStringLiteral("Output disconnected · original output kept"));
        QVERIFY(page.state(player).isWarning);
        // The name can no longer come from the connected devices; it is the one saved with the
        // assignment.
        QCOMPARE(page.output(player), QStringLiteral("Desk DAC"));
        QVERIFY(page.state(player).hasAssignment);
        // Shown whether routing is on or off.
        page.engine.routing->setEnabled(true);
        page.engine.tick();
        processEvents();
        QCOMPARE(page.state(player).statusLine, QStringLiteral("Output disconnected · original output kept"));
    }

    void statusesAndRetryOnlyWhileRoutingIsOn()
    {
        Page page;
        // The assignment is made while routing is off. It is kept, but has no status line until
        // routing is turned on.
        page.choose(QString::fromStdString(player.id), QStringLiteral("desk.uid"));
        page.engine.routing->start();
        page.engine.settle();
        processEvents();
        QVERIFY(!page.view.routingSwitch()->isChecked());
        QVERIFY(!page.view.retryButton()->isVisible());
        QCOMPARE(page.state(player).statusLine, QString());
        QCOMPARE(page.view.hintText(), QStringLiteral("Set outputs, then turn on app routing."));

        // Clicks the middle of the switch's face, since the widget's own middle need not lie on
        // it.
        QTest::mouseClick(page.view.routingSwitch(), Qt::LeftButton, {},
                          page.view.routingSwitch()->faceRect().center().toPoint());
        QVERIFY(page.engine.routing->isEnabled());
        page.engine.tick();
        processEvents();
        QVERIFY(page.view.routingSwitch()->isChecked());
        QVERIFY(page.view.retryButton()->isVisible());
        QCOMPARE(page.view.hintText(), QStringLiteral("Each app uses its selected output."));
        // The player is running but has no playback stream yet, so there is nothing to move.
        QCOMPARE(page.state(player).statusLine, QStringLiteral("Waiting for application audio"));

        // A forwarding route's status is never shown: the selector names the device.
        page.engine.backend->processes = {PlaybackStream{10, 100, player.id, "player", std::nullopt, true}};
        for (int i = 0; i < 4; ++i)
            page.engine.tick();
        processEvents();
        const auto status = page.engine.routing->statuses().find(player.id);
        QVERIFY(status != page.engine.routing->statuses().end());
        // The controller does report a routing status here, so the empty line checked next is the
        // view's choice and not a missing status.
        QCOMPARE(status->second, ApplicationRouteStatus::routing("Desk DAC"));
        QCOMPARE(page.state(player).statusLine, QString());

        // A move the server refuses shows why, with Retry beside it.
        const QString refused = QStringLiteral("This application doesn't let its sound be moved to another output.");
        // The refusal is stored under the application's id, and its text must reach the row
        // unchanged.
        page.engine.backend->refusals[player.id] = refused.toStdString();
        page.engine.tick();
        processEvents();
        QCOMPARE(page.state(player).statusLine, refused);
        QVERIFY(page.view.retryButton()->isVisible());
        QTest::mouseClick(page.view.retryButton(), Qt::LeftButton);
        page.engine.settle();
        processEvents();
        // Exactly one retry for one click, and the old refusal is gone from the row afterwards.
        QCOMPARE(page.engine.backend->retryCount, 1);
        QCOMPARE(page.state(player).statusLine, QString());

        // Turning routing off must hide the statuses and Retry again, though the assignment and
        // the stream are still there.
        QTest::mouseClick(page.view.routingSwitch(), Qt::LeftButton, {},
                          page.view.routingSwitch()->faceRect().center().toPoint());
        page.engine.settle();
        processEvents();
        QVERIFY(!page.engine.routing->isEnabled());
        QCOMPARE(page.state(player).statusLine, QString());
        QVERIFY(!page.view.retryButton()->isVisible());
    }

    void unavailableRoutingStillSavesOutputs()
    {
        Page page;
        // Only the switch is disabled, with the hint giving the requirement; the rows and their
        // selectors go on working.
        page.view.setRoutingAvailable(false);
        QVERIFY(!page.view.routingSwitch()->isEnabled());
        // The text is converted with an explicit length, so it does not depend on a terminating
        // null.
        QCOMPARE(page.view.hintText(),
                 QString::fromUtf8(platformTexts::routingRequirement.data(),
                                   qsizetype(platformTexts::routingRequirement.size())));
        page.choose(QString::fromStdString(browser.id), QStringLiteral("speakers.uid"));
        QCOMPARE(page.engine.routing->assignments().size(), 1u);
        // The assignment must also reach the stored settings, not just the controller's memory, so
        // that it is there once routing can be used.
        QCOMPARE(page.engine.defaults->data("test.outputs").has_value(), true);
    }

    void infoPopoverToggles()
    {
        Page page;
        QVERIFY(!page.view.isInfoShown());
        QTest::mouseClick(page.view.infoButton(), Qt::LeftButton);
        QVERIFY(page.view.isInfoShown());
        QCOMPARE(page.view.infoPopover()->width(), 310);
        // Closes the popover from code rather than by a click; the button's selected state has to
        // follow in that case too.
        page.view.setInfoShown(false);
        QVERIFY(!page.view.isInfoShown());
        QVERIFY(!page.view.infoButton()->isSelected());
    }

    // A long list scrolls to its end with its rows stacked in name order, and
    // a change of the search keeps the current row.
    void aLongListKeepsItsCurrentRowAsTheSearchChanges()
    {
        Page page;
        page.installed.clear();
        // The names run from "Tool 1000" to "Tool 1199". With four digits in each, sorting by text
        // gives the numeric order, so row 150 is "Tool 1150".
        for (int i = 0; i < 200; ++i)
            page.installed.push_back(
                {"org.example.Tool" + std::to_string(i), "Tool " + std::to_string(1000 + i), "/nowhere"});
        page.view.reloadInstalled();
        page.view.setSearchText(QStringLiteral("tool"));
        processEvents();
        QCOMPARE(page.view.rows().size(), 200u);
        QListView* list = page.view.list();
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->maximum());
        processEvents();
        const QModelIndex last = page.view.model()->index(199);
        // QRect::bottom() is the last pixel inside the rectangle, hence the minus one: in a
        // viewport 500 high, the last row ends at 499.
        QCOMPARE(list->visualRect(last).bottom(), list->viewport()->height() - 1);
        // Each row must start on the pixel right after the one above, with no gap or overlap,
        // across all 200 rows.
        for (int row = 1; row < 200; ++row)
            QCOMPARE(list->visualRect(page.view.model()->index(row)).top(),
                     list->visualRect(page.view.model()->index(row - 1)).bottom() + 1);

        list->setCurrentIndex(page.view.model()->index(150));
        // A model reset makes a view drop its current index, so the search has to change the rows
        // without one.
        QSignalSpy resets(page.view.model(), &QAbstractItemModel::modelReset);
        page.view.setSearchText(QStringLiteral("tool 11"));
        // "tool 11" matches "Tool 1100" to "Tool 1199", which is 100 rows. The ids have no space
        // after "Tool" and add no matches. "Tool 1150" moves from row 150 to row 50 and must stay
        // current.
        QCOMPARE(page.view.rows().size(), 100u);
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Tool 1150"));
        page.view.setSearchText(QStringLiteral("tool"));
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Tool 1150"));
        QCOMPARE(resets.count(), 0);
    }

    void iconsAreReadOncePerEntryAndName()
    {
        EntryTree tree;
        const std::string png = tree.icon("icons/player.png", 0xFF3366CC);
        const std::string withIcon = tree.entry("applications/a.desktop", "A", png);
        const std::string withoutIcon = tree.entry("applications/b.desktop", "B");
        // The icon cache is shared by the whole process, so it is emptied first and the reads are
        // counted as a difference from `before`.
        ApplicationIcons& icons = ApplicationIcons::shared();
        icons.clear();
        const int before = icons.entriesRead();
        QCOMPARE(icons.iconName(withIcon), QString::fromStdString(png));
        QCOMPARE(icons.iconName(withoutIcon), QString());
        QCOMPARE(icons.iconName(withIcon), QString::fromStdString(png));
        // Three lookups but two reads: the repeated one is answered from the cache.
        QCOMPARE(icons.entriesRead() - before, 2);
        const QPixmap first = icons.pixmap(QString::fromStdString(png), 22, 1);
        QVERIFY(!first.isNull());
        // Samples the middle of the 22-pixel icon, where the colour must be the one the file was
        // made with.
        QCOMPARE(first.toImage().pixelColor(11, 11), QColor(0x3366CC));
        // Once loaded, the file is not needed again.
        std::filesystem::remove(png);
        // Equal cache keys mean the very same pixmap came back, not a second one with equal
        // content.
        QCOMPARE(icons.pixmap(QString::fromStdString(png), 22, 1).cacheKey(), first.cacheKey());
        // A missing file and an unknown theme name both give a null pixmap, so callers have just
        // one case to handle.
        QVERIFY(icons.pixmap(QStringLiteral("/no/such/icon.png"), 22, 1).isNull());
        QVERIFY(icons.pixmap(QStringLiteral("no-such-theme-icon-name"), 22, 1).isNull());
    }
};

// Its constructor runs before main() and adds the suite's factory to the list that main() goes
// through; without this object the tests would compile but not run.
static tests::RegisterSuite<ApplicationOutputsViewTests> registerApplicationOutputsViewTests;

#include "ApplicationOutputsViewTests.moc"
