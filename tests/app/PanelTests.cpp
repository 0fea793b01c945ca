// The panel over the real switcher model: frame and navigation, the pages it
// hosts, the output plate and notices, settings and footer, driven with
// QTest's mouse and key events on the offscreen platform.
#include "AppTestSuites.h"
#include "PanelFixture.h"

#include "core/ApplicationRoutingController.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/PreviewHardware.h"
#include "core/PreviewStore.h"
#include "core/SwitcherModel.h"
#include "desktop/LoginItemController.h"
#include "desktop/QtMainQueue.h"
#include "panel/ApplicationOutputsView.h"
#include "panel/EngineAdapters.h"
#include "panel/OutputSections.h"
#include "panel/PanelFooter.h"
#include "panel/PanelHeader.h"
#include "panel/PanelParts.h"
#include "panel/PanelTexts.h"
#include "panel/PanelView.h"
#include "panel/PriorityListView.h"
#include "panel/ProfileSelectorView.h"
#include "panel/SettingsPage.h"

#include "AmpLampButton.h"
#include "AmpPushButton.h"
#include "AmpSegmentButton.h"
#include "AmpToggle.h"
#include "AppearanceSettings.h"
#include "KitText.h"
#include "Lamps.h"
#include "SettingRow.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quillmere;

using namespace quillmere::tests::panelfixture;

// Each test builds its own panel over a switcher model and fake audio hardware, acts on one side
// and checks the other. Input goes in as clicks, keys or panel calls, and the model or the shown
// page is then read; or the model or hardware is changed, and the widgets are read after
// Fixture::turn(). That turn matters, because model notifications are queued and reach the panel
// with the next pass of the event loop. The Fixture's first argument picks the layout: true gives
// layout A, with navigation and an Apps page, false gives layout B, with a pilot lamp, an output
// plate and a profile selector.
class PanelTests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function, also when a check fails and returns early. The
    // appearance override is shared by the whole process, so without the reset a forced light or
    // dark look would carry over into the next test.
    void cleanup() { AppearanceSettings::shared().setAppearanceOverride(std::nullopt); }

    // Panel frame, header and pages.

    void headerFollowsTheLayout()
    {
        // These properties are set while the panel is built, so the fixture needs no show() here.
        // Tests that check visibility, geometry or focus do call it first.
        Fixture a(true);
        QCOMPARE(a.panel->header()->titleBlock()->subtitle(), QStringLiteral("AUDIO CONTROL"));
        QVERIFY(a.panel->header()->pilotLamp() == nullptr);
        // The null accessor alone could also mean a lamp that exists but isn't handed out.
        // Searching all children proves that layout A builds none.
        QVERIFY(a.panel->findChild<AmpPilotLamp*>() == nullptr);

        Fixture b(false);
        QCOMPARE(b.panel->header()->titleBlock()->subtitle(), QStringLiteral("AUDIO OUTPUT PRIORITY"));
        AmpPilotLamp* lamp = b.panel->header()->pilotLamp();
        QVERIFY(lamp);
        QCOMPARE(lamp->label(), QStringLiteral("Automatic switching"));
        QCOMPARE(lamp->word(), QStringLiteral("AUTO"));
        // The same lamp object is kept and its word changes in place, so the pointer taken above
        // stays valid. The change reaches it only after the turn.
        b.model->setAutomaticSwitching(false);
        Fixture::turn();
        QCOMPARE(lamp->word(), QStringLiteral("PAUSED"));
        QVERIFY(!lamp->isOn());
    }

    void panelIs408WideAndPageArea440High()
    {
        // The fixture's default list holds three preview devices, which makes this panel the
        // baseline height for the longer list below.
        Fixture three(true);
        three.show();
        QCOMPARE(three.panel->width(), 408);
        QCOMPARE(three.find<QWidget>("pageArea")->height(), 440);
        const int height = three.panel->height();

        std::vector<std::pair<AudioDevice, bool>> entries;
        std::vector<AudioDevice> connected;
        // Twelve devices with ids 100 to 111 and uids uid-0 to uid-11. Each goes into the
        // preferences and into the connected hardware, so the list has four times the baseline's
        // entries.
        for (int i = 0; i < 12; ++i) {
            const AudioDevice d = device(100 + i, "uid-" + std::to_string(i), "Device " + std::to_string(i));
            entries.emplace_back(d, true);
            connected.push_back(d);
        }
        // The default output is id 100, the first device in the list, so list and hardware agree
        // from the start.
        Fixture twelve(true, fakeHardware(connected, 100), listOf(entries));
        twelve.show();
        QCOMPARE(twelve.panel->width(), 408);
        QCOMPARE(twelve.find<QWidget>("pageArea")->height(), 440);
        // The page area never grows: the same frame whatever the list holds.
        QCOMPARE(twelve.panel->height(), height);
    }

    void ctrlCommaTwiceOpensAndClosesSettings()
    {
        Fixture f(true);
        f.show();
        AmpPushButton* gear = f.panel->header()->settingsButton();
        QVERIFY(!f.panel->showsSettings());
        QCOMPARE(gear->accessibleName(), QStringLiteral("Settings"));
        QCOMPARE(gear->toolTip(), QStringLiteral("Settings (Ctrl+,)"));

        f.ctrl(Qt::Key_Comma);
        QVERIFY(f.panel->showsSettings());
        QVERIFY(gear->isSelected());
        // The shown page is identified by its object name. Renaming a page object therefore breaks
        // these checks even if the panel behaves the same.
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("settingsScroll"));
        QCOMPARE(gear->accessibleName(), QStringLiteral("Close settings"));
        QCOMPARE(gear->toolTip(), QStringLiteral("Close settings (Ctrl+,)"));

        // The same shortcut must undo everything the first press did: the flag, the gear's
        // selected state and the page. The default output page returns because it was the one
        // shown before.
        f.ctrl(Qt::Key_Comma);
        QVERIFY(!f.panel->showsSettings());
        QVERIFY(!gear->isSelected());
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("defaultOutputPage"));
    }

    void gearButtonTogglesSettingsInLayoutB()
    {
        Fixture f(false);
        f.show();
        QTest::mouseClick(f.panel->header()->settingsButton(), Qt::LeftButton);
        QVERIFY(f.panel->showsSettings());
        // isVisible() is true only if every ancestor is shown as well, which is why the fixture is
        // shown before the list and the settings page are compared.
        QVERIFY(f.panel->settingsPage()->isVisible());
        QVERIFY(!f.panel->priorityList()->isVisible());
        // Layout B has no pages: Ctrl+2 does nothing.
        f.ctrl(Qt::Key_2);
        QVERIFY(f.panel->showsSettings());
        QVERIFY(!f.panel->showsApplications());
        QTest::mouseClick(f.panel->settingsPage()->doneButton(), Qt::LeftButton);
        QVERIFY(!f.panel->showsSettings());
        QVERIFY(f.panel->priorityList()->isVisible());
    }

    void ctrl2FromSettingsShowsAppsThenCtrl1TheDefaultOutput()
    {
        Fixture f(true);
        f.show();
        f.ctrl(Qt::Key_Comma);
        QVERIFY(f.panel->showsSettings());
        // One key press has to do two things here: leave the settings and select the Apps page. A
        // handler that only switched the page behind the settings would fail on the first check.
        f.ctrl(Qt::Key_2);
        QVERIFY(!f.panel->showsSettings());
        QVERIFY(f.panel->showsApplications());
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("applicationsPage"));
        // Both segments are checked, since selecting one must also deselect the other.
        QVERIFY(f.panel->navigation()->applicationsSegment()->isSelected());
        QVERIFY(!f.panel->navigation()->defaultOutputSegment()->isSelected());
        f.ctrl(Qt::Key_1);
        QVERIFY(!f.panel->showsApplications());
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("defaultOutputPage"));
    }

    void clickingASegmentClosesSettings()
    {
        Fixture f(true);
        f.show();
        // Settings are opened by a direct call, so that the test depends on the segment's click
        // alone and not on the shortcut.
        f.panel->setShowsSettings(true);
        QTest::mouseClick(f.panel->navigation()->applicationsSegment(), Qt::LeftButton);
        QVERIFY(!f.panel->showsSettings());
        QVERIFY(f.panel->showsApplications());
        // Settings are already closed for this second click, so it covers the plain change from
        // one page to the other.
        QTest::mouseClick(f.panel->navigation()->defaultOutputSegment(), Qt::LeftButton);
        QVERIFY(!f.panel->showsApplications());
    }

    void doneReturnsToThePageShownBefore()
    {
        Fixture f(true);
        f.show();
        // Apps must be chosen before the settings open. Starting from the default output page, the
        // test couldn't tell a remembered page from a fixed fallback to the first one.
        f.ctrl(Qt::Key_2);
        f.ctrl(Qt::Key_Comma);
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("settingsScroll"));
        QTest::mouseClick(f.panel->settingsPage()->doneButton(), Qt::LeftButton);
        QVERIFY(!f.panel->showsSettings());
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("applicationsPage"));
    }

    void searchTextIsKeptAcrossPages()
    {
        Fixture f(true);
        f.show();
        f.ctrl(Qt::Key_2);
        ApplicationOutputsView* page = f.panel->applicationOutputs();
        QVERIFY(page);
        QCOMPARE(f.panel->currentPage(), page);
        // The field and its page are fetched once and used to the end, so the test also relies on
        // the panel keeping the page object while other pages are shown.
        QLineEdit* field = page->searchField();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("fire"));
        QCOMPARE(f.panel->applicationSearch(), QStringLiteral("fire"));
        // The way back leads through both other pages, default output and settings. Afterwards the
        // text must agree in three places: the panel, the page and the line edit.
        f.ctrl(Qt::Key_1);
        f.ctrl(Qt::Key_Comma);
        f.ctrl(Qt::Key_2);
        QCOMPARE(f.panel->applicationSearch(), QStringLiteral("fire"));
        QCOMPARE(page->searchText(), QStringLiteral("fire"));
        QCOMPARE(field->text(), QStringLiteral("fire"));
        // The panel's search reaches the page, too.
        f.panel->setApplicationSearch(QStringLiteral("mix"));
        QCOMPARE(page->searchText(), QStringLiteral("mix"));
    }

    void layoutBOffersTheProfileSelectorBelowThePlate()
    {
        Fixture a(true);
        QVERIFY(a.panel->profileSelector() == nullptr);
        // Layout A must not hold a hidden selector either, so the children are searched besides
        // asking the accessor.
        QVERIFY(a.panel->findChild<ProfileSelectorView*>() == nullptr);

        Fixture b(false);
        b.show();
        QVERIFY(b.panel->applicationOutputs() == nullptr);
        ProfileSelectorView* selector = b.panel->profileSelector();
        QVERIFY(selector);
        QVERIFY(selector->isVisible());
        const QRect plate = b.panel->outputPlate()->geometry();
        // geometry() is relative to the parent widget. The plate and the selector can be compared
        // by position only because they share one parent.
        QCOMPARE(selector->parentWidget(), b.panel->outputPlate()->parentWidget());
        // QRect::bottom() is top + height - 1. A plate at y 0 with height 100 has bottom 99, and a
        // selector set flush below it has top 100, so the check holds even without a gap.
        QVERIFY(selector->geometry().top() >= plate.bottom());
        QVERIFY(selector->geometry().bottom() < b.panel->priorityList()->geometry().top());
        // It stays while the settings replace the list.
        b.panel->setShowsSettings(true);
        QVERIFY(selector->isVisible());
    }

    void quitAsksTheHostToQuit()
    {
        Fixture f(true);
        f.show();
        // The panel only emits a request and leaves the quitting to its host, so the click can be
        // tested without ending the test program.
        QSignalSpy quit(f.panel.get(), &PanelView::quitRequested);
        QTest::mouseClick(f.panel->footer()->quitButton(), Qt::LeftButton);
        QCOMPARE(quit.count(), 1);
        // Ctrl+Q is the host window's own shortcut; the panel leaves it alone.
        f.ctrl(Qt::Key_Q);
        QCOMPARE(quit.count(), 1);
    }

    void everyControlIsReachableWithTab()
    {
        Fixture f(true);
        f.show();
        // The walk needs a known start: the gear in the header, from which Tab moves on through
        // the rest of the window.
        f.panel->header()->settingsButton()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited;
        // Each step records the focused widget and then presses Tab in it. The walk ends when
        // focus lands on a widget already recorded: gear, X, Y, gear leaves three entries. The
        // limit of 60 steps bounds the walk if no widget comes round again before that.
        for (int i = 0; i < 60 && !visited.contains(QApplication::focusWidget()); ++i) {
            visited.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const auto reached = [&](QWidget* widget) { return visited.contains(widget); };
        // These checks have to come before the order checks below. indexOf() returns -1 for a
        // widget that was never visited, and -1 is less than any valid index, so a missing widget
        // could otherwise pass as coming first.
        QVERIFY(reached(f.panel->navigation()->defaultOutputSegment()));
        QVERIFY(reached(f.panel->navigation()->applicationsSegment()));
        QVERIFY(reached(static_cast<QWidget*>(f.panel->automaticSwitchingToggle())));
        QVERIFY(reached(f.panel->footer()->soundSettingsButton()));
        QVERIFY(reached(f.panel->footer()->quitButton()));
        // In the order they are seen: header, navigation, page, footer.
        QVERIFY(visited.indexOf(f.panel->navigation()->applicationsSegment())
                < visited.indexOf(static_cast<QWidget*>(f.panel->automaticSwitchingToggle())));
        QVERIFY(visited.indexOf(static_cast<QWidget*>(f.panel->automaticSwitchingToggle()))
                < visited.indexOf(f.panel->footer()->soundSettingsButton()));
    }

    void accessibilityOfTheFrame()
    {
        Fixture f(true);
        f.show();
        QAccessibleInterface* title = accessible(f.panel->header()->titleBlock());
        QCOMPARE(title->role(), QAccessible::Heading);
        // Title and subtitle are read out as one heading. With no accessible children, a screen
        // reader doesn't come across the two texts a second time.
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Quillmere, AUDIO CONTROL"));
        QCOMPARE(title->childCount(), 0);

        QAccessibleInterface* views = accessible(f.panel->navigation());
        QCOMPARE(views->role(), QAccessible::Grouping);
        QCOMPARE(views->text(QAccessible::Name), QStringLiteral("Audio views"));
        QCOMPARE(views->childCount(), 3);
        QVERIFY(accessible(f.panel->navigation()->defaultOutputSegment())->state().selected);
        QVERIFY(!accessible(f.panel->navigation()->applicationsSegment())->state().selected);
        // The accessible selected state must move with the page, since the highlight on the
        // segment means nothing to a screen reader.
        f.ctrl(Qt::Key_2);
        QVERIFY(accessible(f.panel->navigation()->applicationsSegment())->state().selected);

        // The caption under the gear is decoration.
        for (KitText* text : f.panel->header()->findChildren<KitText*>()) {
            // The caption is found by its text, and the header's other texts are passed over. The
            // invisible state keeps it from assistive tools, for which the gear button already has
            // an accessible name of its own.
            if (text->text() == QStringLiteral("SETTINGS"))
                QVERIFY(accessible(text)->state().invisible);
        }
    }

    void modelChangesReachThePanelOncePerTurn()
    {
        Fixture f(false);
        f.show();
        // The spy watches the adapter between model and panel, because that is where several model
        // notifications are gathered into one signal.
        QSignalSpy changed(f.panel->modelAdapter(), &SwitcherModelAdapter::changed);
        // Each of these notifies the model's observers, several times over.
        f.model->setAutomaticSwitching(false);
        // Three calls that end on false, the opposite of the starting value. The one signal after
        // the turn must therefore bring the last state, paused; a sequence ending on true would
        // leave no strip to check.
        f.model->setAutomaticSwitching(true);
        f.model->setAutomaticSwitching(false);
        // Nothing may arrive synchronously. Until the turn the panel still shows the old state, as
        // the missing strip confirms.
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.panel->outputPlate()->showsPausedStrip() == false);
        Fixture::turn();
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.panel->outputPlate()->showsPausedStrip());
    }

    void priorityListFollowsTheModelThroughThePanel()
    {
        Fixture f(true);
        f.show();
        PriorityListView* list = f.panel->priorityList();
        // The list may sit at any depth inside the page, so ancestry is checked instead of the
        // direct parent.
        QVERIFY(f.panel->currentPage()->isAncestorOf(list));
        // The expected orders are named variables because the preprocessor would take the commas
        // in a braced list as separators between the macro's arguments.
        const std::vector<std::string> before{"preview-headphones", "preview-speakers", "preview-built-in"};
        QCOMPARE(list->shownOrder(), before);
        // Only the last entry moves. The other two keep their order relative to each other, so 1,
        // 2, 3 becomes 3, 1, 2.
        f.model->moveToFirst("preview-built-in");
        Fixture::turn();
        const std::vector<std::string> after{"preview-built-in", "preview-headphones", "preview-speakers"};
        QCOMPARE(list->shownOrder(), after);
    }

    void appearanceChangeRepaintsThePanel()
    {
        Fixture f(false);
        f.show();
        AppearanceSettings::shared().setAppearanceOverride(Appearance::Light);
        QWidget* well = f.find<QWidget>("contentWell");
        // Samples the well at half its width, 6 pixels above its lower edge: (150, 194) for a well
        // of 300 by 200. The spot has to show bare canvas, so content drawn there would break the
        // colour comparison. mapTo() turns it into panel coordinates, as the whole panel is
        // grabbed.
        const QPoint inside = well->mapTo(f.panel.get(), QPoint(well->width() / 2, well->height() - 6));
        // The grabbed image is measured in device pixels, while the point is in logical ones. At a
        // ratio of 2, the point (100, 50) is pixel (200, 100).
        const QColor light = f.panel->grab().toImage().pixelColor(inside * f.panel->devicePixelRatio());
        AppearanceSettings::shared().setAppearanceOverride(Appearance::Dark);
        // No turn is needed between the two looks: grab() renders the widget at once, with the
        // override in force at that moment.
        const QColor dark = f.panel->grab().toImage().pixelColor(inside * f.panel->devicePixelRatio());
        QCOMPARE(light, Palette::canvas.resolve(Appearance::Light));
        QCOMPARE(dark, Palette::canvas.resolve(Appearance::Dark));
    }

    // Output plate and default-output page.

    void plateTexts_data()
    {
        // The number only links a row to its case in the switch of plateTexts(). A new row needs a
        // case there too, or it runs with null hardware and default preferences.
        QTest::addColumn<int>("situation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("nothing eligible") << 0 << "No output selected"
                                          << "Waiting for an eligible device"
                                          << ""
                                          << "speaker.slash";
        QTest::newRow("empty list") << 1 << "No output selected"
                                    << "Waiting for an output device"
                                    << ""
                                    << "speaker.slash";
        // While paused the detail says that the output is kept, even though the device also has
        // the top priority. Compare the row "top priority", where the same headset is current with
        // switching on.
        QTest::newRow("paused") << 2 << "Headset"
                                << "USB · Kept while paused"
                                << "Priority 1"
                                << "hifispeaker.fill";
        // An excluded device has no priority number, so the badge gives its exclusion instead.
        QTest::newRow("left unchanged") << 3 << "Headset"
                                        << "USB · Left unchanged"
                                        << "Excluded"
                                        << "hifispeaker.fill";
        QTest::newRow("top priority") << 4 << "Headset"
                                      << "USB · Top available priority"
                                      << "Priority 1"
                                      << "hifispeaker.fill";
        // The badge counts places in the whole list, connected or not. Speakers stand third behind
        // Headset and the absent Away, hence Priority 3 and not 2.
        QTest::newRow("set elsewhere") << 5 << "Speakers"
                                       << "Built-in · Set elsewhere · kept until the next device change"
                                       << "Priority 3"
                                       << "laptopcomputer";
        // Same hardware and same single absent entry as in "nothing eligible"; only switching is
        // off. The detail then waits for an output device instead of an eligible one.
        QTest::newRow("paused, waiting") << 7 << "No output selected"
                                         << "Waiting for an output device"
                                         << ""
                                         << "speaker.slash";
    }

    void plateTexts()
    {
        // QFETCH finds a column by the variable's name and checks its type, so these five must
        // match the addColumn() calls above.
        QFETCH(int, situation);
        QFETCH(QString, name);
        QFETCH(QString, detail);
        QFETCH(QString, badge);
        QFETCH(QString, symbol);
        const AudioDevice headset = device(1, "headset", "Headset", DeviceTransport::usb);
        const AudioDevice away = device(2, "away", "Away", DeviceTransport::usb);
        const AudioDevice speakers = device(3, "speakers", "Speakers", DeviceTransport::builtIn);
        // The test keeps its own reference to the hardware, because one situation changes the
        // default device after the model has been built on it.
        std::shared_ptr<FakeAudioHardware> hardware;
        SwitchPreferences preferences;
        switch (situation) {
        case 0: // no current device; the list's only entry is away
            hardware = fakeHardware({}, std::nullopt);
            preferences = listOf({{away, true}});
            break;
        case 1:
            hardware = fakeHardware({}, std::nullopt);
            break;
        case 2:
            hardware = fakeHardware({headset}, 1);
            // The second argument of listOf() is the automatic switching setting. False gives a
            // paused model; the cases that leave it out run with switching on.
            preferences = listOf({{headset, true}}, false);
            break;
        case 3: // the only entry is excluded: nothing preferred
            hardware = fakeHardware({headset}, 1);
            preferences = listOf({{headset, false}});
            break;
        case 4:
            hardware = fakeHardware({headset, speakers}, 1);
            preferences = listOf({{headset, true}, {speakers, true}});
            break;
        case 5: // set elsewhere after the last enforcing refresh
            hardware = fakeHardware({headset, speakers}, 1);
            preferences = listOf({{headset, true}, {away, true}, {speakers, true}});
            break;
        case 7:
            hardware = fakeHardware({}, std::nullopt);
            preferences = listOf({{away, true}}, false);
            break;
        }
        Fixture f(false, hardware, preferences);
        if (situation == 5) {
            // The change comes after the Fixture is built, as if another program had picked id 3,
            // Speakers. refresh(false) lets the model read the new default without enforcing the
            // list; an enforcing refresh would put Headset, the first entry, back.
            hardware->defaultID = 3;
            f.model->refresh(false);
        }
        f.show();
        Fixture::turn();
        OutputPlate* plate = f.panel->outputPlate();
        QCOMPARE(plate->nameText(), name);
        QCOMPARE(plate->detailText(), detail);
        QCOMPARE(plate->badgeText(), badge);
        QCOMPARE(plate->showsBadge(), !badge.isEmpty());
        QCOMPARE(plate->iconDisc()->symbol(), symbol);
        // The expected name doubles as the sign for "no device", so the table needs no separate
        // column for the icon disc.
        QCOMPARE(plate->iconDisc()->hasDevice(), name != QStringLiteral("No output selected"));
        QAccessibleInterface* current = accessible(plate->currentOutputElement());
        // The accessible name shortens the missing device to "none": "Current output: none"
        // against "Current output: Headset". The detail line goes into the accessible value, so
        // the two can be read separately.
        QCOMPARE(current->text(QAccessible::Name),
                 QStringLiteral("Current output: ")
                     + (name == QStringLiteral("No output selected") ? QStringLiteral("none") : name));
        QCOMPARE(current->text(QAccessible::Value), detail);
        QCOMPARE(current->childCount(), 0);
    }

    void pausingShowsTheStripAndResumeResumes()
    {
        Fixture f(false);
        f.show();
        OutputPlate* plate = f.panel->outputPlate();
        QVERIFY(!plate->showsPausedStrip());
        f.model->setAutomaticSwitching(false);
        Fixture::turn();
        QVERIFY(plate->showsPausedStrip());
        QVERIFY(plate->resumeButton()->isEnabled());
        QCOMPARE(plate->resumeButton()->accessibleName(), QStringLiteral("Resume automatic switching"));
        QTest::mouseClick(plate->resumeButton(), Qt::LeftButton);
        // The click reaches the model at once and is checked before the turn. The strip goes away
        // only after it, once the model's change has come back to the panel.
        QVERIFY(f.model->automaticSwitching());
        Fixture::turn();
        QVERIFY(!plate->showsPausedStrip());
    }

    void blockReasonDisablesSwitchingControls()
    {
        Fixture b(false);
        // Layout B offers its resume button for a paused model, so switching is turned off before
        // the block is set.
        b.model->setAutomaticSwitching(false);
        b.model->setOutputControlBlockReason(std::string("Another copy controls the output."));
        b.show();
        Fixture::turn();
        QVERIFY(!b.panel->outputPlate()->resumeButton()->isEnabled());
        QVERIFY(b.panel->blockText()->isVisible());
        // Layout B shows the reason word for word. Layout A, below, shows a fixed note instead and
        // doesn't repeat the reason it was given.
        QCOMPARE(b.panel->blockText()->text(), QStringLiteral("Another copy controls the output."));

        Fixture a(true);
        a.model->setOutputControlBlockReason(std::string("Another copy controls the output."));
        a.show();
        Fixture::turn();
        QVERIFY(a.panel->blockNote()->isVisible());
        QCOMPARE(BlockNote::text(), QStringLiteral("Close the installed Quillmere to enable switching."));
        QVERIFY(!static_cast<QWidget*>(a.panel->automaticSwitchingToggle())->isEnabled());
        // Clearing the reason must undo both effects, the visible note and the disabled switch,
        // without building the panel again.
        a.model->setOutputControlBlockReason(std::nullopt);
        Fixture::turn();
        QVERIFY(!a.panel->blockNote()->isVisible());
        QVERIFY(static_cast<QWidget*>(a.panel->automaticSwitchingToggle())->isEnabled());
    }

    void automaticSwitchingSwitchInLayoutA()
    {
        Fixture f(true);
        f.show();
        AmpCompactToggle* toggle = f.panel->automaticSwitchingToggle();
        QVERIFY(toggle->isChecked());
        QCOMPARE(f.panel->summaryCard()->detailText(), QStringLiteral("First available in your priority list"));
        // Only the lever part takes the click.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->faceRect().center().toPoint());
        QVERIFY(!f.model->automaticSwitching());
        Fixture::turn();
        QVERIFY(!toggle->isChecked());
        QCOMPARE(f.panel->summaryCard()->detailText(), QStringLiteral("Current output · automatic switching off"));
        // Pausing changes the detail line only. The card goes on naming the device that is
        // playing.
        QCOMPARE(f.panel->summaryCard()->nameText(), QStringLiteral("AirPods Pro"));
        QCOMPARE(accessible(f.panel->summaryCard())->text(QAccessible::Name),
                 QStringLiteral("AirPods Pro, Current output · automatic switching off"));
    }

    void summaryWithoutADevice()
    {
        // The empty preferences are passed explicitly. Leaving the argument out would give the
        // fixture's own default list.
        Fixture f(true, fakeHardware({}, std::nullopt), SwitchPreferences{});
        f.show();
        QCOMPARE(f.panel->summaryCard()->nameText(), QStringLiteral("No output connected"));
        QCOMPARE(f.panel->summaryCard()->symbol(), QStringLiteral("speaker.slash"));
    }

    void errorNoticePrefersTheErrorMessageAndRetries()
    {
        auto hardware = fakeHardware({PreviewHardware::headphones()}, 1);
        // The failure is set before the Fixture exists, so the first attempt to watch the devices
        // already fails and the panel starts with a monitoring error.
        hardware->startMonitoringFailure = AudioHardwareError("Couldn't watch devices", 5);
        Fixture f(false, hardware);
        f.show();
        Fixture::turn();
        ErrorNotice* notice = f.panel->errorNotice();
        QVERIFY(notice->isVisible());
        QVERIFY(f.model->monitoringError().has_value());
        // At this point only the monitoring error exists, so the notice has to fall back to it.
        QVERIFY(!f.model->errorMessage().has_value());
        QCOMPARE(notice->message(), fromUtf8(*f.model->monitoringError()));
        // The hardware's text and its code are joined in the shown message: "Couldn't watch
        // devices" with code 5 ends in "Couldn't watch devices (PulseAudio 5)."
        QVERIFY(notice->message().endsWith(QStringLiteral("Couldn't watch devices (PulseAudio 5).")));

        // A failing switch adds an error message: it is shown instead.
        hardware->setOutputFailure = AudioHardwareError("Couldn't switch", 7);
        // The switch is asked for through the model and fails in the fake hardware. The monitoring
        // failure is still set, so the test shows which of two problems the notice prefers.
        f.model->useNow(PreviewHardware::headphones().uid);
        Fixture::turn();
        QVERIFY(f.model->errorMessage().has_value());
        QCOMPARE(notice->message(), fromUtf8(*f.model->errorMessage()));

        // Both failures are lifted before the click. Retry has to clear both errors, and if either
        // were left the notice would stay visible.
        hardware->setOutputFailure.reset();
        hardware->startMonitoringFailure.reset();
        QTest::mouseClick(notice->retryButton(), Qt::LeftButton);
        Fixture::turn();
        QVERIFY(!f.model->errorMessage());
        QVERIFY(!f.model->monitoringError());
        QVERIFY(!notice->isVisible());
    }

    void errorNoticeScrollsInLayoutA()
    {
        auto hardware = fakeHardware({PreviewHardware::headphones()}, 1);
        // 400 letters without a space, followed by two words, make the message too tall for the
        // space layout A gives it.
        hardware->startMonitoringFailure = AudioHardwareError(std::string(400, 'x') + " long failure", 5);
        Fixture f(true, hardware);
        f.show();
        Fixture::turn();
        QWidget* scroll = f.find<QWidget>("errorScroll");
        QVERIFY(scroll->isVisible());
        // The visible area is capped at 70 pixels while the notice inside is taller. Both checks
        // are needed: with a short notice the cap would hold without proving that anything
        // scrolls.
        QVERIFY(scroll->height() <= 70);
        QVERIFY(f.panel->errorNotice()->height() > 70);
    }

    // Settings and footer.

    void launchAtLoginSwitchCallsTheController()
    {
        Fixture f(true);
        f.show();
        f.ctrl(Qt::Key_Comma);
        SettingRow* row = f.panel->settingsPage()->launchAtLoginRow();
        QCOMPARE(row->caption(), QStringLiteral("Start Quillmere in the tray when you log in."));
        QVERIFY(!row->isOn());
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        // The controller changes during the click itself, whereas the row is compared only after
        // the turn, when it has followed the controller.
        QVERIFY(f.loginItem->isEnabled());
        Fixture::turn();
        QVERIFY(row->isOn());
        QVERIFY(f.panel->settingsPage()->shownLoginError().isEmpty());
        // Linux has no approval step, so neither its hint nor its button exists.
        for (const QAbstractButton* button : f.panel->findChildren<QAbstractButton*>())
            QVERIFY2(!button->text().contains(QStringLiteral("Login Items")), qPrintable(button->text()));
    }

    void loginItemErrorIsShownVerbatim()
    {
        // Declared before the Fixture, so it is destroyed after it: the folder outlives the login
        // item controller whose entry points into it.
        QTemporaryDir folder;
        // A file where the autostart folder should be: the entry can't be written.
        QFile blocker(folder.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The entry's parent, "autostart", is the plain file created above. No folder can be made
        // in its place, so writing the entry fails without any change of permissions.
        LoginItemLocation location{folder.filePath(QStringLiteral("autostart/org.quillmere.app.desktop")).toStdString(),
                                   "/usr/bin/quillmere"};
        auto login = std::make_unique<LoginItemController>(false, location);
        // The null hardware and the empty preferences select the fixture's defaults. The
        // controller moves into the fixture and is reached as f.loginItem from here on.
        Fixture f(true, nullptr, std::nullopt, std::move(login));
        f.show();
        f.ctrl(Qt::Key_Comma);
        SettingRow* row = f.panel->settingsPage()->launchAtLoginRow();
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        Fixture::turn();
        QVERIFY(f.loginItem->errorMessage().has_value());
        // The page must show the controller's message unchanged, so the expected text is taken
        // from the controller and not spelled out; its wording can depend on the system.
        QCOMPARE(f.panel->settingsPage()->shownLoginError(), fromUtf8(*f.loginItem->errorMessage()));
        // The switch keeps showing what the controller has.
        QVERIFY(!row->isOn());
    }

    void systemSoundsCaptionNamesTheProfile()
    {
        // Layout A has no profile selector, so its caption speaks of the default output and names
        // no profile.
        Fixture a(true);
        QCOMPARE(a.panel->settingsPage()->systemSoundsRow()->caption(),
                 QStringLiteral("Alerts follow the default output."));
        QCOMPARE(a.panel->settingsPage()->explanation(),
                 QStringLiteral("Default output follows your device priorities. App outputs are managed separately "
                                "in Apps. Audio stays on this device and is never saved."));

        Fixture b(false);
        b.show();
        b.panel->setShowsSettings(true);
        SettingRow* row = b.panel->settingsPage()->systemSoundsRow();
        QCOMPARE(row->caption(), QStringLiteral("Alerts follow the output in the Default profile."));
        // The switch repeats the row's caption as its tooltip, so both have to change together
        // when the profile does.
        QCOMPARE(row->toggle()->toolTip(), row->caption());
        QVERIFY(!row->isOn());
        QCOMPARE(b.panel->settingsPage()->explanation(),
                 QStringLiteral("Quillmere changes the sound server’s default output when devices connect or "
                                "disconnect. Apps set to a specific device in their own settings keep using it. "
                                "Nothing is recorded or sent anywhere."));

        // Creating a profile returns its id, or nothing on failure. It doesn't select the profile,
        // so that is done separately below.
        const std::optional<std::string> evening = b.model->createProfile("Evening");
        QVERIFY(evening);
        // Selected before the setting is changed, so that the setting is made with Evening active.
        // One turn then brings both changes to the row: the name in the caption and the switch.
        b.model->selectProfile(evening);
        b.model->setFollowSystemSounds(true);
        Fixture::turn();
        QCOMPARE(row->caption(), QStringLiteral("Alerts follow the output in the Evening profile."));
        QVERIFY(row->isOn());

        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        QVERIFY(!b.model->activeFollowSystemSounds());
        // No id stands for the Default profile, so this leaves Evening and the caption must name
        // Default again.
        b.model->selectProfile(std::nullopt);
        Fixture::turn();
        QCOMPARE(row->caption(), QStringLiteral("Alerts follow the output in the Default profile."));
    }

    // The rows of the model's own settings: each starts at its default, turns its
    // setting over and follows it.
    void modelSettingRowsTurnTheirSettingOnAndOff()
    {
        // Member pointers let one loop drive every row: how to find it in the page, how to read
        // and write its setting, and the value it starts with. A further setting of this kind
        // needs just one more entry.
        const struct {
            const char* name;
            SettingRow* (SettingsPage::*row)() const;
            bool (SwitcherModel::*get)() const;
            void (SwitcherModel::*set)(bool);
            bool byDefault;
        } rows[] = {
            {"Wait for a display that sleeps", &SettingsPage::displaySleepRow, &SwitcherModel::waitsForSleepingDisplay,
             &SwitcherModel::setWaitsForSleepingDisplay, true},
            {"Notify when the output changes", &SettingsPage::outputChangesRow, &SwitcherModel::notifiesOutputChanges,
             &SwitcherModel::setNotifiesOutputChanges, true},
            {"Use the output's microphone", &SettingsPage::outputsMicrophoneRow, &SwitcherModel::usesOutputsMicrophone,
             &SwitcherModel::setUsesOutputsMicrophone, false},
        };
        for (const auto& example : rows) {
            // A new fixture for each entry keeps a setting changed for one row from affecting the
            // next.
            Fixture f(true);
            f.show();
            f.panel->setShowsSettings(true);
            // The outer parentheses are needed because a call binds more tightly than ->*. The
            // member pointer must be joined to the page before it can be called.
            SettingRow* row = (f.panel->settingsPage()->*example.row)();
            QCOMPARE(accessible(row->toggle())->text(QAccessible::Name), QString::fromUtf8(example.name));
            QCOMPARE(row->isOn(), example.byDefault);
            QCOMPARE(((*f.model).*example.get)(), example.byDefault);

            QTest::mouseClick(row->toggle(), Qt::LeftButton);
            // The expectation is the opposite of the default, not a fixed value: the first two
            // settings go from on to off, the microphone goes from off to on. The name is passed
            // along so that a failure tells which row broke.
            QVERIFY2(((*f.model).*example.get)() != example.byDefault, example.name);
            QCOMPARE(row->isOn(), !example.byDefault);
            ((*f.model).*example.set)(example.byDefault);
            Fixture::turn();
            // This checks the other direction: the setting was put back through the model, so the
            // row had to follow without a click, and for that it needs the turn.
            QVERIFY2(row->isOn() == example.byDefault, example.name);
        }
    }

    void footerVersionAndButtons()
    {
        Fixture f(true);
        f.show();
        PanelFooter* footer = f.panel->footer();
        QCOMPARE(footer->versionText()->text(), QStringLiteral("v") + PanelTexts::version());
        // The footer shows a short "v" before the number, while a screen reader gets the whole
        // word "Version".
        QCOMPARE(accessible(footer->versionText())->text(QAccessible::Name),
                 QStringLiteral("Version ") + PanelTexts::version());
        // An empty version string falls back to 1.0.0, and any other here passes through
        // unchanged.
        QCOMPARE(PanelTexts::versionFrom(""), QStringLiteral("1.0.0"));
        QCOMPARE(PanelTexts::versionFrom("2.3.4"), QStringLiteral("2.3.4"));
        QCOMPARE(footer->quitButton()->accessibleName(), QStringLiteral("Quit Quillmere"));
        QCOMPARE(footer->quitButton()->toolTip(), QStringLiteral("Quit Quillmere (Ctrl+Q)"));
        // Two counts are kept apart: the fixture's counter goes up with each attempt to start the
        // sound settings, the panel's signal comes only when an attempt succeeds. Here both are 1.
        QSignalSpy opened(f.panel.get(), &PanelView::soundSettingsOpened);
        QTest::mouseClick(footer->soundSettingsButton(), Qt::LeftButton);
        QCOMPARE(f.soundSettingsOpened, 1);
        QCOMPARE(opened.count(), 1);
        QVERIFY(footer->soundSettingsProblem().isEmpty());
    }

    // Nothing could be started: the panel says so and stays open, until a later start works.
    void soundSettingsThatCannotStartAreReported()
    {
        Fixture f(true);
        f.show();
        PanelFooter* footer = f.panel->footer();
        QSignalSpy opened(f.panel.get(), &PanelView::soundSettingsOpened);
        // Makes the fixture's starter report failure. The attempt is still counted, so the checks
        // below expect one attempt and no signal.
        f.soundSettingsStart = false;
        footer->soundSettingsButton()->setFocus(Qt::TabFocusReason);
        // The button must work from the keyboard, so this attempt uses Return and the next one the
        // keypad's Enter, which Qt reports as a different key with its own modifier.
        QTest::keyClick(footer->soundSettingsButton(), Qt::Key_Return);
        QCOMPARE(f.soundSettingsOpened, 1);
        QCOMPARE(opened.count(), 0);
        QVERIFY(
            footer->soundSettingsProblem().startsWith(QStringLiteral("No sound settings program could be started")));

        f.soundSettingsStart = true;
        QTest::keyClick(footer->soundSettingsButton(), Qt::Key_Enter, Qt::KeypadModifier);
        // The counter runs on from the failed attempt: two attempts by now, but only one signal.
        // The success must also clear the message left by the first.
        QCOMPARE(f.soundSettingsOpened, 2);
        QCOMPARE(opened.count(), 1);
        QVERIFY(footer->soundSettingsProblem().isEmpty());
    }
};

// Constructed during static initialization, which registers the suite without a call from
// elsewhere. The moc include below is needed because a Q_OBJECT class defined in a source file
// gets its meta-object code, including the list of test slots, from there.
static quillmere::tests::RegisterSuite<PanelTests> registerPanelTests;

#include "PanelTests.moc"
