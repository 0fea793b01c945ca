// The selector and its pop-up list: keyboard rules, choosing, closing, sizes.
#include "AppTestSuites.h"

#include "AmpMenuKeyboardInput.h"
#include "AmpMenuRow.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AppearanceSettings.h"
#include "PopupPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace quillmere;

namespace {

// Drives a real selector in its own window with simulated clicks and keys, then checks the list's
// state and the signals sent. The interactive tests share one path: build a Fixture from
// choices(), open() the list, send keys or click a row, then read the selection, the spy's count
// and whether the list is still open. Placement, height, text and step rules are checked by
// calling static functions directly. choices(3) gives id0 to id2, titled "Option 0" to "Option 2",
// so a test can name a row by its position. Reduced motion is set and cleared around each test in
// settings shared by the whole process.
AmpChoices choices(int count)
{
    AmpChoices list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("id%1").arg(i), QStringLiteral("Option %1").arg(i), std::nullopt});
    return list;
}

// A shown selector in a window of its own.
struct Fixture {
    // The window is the selector's parent and so deletes it. The spy is attached here, before any
    // click, so its count covers every choice made during the test.
    explicit Fixture(const QString& selection, const AmpChoices& options,
                     const std::optional<QString>& displayTitle = std::nullopt)
        : selector(new AmpSelector(QStringLiteral("Output"), selection, options, displayTitle, &window))
        , chosen(selector, &AmpSelector::selectionChosen)
    {
        window.resize(300, 80);
        selector->setGeometry(10, 10, 240, 34);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Expects a closed list, because pressing an open selector closes it. The result is null if
    // the click opened nothing; otherwise pending events are handled first, so callers can read
    // the rows' geometry and focus.
    AmpSelectionList* open()
    {
        QTest::mouseClick(selector, Qt::LeftButton);
        AmpSelectionList* list = selector->selectionList();
        if (list)
            QApplication::processEvents();
        return list;
    }

    // Keys go to the list's own input widget, not to the selector, so the list must be open. The
    // pointer is fetched anew on each call because closing and reopening may replace the list.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        AmpSelectionList* list = selector->selectionList();
        QVERIFY(list);
        QTest::keyClick(list->keyboardInput(), Qt::Key(key), modifiers);
    }

    // The ID of the row that shows the keyboard highlight. Nothing is returned both for a closed
    // list and for an open one without a highlighted row; list->focusedID() can hold an ID in that
    // second case.
    std::optional<QString> highlighted() const
    {
        AmpSelectionList* list = selector->selectionList();
        if (!list)
            return std::nullopt;
        for (AmpMenuRow* row : list->rows()) {
            if (row->isKeyboardFocused())
                return row->id();
        }
        return std::nullopt;
    }

    // The order of these members matters: the constructor passes &window to the selector and the
    // selector to the spy. In reverse order, the spy goes before the window deletes the selector.
    QWidget window;
    AmpSelector* selector;
    QSignalSpy chosen;
};

} // namespace

class SelectorTests : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row; cleanup() takes the override back so that
    // it does not leak into other users of the shared settings.
    void init() { AppearanceSettings::shared().setReduceMotionOverride(true); }

    // Selector lists and the information popover open by one rule.
    void popupsOpenBelowTheirAnchorInsideTheScreen_data()
    {
        // A gap of 4 separates pop-up and anchor. Centred below: x = 400 + (184 - 290) / 2 = 347
        // and y = 100 + 34 + 4 = 138.
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QPoint>("expected");
        // Screen (0, 0) 1000 × 800; pop-up 290 × 200; anchor 184 × 34.
        QTest::newRow("centred below") << QRect(400, 100, 184, 34) << int(Qt::AlignHCenter) << QPoint(347, 138);
        // Right edges meet at 584, so x = 584 - 290 = 294.
        QTest::newRow("right edges lined up") << QRect(400, 100, 184, 34) << int(Qt::AlignRight) << QPoint(294, 138);
        // Below, the pop-up would span 738 to 938 and leave the 800 high screen, so it goes above:
        // 700 - 4 - 200 = 496.
        QTest::newRow("no room below: above") << QRect(400, 700, 184, 34) << int(Qt::AlignHCenter) << QPoint(347, 496);
        // Centring gives 0 + (100 - 290) / 2 = -95, which is raised to the screen's left edge.
        QTest::newRow("kept inside on the left") << QRect(0, 100, 100, 34) << int(Qt::AlignHCenter) << QPoint(0, 138);
        // Centring gives 805, but the pop-up must end at 1000, so x = 1000 - 290 = 710.
        QTest::newRow("kept inside on the right")
            << QRect(900, 100, 100, 34) << int(Qt::AlignHCenter) << QPoint(710, 138);
    }
    void popupsOpenBelowTheirAnchorInsideTheScreen()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, alignment);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1000, 800);
        const QPoint at = PopupPlacement::nextTo(anchor, QSize(290, 200), screen, Qt::Alignment(alignment));
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, QSize(290, 200))));
    }
    void cleanup() { AppearanceSettings::shared().setReduceMotionOverride(std::nullopt); }

    void scrollHeightFollowsTheRule_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("height");
        // Up to the cap the heights follow 14 + 55 × options: five give 289, while six would give
        // 344 and are held at 320.
        QTest::newRow("none") << 0 << 14;
        QTest::newRow("one") << 1 << 69;
        QTest::newRow("three") << 3 << 179;
        QTest::newRow("five") << 5 << 289;
        QTest::newRow("six, capped") << 6 << 320;
        QTest::newRow("forty, capped") << 40 << 320;
    }
    void scrollHeightFollowsTheRule()
    {
        QFETCH(int, options);
        QFETCH(int, height);
        QCOMPARE(AmpSelectionList::scrollHeight(options), height);
        // This list is not shown, so its height and width must already be set when the constructor
        // returns.
        AmpSelectionList list(QStringLiteral("T"), QString(), choices(options));
        QCOMPARE(list.scrollArea()->height(), height);
        QCOMPARE(list.width(), AmpSelectionList::Width);
    }

    void longListScrollsAndCentresTheSelection()
    {
        Fixture f(QStringLiteral("id6"), choices(10));
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        QScrollBar* bar = list->scrollArea()->verticalScrollBar();
        // Ten options need 14 + 55 × 10 = 564, well over the cap of 320, so there must be
        // something to scroll.
        QVERIFY(bar->maximum() > 0);
        const QRect row = list->row(QStringLiteral("id6"))->geometry();
        // The row's geometry counts from the top of the scrolled content, so the bar's value is
        // added to half the viewport. id6 has enough rows on both sides to be centred; a row at
        // either end would be stopped by the bar's range. One pixel is allowed for integer
        // halving.
        const int viewportCentre = bar->value() + list->scrollArea()->viewport()->height() / 2;
        QVERIFY2(qAbs(row.center().y() - viewportCentre) <= 1,
                 qPrintable(QString::number(row.center().y() - viewportCentre)));
    }

    void keyboardHighlightScrollsIntoView()
    {
        Fixture f(QStringLiteral("id0"), choices(10));
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        // Nine steps take the highlight from id0 to id9, beyond what the viewport showed at first.
        for (int i = 0; i < 9; ++i)
            f.key(Qt::Key_Down);
        QCOMPARE(f.highlighted(), std::optional<QString>(QStringLiteral("id9")));
        const QRect row = list->row(QStringLiteral("id9"))->geometry();
        const int top = list->scrollArea()->verticalScrollBar()->value();
        QVERIFY(row.top() >= top);
        QVERIFY(row.bottom() <= top + list->scrollArea()->viewport()->height());
    }

    void opensOnTheSelectionAndDownReturnChoosesTheNext()
    {
        Fixture f(QStringLiteral("id1"), choices(3));
        QVERIFY(!f.selector->isSelected());
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        QVERIFY(f.selector->isOpen());
        // The open selector shows the selected push-button look.
        QVERIFY(f.selector->isSelected());
        QVERIFY(f.selector->showsHighlight());
        // The label colour belongs to the open, highlighted look and is compared exactly, so a
        // palette change has to be made here too.
        QCOMPARE(f.selector->labelColor(), QColor(0xE4C47D));
        QCOMPARE(f.highlighted(), std::optional<QString>(QStringLiteral("id1")));
        // The highlight is the real keyboard focus, so a screen reader announces the row.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->row(QStringLiteral("id1"))));

        f.key(Qt::Key_Down);
        // Compared without waiting: the arrow key must move the real focus before the key event
        // returns, not only the drawn highlight.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->row(QStringLiteral("id2"))));
        f.key(Qt::Key_Return);
        QCOMPARE(f.selector->selection(), QStringLiteral("id2"));
        QCOMPARE(f.chosen.count(), 1);
        QVERIFY(!f.selector->isOpen());
        QVERIFY(!f.selector->isSelected());
        // isOpen() turns false at once, but the list itself may go only after events have run,
        // hence the waiting check.
        QTRY_VERIFY(!f.selector->selectionList());
    }

    void selectKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // The keypad key arrives with KeypadModifier set, so this row shows that the modifier does
        // not stop it from choosing.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
    void selectKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f(QStringLiteral("id0"), choices(3));
        QVERIFY(f.open());
        // Moving off id0 first makes the choice visible: without this step the expected selection
        // would equal the starting one.
        f.key(Qt::Key_Down);
        f.key(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.selector->selection(), QStringLiteral("id1"));
        QVERIFY(!f.selector->isOpen());
    }

    void arrowsStopAtTheEnds()
    {
        Fixture f(QStringLiteral("id2"), choices(3));
        QVERIFY(f.open());
        // The highlight does not wrap round: Down on the last row stays at id2, and of the three
        // Ups the third finds id0 and stays there.
        f.key(Qt::Key_Down);
        QCOMPARE(f.highlighted(), std::optional<QString>(QStringLiteral("id2")));
        f.key(Qt::Key_Up);
        f.key(Qt::Key_Up);
        f.key(Qt::Key_Up);
        QCOMPARE(f.highlighted(), std::optional<QString>(QStringLiteral("id0")));
        QVERIFY(f.selector->isOpen());
    }

    void unlistedSelection()
    {
        Fixture f(QStringLiteral("gone"), choices(3));
        QCOMPARE(f.selector->shownText(), QStringLiteral("Choose\u2026"));
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        // The list keeps the unlisted ID as its focus although no row can show it, so focusedID()
        // and highlighted() differ here.
        QCOMPARE(list->focusedID(), std::optional<QString>(QStringLiteral("gone")));
        QCOMPARE(f.highlighted(), std::nullopt);
        // Stepping from an unlisted ID counts from the first row: Down gives 0 + 1, so id1, and Up
        // stops at id0.
        f.key(Qt::Key_Down);
        QCOMPARE(f.highlighted(), std::optional<QString>(QStringLiteral("id1")));
        f.selector->setOpen(false);

        // Reopening starts from the selection again, not from the row highlighted before the list
        // was closed.
        f.open();
        f.key(Qt::Key_Up);
        QCOMPARE(f.highlighted(), std::optional<QString>(QStringLiteral("id0")));
        f.selector->setOpen(false);

        // Return before any arrow writes the unlisted selection back.
        f.open();
        f.key(Qt::Key_Return);
        // One signal in all also proves that the two earlier closings through setOpen(false) chose
        // nothing.
        QCOMPARE(f.chosen.count(), 1);
        QCOMPARE(f.chosen.last().first().toString(), QStringLiteral("gone"));
        QCOMPARE(f.selector->selection(), QStringLiteral("gone"));
        QVERIFY(!f.selector->isOpen());
    }

    void noOptions()
    {
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
            // A new fixture for each key starts the spy at zero again.
            Fixture f(QStringLiteral("current"), {});
            QCOMPARE(f.selector->shownText(), QStringLiteral("Choose\u2026"));
            AmpSelectionList* list = f.open();
            QVERIFY(list);
            f.key(Qt::Key_Down);
            f.key(Qt::Key_Up);
            // Without rows the arrows leave the focus alone, so Return or Space below writes the
            // current selection back.
            QCOMPARE(list->focusedID(), std::optional<QString>(QStringLiteral("current")));
            f.key(key);
            QCOMPARE(f.chosen.count(), 1);
            QCOMPARE(f.chosen.last().first().toString(), QStringLiteral("current"));
            QVERIFY(!f.selector->isOpen());
        }
        Fixture f(QStringLiteral("current"), {});
        QVERIFY(f.open());
        f.key(Qt::Key_Escape);
        QVERIFY(!f.selector->isOpen());
        QCOMPARE(f.chosen.count(), 0);
    }

    void pureStepRules()
    {
        const AmpChoices three = choices(3);
        // An empty list yields no focus, even when an ID was focused before.
        QCOMPARE(AmpSelectionList::movedFocus({}, QStringLiteral("x"), 1), std::nullopt);
        // No focus is treated like an unlisted one: the step counts from the first row, and a
        // backward step is held at it.
        QCOMPARE(AmpSelectionList::movedFocus(three, std::nullopt, 1), std::optional<QString>(QStringLiteral("id1")));
        QCOMPARE(AmpSelectionList::movedFocus(three, std::nullopt, -1), std::optional<QString>(QStringLiteral("id0")));
        // Choosing without a focus falls back to the first option; only an empty list leaves
        // nothing to choose.
        QCOMPARE(AmpSelectionList::chosenID(three, std::nullopt), std::optional<QString>(QStringLiteral("id0")));
        QCOMPARE(AmpSelectionList::chosenID({}, std::nullopt), std::nullopt);
    }

    void escapeClosesWithoutChoosing()
    {
        Fixture f(QStringLiteral("id1"), choices(3));
        QVERIFY(f.open());
        // The highlight moves to id1's neighbour first, so Escape has a pending move to drop.
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Escape);
        QVERIFY(!f.selector->isOpen());
        QCOMPARE(f.selector->selection(), QStringLiteral("id1"));
        QCOMPARE(f.chosen.count(), 0);
    }

    void lettersPassThrough()
    {
        Fixture f(QStringLiteral("id1"), choices(3));
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        // Built by hand because the test reads the event after delivery. A key event starts out
        // accepted, so it ends unaccepted only if the list expressly ignores it and leaves it for
        // others.
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(list->keyboardInput(), &letter);
        QVERIFY(!letter.isAccepted());
        QVERIFY(f.selector->isOpen());
        QCOMPARE(f.highlighted(), std::optional<QString>(QStringLiteral("id1")));
        QCOMPARE(f.chosen.count(), 0);
    }

    void clickingARowChoosesItWhateverTheHighlight()
    {
        Fixture f(QStringLiteral("id0"), choices(3));
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        // The highlight now stands on id1, so choosing id2 proves that the click decides.
        f.key(Qt::Key_Down);
        QTest::mouseClick(list->row(QStringLiteral("id2")), Qt::LeftButton);
        QCOMPARE(f.selector->selection(), QStringLiteral("id2"));
        QVERIFY(!f.selector->isOpen());
    }

    void choosingTheSelectedOptionWritesItAgain()
    {
        Fixture f(QStringLiteral("id1"), choices(3));
        // Two signals are told apart: selectionChosen reports each choice, even of the current
        // option, while selectionChanged stays silent when the value is the same.
        QSignalSpy changed(f.selector, &AmpSelector::selectionChanged);
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        QTest::mouseClick(list->row(QStringLiteral("id1")), Qt::LeftButton);
        QCOMPARE(f.chosen.count(), 1);
        QCOMPARE(f.chosen.last().first().toString(), QStringLiteral("id1"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!f.selector->isOpen());
    }

    void pressingAgainOrClickingOutsideCloses()
    {
        Fixture f(QStringLiteral("id1"), choices(3));
        QVERIFY(f.open());
        f.selector->click();
        QVERIFY(!f.selector->isOpen());

        AmpSelectionList* list = f.open();
        QVERIFY(list);
        // The point is relative to the list, so (-20, -20) lies outside its upper left corner.
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(-20, -20));
        QTRY_VERIFY(!f.selector->isOpen());
        QCOMPARE(f.chosen.count(), 0);
    }

    void listIsDarkAndRowsMarkTheSelection()
    {
        AppearanceSettings::shared().setAppearanceOverride(Appearance::Light);
        Fixture f(QStringLiteral("id1"), choices(3));
        AmpSelectionList* list = f.open();
        QVERIFY(list);
        // The list's rows stay dark under a light override, while the selector itself follows the
        // override.
        QCOMPARE(AppearanceSettings::appearanceOf(list->rows().first()), Appearance::Dark);
        QCOMPARE(AppearanceSettings::appearanceOf(f.selector), Appearance::Light);
        QVERIFY(list->row(QStringLiteral("id1"))->isSelected());
        QVERIFY(!list->row(QStringLiteral("id0"))->isSelected());
        // cleanup() resets only the motion setting, so this test takes back its own override.
        AppearanceSettings::shared().setAppearanceOverride(std::nullopt);
    }

    void shownText()
    {
        const AmpChoices three = choices(3);
        QCOMPARE(AmpSelector::shownText(three, QStringLiteral("id2"), std::nullopt), QStringLiteral("Option 2"));
        // A display title takes precedence over the matching option's title; the "Choose" text
        // appears only when neither exists.
        QCOMPARE(AmpSelector::shownText(three, QStringLiteral("id2"), QStringLiteral("Mixed")),
                 QStringLiteral("Mixed"));
        QCOMPARE(AmpSelector::shownText(three, QStringLiteral("nope"), std::nullopt), QStringLiteral("Choose\u2026"));
        QCOMPARE(AmpSelector::shownText({}, QString(), std::nullopt), QStringLiteral("Choose\u2026"));
    }
};

// A static object, so its constructor runs at start-up and nothing in this file has to call it.
static quillmere::tests::RegisterSuite<SelectorTests> registerSelectorTests;

#include "SelectorTests.moc"
