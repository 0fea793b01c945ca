// The priority list driven as a user drives it: real rows over the real model.
#include "AppTestSuites.h"

#include "panel/HiddenDevicesView.h"
#include "panel/PriorityListView.h"
#include "panel/PriorityRow.h"
#include "panel/TabularDigits.h"
#include "panel/listgallery/ListSamples.h"

#include "AmpPushButton.h"
#include "AppearanceSettings.h"
#include "KitFonts.h"
#include "KitText.h"
#include "Lamps.h"
#include "Notice.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace quillmere;
using namespace quillmere::samples;

namespace {

using Order = std::vector<std::string>;

// Letters stand for positions in the sample list: 'A' is index 0 and 'C' is index 2. A letter
// below 'A' would wrap to a huge index, so pass capitals from 'A' on.
std::string uid(char letter)
{
    return SampleList::uidOf(std::size_t(letter - 'A'));
}

// Spells an order as a word, so uids("BCAD") gives the uids at sample indices 1, 2, 0 and 3. The
// tests compare it with modelOrder() and shownOrder().
Order uids(const char* letters)
{
    Order order;
    for (const char* c = letters; *c; ++c)
        order.push_back(uid(*c));
    return order;
}

// A shown list whose view follows every model change at once, as tightly as
// the panel could drive it.
struct ShownList {
    // Member order matters here: members are destroyed from last to first, so following goes
    // before the host that owns the view, and the model's list goes last.
    SampleList list;
    QWidget host;
    PriorityListView* view;
    // Its callback captures this and reads view, so it is declared last and the struct has to stay
    // where it was built.
    Observation following;

    // The routing flag goes to the view alone and changes its scrolling limit and its hint text.
    // The sample is moved into list first because the view is built on list's model.
    explicit ShownList(SampleList sample, bool routing = true)
        : list(std::move(sample))
    {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // Matches the 376 wide frames that the geometry tests write by hand.
        host.setFixedWidth(376);
        // The host is the parent and deletes the view, so the plain pointer is never deleted here.
        view = new PriorityListView(*list.model, routing, &host);
        layout->addWidget(view);
        // Tests read isVisible(), focus and real row positions, which need a shown window. The
        // result of the wait is discarded, so a window that is not exposed in time does not stop
        // the test here.
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        // Observing starts after the view exists, because the callback uses it. From here on a
        // model change has already reached the rows when the test reads them.
        following = list.model->observe([this] { view->syncFromModel(); });
    }

    // Reads the model and not the view, so hidden devices are included: with B and C hidden this
    // can give D, B, C, A while the view shows D, A.
    Order modelOrder() const
    {
        Order order;
        for (const DevicePreference& entry : list.model->activeDevicePreferences())
            order.push_back(entry.uid);
        return order;
    }

    // Gives null for a device that has no row, which the hiding test uses to see that a row has
    // gone. Look the row up again after a change that may remove it.
    PriorityRow* row(char letter) const { return view->row(uid(letter)); }
};

// A pointer that presses on a row's main part and moves in the rows area.
class Pointer {
public:
    // Building a Pointer already presses the button, so a test has to build it after the list is
    // shown and finish with releaseAt().
    Pointer(PriorityListView* view, PriorityRow* row)
        : view_(view)
        , label_(row->label())
    {
        const QPoint press(60, label_->height() / 2);
        // Taken before the press and in rows area coordinates. The label moves along with a
        // dragged row, so a start kept in label coordinates would shift during the drag.
        start_ = view_->rowsArea()->mapFromGlobal(label_->mapToGlobal(QPointF(press)));
        QTest::mousePress(label_, Qt::LeftButton, {}, press);
    }

    // Where the press began, in the rows area.
    QPointF start() const { return start_; }

    // Events keep going to the pressed label even when the point lies over another row or outside
    // the list, as they do for a widget that holds the mouse.
    void moveTo(QPointF inRows) { QTest::mouseMove(label_, local(inRows)); }
    void releaseAt(QPointF inRows) { QTest::mouseRelease(label_, Qt::LeftButton, {}, local(inRows)); }

private:
    // Has to be worked out anew for each event, since the label may have moved since the last one.
    // Rounding to whole pixels is why the drag test allows a difference of 1.
    QPoint local(QPointF inRows) const
    {
        return label_->mapFromGlobal(view_->rowsArea()->mapToGlobal(inRows)).toPoint();
    }

    PriorityListView* view_;
    QWidget* label_;
    QPointF start_;
};

// A point inside the row at a fixed x of 120 and half its height, in rows area coordinates. The
// lookup uses at(), so a row without a reported frame throws instead of giving a wrong point.
QPointF middleOf(const ShownList& shown, char letter)
{
    const QRectF frame = shown.view->dragGeometry().rowFrames.at(uid(letter));
    return {120, frame.center().y()};
}

QAccessibleInterface* accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// Menu texts write a literal ampersand as two, because a single one marks a shortcut letter. This
// turns "Now && Pause" into "Now & Pause", so that expected texts can be written as the user reads
// them.
QString menuText(const QAction* action)
{
    return action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

// Each private slot is a test that Qt Test runs by itself, and a slot ending in _data supplies the
// rows for the test of the same name. Tests build their own ShownList, so no list state passes
// from one to the next.
class PriorityListTests : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. With reduced motion, rows are at their final place
    // at once, so the tests can compare y() without waiting for an animation.
    void init() { AppearanceSettings::shared().setReduceMotionOverride(true); }
    // Also runs after a failed test, so the shared setting does not stay overridden for whatever
    // runs next.
    void cleanup() { AppearanceSettings::shared().setReduceMotionOverride(std::nullopt); }

    // Dragging.

    void dragDisplacesRowsAndMovesOnce_data()
    {
        QTest::addColumn<char>("dragged");
        QTest::addColumn<QString>("over"); // a letter, "self", "right" or "below"
        QTest::addColumn<QString>("displacements"); // per row A…D: '-' up by h, '+' down by h, '0' still
        QTest::addColumn<QString>("drop"); // "" for no call, else the target letter
        QTest::addColumn<QString>("orderAfter");
        // A leaves a gap at the top and the rows up to the target close it: B and C go up by A's
        // height, D stays. The dragged row's own mark is not compared, because that row follows
        // the pointer.
        QTest::newRow("A down over C") << 'A' << "C"
                                       << "0--0"
                                       << "C"
                                       << "BCAD";
        // The mirror case: D comes up to B's place, so B and C go down by D's height and A stays.
        QTest::newRow("D up over B") << 'D' << "B"
                                     << "0++0"
                                     << "B"
                                     << "ADBC";
        // A drop on the row's own place still emits the signal once, with the same uid twice, and
        // leaves the order alone.
        QTest::newRow("B released on itself") << 'B' << "self"
                                              << "0000"
                                              << "B"
                                              << "ABCD";
        // Without a target under the pointer no row makes room and the release emits nothing.
        QTest::newRow("released right of the list") << 'A' << "right"
                                                    << "0000"
                                                    << ""
                                                    << "ABCD";
        QTest::newRow("released below the last row") << 'B' << "below"
                                                     << "0000"
                                                     << ""
                                                     << "ABCD";
    }

    void dragDisplacesRowsAndMovesOnce()
    {
        QFETCH(char, dragged);
        QFETCH(QString, over);
        QFETCH(QString, displacements);
        QFETCH(QString, drop);
        QFETCH(QString, orderAfter);

        ShownList shown(makeSampleList(lettered(4)));
        QSignalSpy drops(shown.view, &PriorityListView::rowDropped);
        int saves = 0;
        // Counts model notifications, which shows that dragging alone leaves the model unchanged
        // until the release.
        Observation counting = shown.list.model->observe([&] { ++saves; });
        // The other rows move by the height of the dragged row, not by their own, so this is the
        // one height the check needs.
        const qreal height = shown.view->dragGeometry().rowFrames.at(uid(dragged)).height();

        Pointer pointer(shown.view, shown.row(dragged));
        QPointF target;
        // The press was at the middle of the row, so 8 pixels down is far enough to start a drag
        // yet still within the same row.
        if (over == QLatin1String("self"))
            target = pointer.start() + QPointF(0, 8);
        else if (over == QLatin1String("right"))
            target = QPointF(DragGeometry::hitTestWidth + 4, middleOf(shown, 'C').y());
        else if (over == QLatin1String("below"))
            target = QPointF(120, shown.view->dragGeometry().rowFrames.at(uid('D')).bottom() + 6);
        else
            target = middleOf(shown, over.at(0).toLatin1());
        // Two moves, as from a real pointer. The second shows that the translation is measured
        // from the press and not from the previous move.
        pointer.moveTo((pointer.start() + target) / 2);
        pointer.moveTo(target);

        // Held by reference, so the same name shows the running drag here and the cleared state
        // after the release.
        const DragGeometry& drag = shown.view->dragGeometry();
        QCOMPARE(drag.draggedUID, uid(dragged));
        // Pointer positions arrive in whole pixels.
        QVERIFY(qAbs(drag.dragTranslation - (target.y() - pointer.start().y())) <= 1);
        QCOMPARE(saves, 0);
        for (int i = 0; i < 4; ++i) {
            const char letter = char('A' + i);
            PriorityRow* row = shown.row(letter);
            // The place the layout gives the row without any drag. Expected positions are this
            // value plus an offset.
            const qreal resting = *shown.view->restingY(uid(letter));
            if (letter == dragged) {
                // The dragged row follows the pointer by the full translation, whatever the target
                // is, and it alone counts as lifted.
                QVERIFY(row->isLifted());
                QCOMPARE(row->y(), qRound(resting + drag.dragTranslation));
                continue;
            }
            const QChar sign = displacements.at(i);
            // For a row 57 high, '-' would mean -57, '+' would mean 57 and '0' no offset.
            const qreal expected = sign == '-' ? -height : sign == '+' ? height : 0;
            QCOMPARE(drag.dragOffset(uid(letter)), expected);
            QCOMPARE(row->y(), qRound(resting + expected));
            QVERIFY(!row->isLifted());
        }
        // The highlight is checked on a row other than the dragged one, so the case of a row over
        // itself is left out.
        if (!drop.isEmpty() && over != QLatin1String("self"))
            QVERIFY(shown.row(drop.at(0).toLatin1())->isDropHighlighted());

        pointer.releaseAt(target);

        if (drop.isEmpty()) {
            QCOMPARE(drops.count(), 0);
        } else {
            QCOMPARE(drops.count(), 1);
            // The signal carries the dragged uid first and the target uid second. Swapped
            // arguments would still pass the count, so both are compared.
            QCOMPARE(drops.at(0).at(0).toString(), QString::fromStdString(uid(dragged)));
            QCOMPARE(drops.at(0).at(1).toString(), QString::fromStdString(uid(drop.at(0).toLatin1())));
        }
        // Model and view are compared separately: the first shows that the drop was carried out,
        // the second that the rows followed.
        QCOMPARE(shown.modelOrder(), uids(qPrintable(orderAfter)));
        QCOMPARE(shown.view->shownOrder(), uids(qPrintable(orderAfter)));
        // Nothing of the drag may remain after a release, with or without a drop. Leftover frames
        // would decide the targets of later hit tests, and a leftover translation would keep a row
        // out of place.
        QVERIFY(!drag.isDragging());
        QVERIFY(drag.dragFrames.empty());
        QVERIFY(!drag.dropTargetUID);
        QCOMPARE(drag.dragTranslation, 0.0);
        for (const std::string& each : shown.view->shownOrder()) {
            QCOMPARE(shown.view->row(each)->y(), qRound(*shown.view->restingY(each)));
            QVERIFY(!shown.view->row(each)->isDropHighlighted());
        }
    }

    // The point (3, 4) is 5 pixels from the press, which stays below the distance that starts a
    // drag. The release then counts as a click on the row.
    void smallPointerMovesAreAClickNotADrag()
    {
        // The 0 makes A the current device, so the switch to B below is a real change.
        ShownList shown(makeSampleList(lettered(3), 0));
        QSignalSpy drops(shown.view, &PriorityListView::rowDropped);
        Pointer pointer(shown.view, shown.row('B'));
        pointer.moveTo(pointer.start() + QPointF(3, 4));
        QVERIFY(!shown.view->dragGeometry().isDragging());
        pointer.releaseAt(pointer.start() + QPointF(3, 4));
        QCOMPARE(drops.count(), 0);
        // A click on a connected row uses it now and pauses automatic switching.
        QCOMPARE(shown.list.model->currentDevice()->uid, uid('B'));
        QVERIFY(!shown.list.model->automaticSwitching());
    }

    // The lamp is a widget of its own on top of the label, so a press there reaches the lamp
    // first. The drag has to work from it just as from the label.
    void dragStartsOnTheLampToo()
    {
        ShownList shown(makeSampleList(lettered(3)));
        QSignalSpy drops(shown.view, &PriorityListView::rowDropped);
        DeviceLamp* lamp = shown.row('A')->label()->lamp();
        const QPoint press = lamp->rect().center();
        QTest::mousePress(lamp, Qt::LeftButton, {}, press);
        // Taken once before the drag, while B still rests at its own place.
        const QPointF target = middleOf(shown, 'B');
        // A lambda and not a fixed point, because the lamp travels with its row: the same target
        // has other lamp coordinates after the move.
        const auto local = [&] { return lamp->mapFromGlobal(shown.view->rowsArea()->mapToGlobal(target)).toPoint(); };
        QTest::mouseMove(lamp, local());
        QCOMPARE(shown.view->dragGeometry().dropTargetUID, uid('B'));
        QTest::mouseRelease(lamp, Qt::LeftButton, {}, local());
        QCOMPARE(drops.count(), 1);
        QCOMPARE(shown.modelOrder(), uids("BAC"));
    }

    // An offline device cannot be used, so the click must leave both the current device and
    // automatic switching as they were.
    void clickOnAnOfflineRowDoesNothing()
    {
        auto devices = lettered(3);
        devices[1].connected = false;
        ShownList shown(makeSampleList(devices, 0));
        QTest::mouseClick(shown.row('B')->label(), Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(shown.list.model->currentDevice()->uid, uid('A'));
        QVERIFY(shown.list.model->automaticSwitching());
    }

    // A model change during a drag runs syncFromModel() at once. The drag has to keep its uid, its
    // target and its row widget through that.
    void dragSurvivesAModelChange()
    {
        ShownList shown(makeSampleList(lettered(4)));
        QSignalSpy drops(shown.view, &PriorityListView::rowDropped);
        QPointer<PriorityRow> dragged = shown.row('A');
        Pointer pointer(shown.view, dragged);
        pointer.moveTo(middleOf(shown, 'C'));
        // Something else changes the list meanwhile: D is excluded.
        shown.list.model->setEnabled(uid('D'), false);
        QCOMPARE(shown.view->dragGeometry().draggedUID, uid('A'));
        QCOMPARE(shown.view->dragGeometry().dropTargetUID, uid('C'));
        // The pressed label belongs to this widget. If the sync built a new row for A, the pointer
        // would go on sending its events to a label that is no longer in the list.
        QCOMPARE(shown.row('A'), dragged.data());
        pointer.releaseAt(middleOf(shown, 'C'));
        QCOMPARE(drops.count(), 1);
        // Excluding D did not take it out of the list, so it still holds the last place after A
        // lands behind C.
        QCOMPARE(shown.modelOrder(), uids("BCAD"));
    }

    void rowsMoveWithTheSpringUnlessMotionIsReduced()
    {
        for (const bool reduce : {false, true}) {
            // Replaces the override from init() for this pass, so the first pass really animates.
            AppearanceSettings::shared().setReduceMotionOverride(reduce);
            ShownList shown(makeSampleList(lettered(3)));
            // C goes up one step, which gives A, C, B.
            shown.list.model->move(uid('C'), -1);
            PriorityRow* c = shown.row('C');
            // The target is known at once in both passes. With the spring, y() reaches it later,
            // hence the wait further down.
            QCOMPARE(c->targetY(), *shown.view->restingY(uid('C')));
            QCOMPARE(c->isMoving(), !reduce);
            // A change that leaves the order alone lets a moving row carry on.
            shown.list.model->setEnabled(uid('A'), false);
            QCOMPARE(shown.row('C'), c);
            QCOMPARE(c->isMoving(), !reduce);
            QTRY_VERIFY(!c->isMoving());
            QCOMPARE(c->y(), qRound(*shown.view->restingY(uid('C'))));
        }
    }

    // Geometry.

    void dropTargetAndOffsetsFollowTheFrozenFrames_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("target"); // letter or "" for none
        // Rows own their top and left edges but not their bottom edge: y = 60 is the end of A's
        // frame and the start of B's, and it counts as B. So y = 180 belongs to no row.
        QTest::newRow("top-left corner of A") << QPointF(0, 0) << "A";
        QTest::newRow("bottom edge of A belongs to B") << QPointF(10, 60) << "B";
        QTest::newRow("right edge is outside") << QPointF(376.5, 10) << "";
        QTest::newRow("left of the list") << QPointF(-1, 10) << "";
        QTest::newRow("above the list") << QPointF(10, -1) << "";
        QTest::newRow("below the last row") << QPointF(10, 181) << "";
        QTest::newRow("at the last row's bottom") << QPointF(10, 180) << "";
        QTest::newRow("inside C") << QPointF(375, 179) << "C";
    }

    void dropTargetAndOffsetsFollowTheFrozenFrames()
    {
        QFETCH(QPointF, point);
        QFETCH(QString, target);
        DragGeometry geometry(true);
        // Three frames of 60 stacked without gaps, so each shared edge has two rows that could
        // claim it.
        geometry.order = uids("ABC");
        geometry.rowFrames = {
            {uid('A'), QRectF(0, 0, 376, 60)}, {uid('B'), QRectF(0, 60, 376, 60)}, {uid('C'), QRectF(0, 120, 376, 60)}};
        const std::optional<std::string> expected =
            target.isEmpty() ? std::nullopt : std::optional(uid(target.at(0).toLatin1()));
        QCOMPARE(geometry.dropTarget(point), expected);
        // Once a drag began, frames reported later do not move the targets.
        geometry.dragChanged(uid('A'), 0, QPointF(10, 10));
        // With the live frames gone, the same answer can only come from the copy.
        geometry.rowFrames.clear();
        QCOMPARE(geometry.dropTarget(point), expected);
    }

    // Five rows with routing are one more than fit, so the area is capped at a height of 226 and a
    // point below that hits nothing, even inside a frame.
    void rowsScrollOnlyBeyondTheirCapacity()
    {
        DragGeometry routing(true);
        routing.order = uids("ABCDE");
        routing.rowFrames = {{uid('A'), QRectF(0, 0, 376, 60)}};
        // Scrolling rows end at the area's height, not at the last frame.
        QCOMPARE(routing.dropTarget(QPointF(10, 226)), std::nullopt);
        // E's frame runs from 200 to 260 and contains both 226 and 227. The area's height is
        // therefore what separates the two answers: 226 is still inside and 227 is not.
        routing.rowFrames[uid('E')] = QRectF(0, 200, 376, 60);
        QCOMPARE(routing.dropTarget(QPointF(10, 226)), uid('E'));
        QCOMPARE(routing.dropTarget(QPointF(10, 227)), std::nullopt);
    }

    // A row may be dragged before its frame was reported. The height is then taken as 56, so the
    // rows between it and the target still make room.
    void aRowWithoutAFrameIsDisplacedBy56()
    {
        DragGeometry geometry(false);
        geometry.order = uids("ABCD");
        // C is the sole row with a frame, from 114 to 171, so the point at 130 finds it. B has no
        // frame either but lies between A and C in the order, which is enough for it to be
        // displaced.
        geometry.rowFrames = {{uid('C'), QRectF(0, 114, 376, 57)}};
        geometry.dragChanged(uid('A'), 130, QPointF(10, 130));
        QCOMPARE(geometry.dropTargetUID, uid('C'));
        // The dragged row gets the translation itself. Rows past the target, like D, and uids that
        // are not in the order, like Z, get 0.
        QCOMPARE(geometry.dragOffset(uid('A')), 130.0);
        QCOMPARE(geometry.dragOffset(uid('B')), -56.0);
        QCOMPARE(geometry.dragOffset(uid('C')), -56.0);
        QCOMPARE(geometry.dragOffset(uid('D')), 0.0);
        QCOMPARE(geometry.dragOffset(uid('Z')), 0.0);
        // Ending the drag returns the target and clears the state, so the offset of B is back to 0
        // afterwards.
        QCOMPARE(geometry.dragEnded(QPointF(10, 130)), uid('C'));
        QCOMPARE(geometry.dragOffset(uid('B')), 0.0);
    }

    void scrollingThresholds_data()
    {
        QTest::addColumn<bool>("routing");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("scrolls");
        // Rows scroll from the fifth on with routing and from the sixth on without, so each limit
        // is tested on both sides.
        QTest::newRow("routing, 4 rows") << true << 4 << false;
        QTest::newRow("routing, 5 rows") << true << 5 << true;
        QTest::newRow("no routing, 5 rows") << false << 5 << false;
        QTest::newRow("no routing, 6 rows") << false << 6 << true;
    }

    void scrollingThresholds()
    {
        QFETCH(bool, routing);
        QFETCH(int, count);
        QFETCH(bool, scrolls);
        ShownList shown(makeSampleList(lettered(std::size_t(count))), routing);
        QCOMPARE(shown.view->isScrolling(), scrolls);
        const int rowsHeight = shown.view->scrollArea()->widget()->height();
        if (scrolls) {
            // The fixed height of a scrolling area, which has to be smaller than the rows inside
            // it or there would be nothing to scroll.
            QCOMPARE(shown.view->rowsArea()->height(), routing ? 226 : 304);
            QVERIFY(rowsHeight > shown.view->rowsArea()->height());
            QVERIFY(shown.view->scrollArea()->verticalScrollBar()->isVisible());
            // A row scrolled into view is found where it now shows.
            shown.view->scrollArea()->verticalScrollBar()->setValue(
                shown.view->scrollArea()->verticalScrollBar()->maximum());
            const QRectF last = shown.view->dragGeometry().rowFrames.at(shown.view->shownOrder().back());
            // Half a pixel is allowed for rounding.
            QVERIFY(last.bottom() <= shown.view->rowsArea()->height() + 0.5);
            QCOMPARE(shown.view->dragGeometry().dropTarget(last.center()), shown.view->shownOrder().back());
        } else {
            // Without scrolling the area is exactly as high as its rows, with no blank space and
            // no clipped row.
            QCOMPARE(shown.view->rowsArea()->height(), rowsHeight);
            QVERIFY(!shown.view->scrollArea()->verticalScrollBar()->isVisible());
        }
    }

    // Row facts and controls.

    void rowsReadTheirFacts()
    {
        // One row for each state: A is current but excluded, B is offline, C is simply connected.
        auto devices = lettered(3);
        devices[0].enabled = false;
        devices[1].connected = false;
        // The last argument turns automatic switching off, so A can be the current device although
        // it is excluded.
        ShownList shown(makeSampleList(devices, 0, false));
        const PriorityRowFacts& a = shown.row('A')->facts();
        QVERIFY(a.current && a.connected && !a.enabled);
        // "Current output" takes the place of "Connected", and "Excluded" is added at the end
        // instead of replacing the state.
        QCOMPARE(a.detailText(), QStringLiteral("USB · Current output · Excluded"));
        QCOMPARE(shown.row('B')->facts().detailText(), QStringLiteral("USB · Offline"));
        QCOMPARE(shown.row('C')->facts().detailText(), QStringLiteral("USB · Connected"));
        QCOMPARE(shown.row('B')->label()->toolTip(), QStringLiteral("Offline · Drag to reorder: Device B"));
        QCOMPARE(shown.row('C')->label()->toolTip(),
                 QStringLiteral("Use Device C now and pause automatic switching. Drag to reorder."));
        // A and C count. Being excluded does not lower the number, being offline does.
        QCOMPARE(shown.view->countText()->text(), QStringLiteral("2 of 3 connected"));

        // The first row cannot go up and the last cannot go down. B is offline and can still be
        // given another rank.
        QVERIFY(!shown.row('A')->upButton()->isEnabled());
        QVERIFY(shown.row('A')->downButton()->isEnabled());
        QVERIFY(shown.row('C')->upButton()->isEnabled());
        QVERIFY(!shown.row('C')->downButton()->isEnabled());
        QCOMPARE(shown.row('B')->upButton()->accessibleName(), QStringLiteral("Move Device B up"));
        QCOMPARE(shown.row('B')->downButton()->toolTip(), QStringLiteral("Move down in priority"));
        QCOMPARE(shown.row('B')->menuButton()->accessibleName(), QStringLiteral("Options for Device B"));

        // C goes up to give A, C, B, then A goes down to give C, A, B. C is now first, so its
        // index and its up button have to follow.
        QTest::mouseClick(shown.row('C')->upButton(), Qt::LeftButton);
        QCOMPARE(shown.modelOrder(), uids("ACB"));
        QTest::mouseClick(shown.row('A')->downButton(), Qt::LeftButton);
        QCOMPARE(shown.modelOrder(), uids("CAB"));
        QCOMPARE(shown.row('C')->facts().index, 0);
        QVERIFY(!shown.row('C')->upButton()->isEnabled());
    }

    // Every rank is drawn whole beside its lamp, and the lamps stay in line:
    // a list of 120 makes room for three digits in every row.
    void ranksFitBesideTheLampsInLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("3 entries") << 3;
        QTest::newRow("120 entries") << 120;
    }

    void ranksFitBesideTheLampsInLine()
    {
        QFETCH(int, count);
        ShownList shown(makeSampleList(lettered(std::size_t(count)), 0, false));
        const QFont rankFont = KitFonts::system(11, QFont::DemiBold);
        const int lampX = shown.view->row(SampleList::uidOf(0))->label()->lamp()->x();
        // Ranks of one or two digits use a fixed lamp position of 26. From 100 entries on, it is
        // the width of "120" rounded up, plus a gap of 10.
        QCOMPARE(lampX, count < 100 ? 26 : int(std::ceil(TabularDigits::width(QStringLiteral("120"), rankFont))) + 10);
        // The first, middle and last row: for 120 entries these are the ranks 1, 61 and 120, which
        // have one, two and three digits.
        for (const std::size_t index : {std::size_t(0), std::size_t(count / 2), std::size_t(count - 1)}) {
            const auto* label = shown.view->row(SampleList::uidOf(index))->label();
            QCOMPARE(label->lamp()->x(), lampX);
            // Leaves the gap of 10 free between number and lamp. A wider rank would be cut off or
            // touch the lamp.
            QVERIFY(TabularDigits::width(QString::number(index + 1), rankFont) <= lampX - 10);
        }
    }

    void rowMenusDifferForOfflineAndConnectedRows_data()
    {
        QTest::addColumn<char>("letter");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("useNowEnabled");
        QTest::addColumn<bool>("makeFirstEnabled");
        QTest::addColumn<bool>("forgetShown");
        QTest::addColumn<bool>("renamed");
        // The first row already has first priority, so that entry is disabled here while the other
        // rows keep it.
        QTest::newRow("connected first row") << 'A' << false << true << false << false << false;
        QTest::newRow("connected row") << 'C' << false << true << true << false << false;
        // A block stops the device from being used now but not from being ranked.
        QTest::newRow("connected row, output blocked") << 'C' << true << false << true << false << false;
        // An offline device cannot be used now, and it alone offers to be forgotten.
        QTest::newRow("offline row") << 'B' << false << false << true << true << false;
        QTest::newRow("renamed row") << 'C' << false << true << true << false << true;
        QTest::newRow("renamed offline row") << 'B' << false << false << true << true << true;
    }

    void rowMenusDifferForOfflineAndConnectedRows()
    {
        QFETCH(char, letter);
        QFETCH(bool, blocked);
        QFETCH(bool, useNowEnabled);
        QFETCH(bool, makeFirstEnabled);
        QFETCH(bool, forgetShown);
        QFETCH(bool, renamed);
        auto devices = lettered(3);
        devices[1].connected = false;
        ShownList shown(makeSampleList(devices));
        // Both changes reach the row through the observer, so its menu is read afterwards and must
        // already show them.
        if (renamed)
            shown.list.model->renameDevice(uid(letter), "Mine");
        if (blocked)
            shown.list.model->setOutputControlBlockReason(std::string("Another program controls the output."));
        PriorityRow* row = shown.row(letter);
        QMenu* menu = row->menu();
        QStringList texts;
        // Hidden actions are skipped, separators included. A separator left visible after its
        // entry was hidden would show up as an extra "-".
        for (QAction* action : menu->actions()) {
            if (action->isVisible())
                texts << (action->isSeparator() ? QStringLiteral("-") : menuText(action));
        }
        // The fixed part of the menu. The entry for the device's own name is inserted before
        // "Hide" for a renamed device, and the last group is added for an offline one.
        QStringList expected{QStringLiteral("Use Now & Pause Automatic Switching"),
                             QStringLiteral("Make First Priority"),
                             QStringLiteral("-"),
                             QStringLiteral("Include in Automatic Switching"),
                             QStringLiteral("-"),
                             QStringLiteral("Rename…")};
        if (renamed)
            expected << QStringLiteral("Use the device's name");
        expected << QStringLiteral("Hide");
        if (forgetShown)
            expected << QStringLiteral("-") << QStringLiteral("Forget Device");
        QCOMPARE(texts, expected);
        QCOMPARE(row->useNowAction()->isEnabled(), useNowEnabled);
        QCOMPARE(row->makeFirstAction()->isEnabled(), makeFirstEnabled);
        QVERIFY(row->includeAction()->isCheckable());
        QVERIFY(row->includeAction()->isChecked());
        // Clicking the row does the same as "Use Now", so the two have to be available under the
        // same conditions.
        QCOMPARE(row->label()->facts().isClickable(), useNowEnabled);
    }

    void rowMenuActsOnTheModel()
    {
        auto devices = lettered(3);
        devices[1].connected = false;
        ShownList shown(makeSampleList(devices));
        // Guarded pointers, because this test needs to know whether a row widget was deleted or
        // kept.
        QPointer<PriorityRow> a = shown.row('A');
        QPointer<PriorityRow> b = shown.row('B');

        // The call returns while the menu is open, which lets the test change the model underneath
        // it.
        b->showMenu();
        QVERIFY(b->menu()->isVisible());
        b->includeAction()->trigger();
        // Index 1 is B, since nothing has been moved yet.
        QVERIFY(!shown.list.model->activeDevicePreferences()[1].isEnabled);
        QVERIFY(!b->includeAction()->isChecked());
        QCOMPARE(b->facts().detailText(), QStringLiteral("USB · Offline · Excluded"));
        // The open menu belongs to the same row and still shows.
        QVERIFY(b->menu()->isVisible());
        b->menu()->hide();

        // C goes from last to first and the others keep their order, which gives C, A, B.
        shown.row('C')->makeFirstAction()->trigger();
        QCOMPARE(shown.modelOrder(), uids("CAB"));
        shown.row('A')->useNowAction()->trigger();
        QCOMPARE(shown.list.model->currentDevice()->uid, uid('A'));

        b->forgetAction()->trigger();
        QCOMPARE(shown.modelOrder(), uids("CA"));
        // The action belongs to the row it removes, so the widget may live on until events have
        // run. The model's order is already correct before that.
        QTRY_VERIFY(!b);
        QVERIFY(a);
        QCOMPARE(shown.view->shownOrder(), uids("CA"));
    }

    // "Rename…" edits the name in the row: Return keeps it, Escape drops it,
    // and "Use the device's name" gives the device its own name back.
    void renamingEditsTheNameInTheRow()
    {
        // The steps build on each other: a dropped edit, a kept edit, an edit with a custom name
        // in place, and the return to the device's own name.
        ShownList shown(makeSampleList(lettered(3)));
        PriorityRow* b = shown.row('B');
        const auto startRenaming = [&] {
            b->renameAction()->trigger();
            // The editor may open only after events have run, hence the wait. Keyboard focus is
            // checked too, since a user types straight away.
            QTRY_VERIFY(b->isRenaming());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b->nameEditor()));
        };
        startRenaming();
        PriorityRowNameEditor* editor = b->nameEditor();
        QCOMPARE(editor->text(), QStringLiteral("Device B"));
        // The whole name is selected, so the first key replaces it. Typed text would otherwise be
        // added to "Device B".
        QCOMPARE(editor->selectedText(), QStringLiteral("Device B"));
        QCOMPARE(editor->accessibleName(), QStringLiteral("Name for Device B"));
        // The editor's position is relative to the label and the label's to the row. Adding the
        // label's position brings both into row coordinates.
        QVERIFY(b->label()->geometry().contains(editor->geometry().translated(b->label()->pos())));

        QTest::keyClicks(editor, QStringLiteral("Desk speakers"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!b->isRenaming());
        QCOMPARE(b->facts().name, QStringLiteral("Device B"));
        // The model is asked as well as the row, because a dropped edit must not leave a custom
        // name behind.
        QVERIFY(!shown.list.model->isRenamed(uid('B')));

        startRenaming();
        QTest::keyClicks(editor, QStringLiteral("Desk speakers"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!b->isRenaming());
        // The new name has to reach the model, the row, its spoken name with the rank, and the
        // name of its menu button.
        QCOMPARE(shown.list.model->activeDevicePreferences()[1].name, std::string("Desk speakers"));
        QCOMPARE(b->facts().name, QStringLiteral("Desk speakers"));
        QCOMPARE(b->facts().accessibleName(), QStringLiteral("Desk speakers, priority 2"));
        QCOMPARE(b->menuButton()->accessibleName(), QStringLiteral("Options for Desk speakers"));
        QVERIFY(b->useOwnNameAction()->isVisible());
        // The device's own name stands in the empty editor.
        startRenaming();
        QCOMPARE(editor->placeholderText(), QStringLiteral("Device B"));
        QTest::keyClick(editor, Qt::Key_Escape);

        b->useOwnNameAction()->trigger();
        QCOMPARE(b->facts().name, QStringLiteral("Device B"));
        QVERIFY(!b->useOwnNameAction()->isVisible());
        QVERIFY(!shown.list.model->isRenamed(uid('B')));
    }

    // "Hide" takes a row out of the list and into "Hidden devices (n)" at its
    // end; "Show" puts it back at its old rank, even after the others moved.
    void hiddenRowsWaitAtTheEndUntilShown()
    {
        ShownList shown(makeSampleList(lettered(4)));
        HiddenDevicesView* hidden = shown.view->hiddenDevices();
        // With nothing hidden, the line at the end is not shown at all.
        QVERIFY(hidden->isHidden());

        shown.row('B')->hideAction()->trigger();
        QTRY_VERIFY(!shown.row('B'));
        QCOMPARE(shown.view->shownOrder(), uids("ACD"));
        // A hidden device is left out of both numbers, so this is 3 of 3 and not 3 of 4.
        QCOMPARE(shown.view->countText()->text(), QStringLiteral("3 of 3 connected"));
        QVERIFY(hidden->isVisible());
        QCOMPARE(hidden->toggle()->text(), QStringLiteral("Hidden devices (1)"));
        QCOMPARE(hidden->toggle()->accessibleName(), QStringLiteral("Hidden devices (1)"));
        shown.row('C')->hideAction()->trigger();
        QCOMPARE(hidden->toggle()->text(), QStringLiteral("Hidden devices (2)"));

        // The button exists while the section is folded, it just is not visible. The toggle has to
        // be clicked before "Show" can be.
        QVERIFY(!hidden->showButton(uid('B'))->isVisible());
        QTest::mouseClick(hidden->toggle(), Qt::LeftButton);
        QVERIFY(hidden->isExpanded());
        AmpPushButton* showB = hidden->showButton(uid('B'));
        QVERIFY(showB->isVisible());
        QCOMPARE(showB->accessibleName(), QStringLiteral("Show Device B"));

        // D climbs over the hidden rows to the top; B and C keep their places.
        shown.row('D')->requestMove(-1);
        QCOMPARE(shown.modelOrder(), uids("DBCA"));
        // B comes back between D and A because the model kept its rank. C then returns between B
        // and A in the same way.
        QTest::mouseClick(showB, Qt::LeftButton);
        QCOMPARE(shown.view->shownOrder(), uids("DBA"));
        QTest::mouseClick(hidden->showButton(uid('C')), Qt::LeftButton);
        QCOMPARE(shown.view->shownOrder(), uids("DBCA"));
        QVERIFY(hidden->isHidden());
    }

    // Every device hidden is not an empty list: no "No output devices yet".
    void everyDeviceHiddenLeavesOnlyTheHiddenLine()
    {
        ShownList shown(makeSampleList(lettered(2)));
        // The loop hides the devices through the model, not the menu, so the rows vanish while the
        // view merely follows.
        for (char letter : {'A', 'B'})
            shown.list.model->setHidden(uid(letter), true);
        QVERIFY(shown.view->shownOrder().empty());
        QVERIFY(!shown.view->emptyState()->isVisible());
        QVERIFY(!shown.view->rowsArea()->isVisible());
        QVERIFY(shown.view->hiddenDevices()->isVisible());
        QCOMPARE(shown.view->hiddenDevices()->toggle()->text(), QStringLiteral("Hidden devices (2)"));
    }

    // Rows are widgets with focus, an open menu or a running drag, and a rebuild would lose these.
    // A change of order therefore moves the existing widgets.
    void rowsAreUpdatedInPlace()
    {
        ShownList shown(makeSampleList(lettered(4)));
        QPointer<PriorityRow> b = shown.row('B');
        QPointer<PriorityRow> d = shown.row('D');
        b->label()->setFocus();
        QVERIFY(b->label()->hasFocus());

        // D takes A's rank and the rows from A on slip down by one.
        shown.list.model->moveToRankOf(uid('D'), uid('A'));
        QCOMPARE(shown.view->shownOrder(), uids("DABC"));
        QCOMPARE(shown.row('B'), b.data());
        QCOMPARE(shown.row('D'), d.data());
        QVERIFY(b->label()->hasFocus());
        QCOMPARE(d->facts().index, 0);
        // Tab follows the new order: D's menu button, then A's main part.
        shown.host.activateWindow();
        // The menu button is the last stop in a row, so Tab leads to the next row as shown.
        // Without an update of the tab order it would still follow the old order.
        d->menuButton()->setFocus();
        QTest::keyClick(d->menuButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shown.row('A')->label()));
        b->label()->setFocus();
        // B is third after the move, and the spoken name has to say so although the widget stayed
        // the same.
        QCOMPARE(QAccessible::queryAccessibleInterface(b->label())->text(QAccessible::Name),
                 QStringLiteral("Device B, priority 3"));

        // A device seen for the first time gets a row of its own; the others stay.
        shown.list.hardware->devices.push_back(
            {99, "new-device", "New Device", DeviceTransport::display, std::nullopt});
        shown.list.model->refresh(false);
        QCOMPARE(shown.view->shownOrder().size(), std::size_t(5));
        QVERIFY(shown.view->row("new-device"));
        QCOMPARE(shown.row('B'), b.data());
        QCOMPARE(shown.view->countText()->text(), QStringLiteral("5 of 5 connected"));
    }

    // Accessibility.

    void rowsReadAsOneElementWithReorderingActions()
    {
        auto devices = lettered(4);
        devices[0].enabled = false;
        devices[3].connected = false;
        ShownList shown(makeSampleList(devices, 0, false));
        QAccessibleInterface* a = accessible(shown.row('A')->label());
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Device A, priority 1"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("USB, current output, excluded from automatic switching"));
        // The lamp is a child widget but is kept out of the tree. Its meaning is already in the
        // value text.
        QCOMPARE(a->childCount(), 0);
        QCOMPARE(accessible(shown.row('D')->label())->text(QAccessible::Value), QStringLiteral("USB, offline"));
        QVERIFY(accessible(shown.row('A')->label()->lamp())->state().invisible);

        QAccessibleActionInterface* actions = a->actionInterface();
        QVERIFY(actions);
        // Dragging is not possible through a screen reader, so these actions take its place. A
        // missing one is named in the failure message.
        for (const QString& name :
             {QStringLiteral("Move up"), QStringLiteral("Move down"), QStringLiteral("Make first priority")})
            QVERIFY2(actions->actionNames().contains(name), qPrintable(name));
        // An offline row has nothing to press, in line with the click that does nothing there.
        QVERIFY(!accessible(shown.row('D')->label())
                     ->actionInterface()
                     ->actionNames()
                     .contains(QAccessibleActionInterface::pressAction()));

        // The orders are compared with a wait, since an action may be carried out only after the
        // call returns. Each step starts from the result of the one before: ACBD, CABD, DCAB.
        accessible(shown.row('C')->label())->actionInterface()->doAction(QStringLiteral("Move up"));
        QTRY_COMPARE(shown.modelOrder(), uids("ACBD"));
        accessible(shown.row('A')->label())->actionInterface()->doAction(QStringLiteral("Move down"));
        QTRY_COMPARE(shown.modelOrder(), uids("CABD"));
        accessible(shown.row('D')->label())->actionInterface()->doAction(QStringLiteral("Make first priority"));
        QTRY_COMPARE(shown.modelOrder(), uids("DCAB"));
        // At the ends the model keeps the list as it is.
        accessible(shown.row('D')->label())->actionInterface()->doAction(QStringLiteral("Move up"));
        // There is no change to wait for here, so a short pause gives a wrongly accepted move the
        // time to show up.
        QTest::qWait(10);
        QCOMPARE(shown.modelOrder(), uids("DCAB"));
        QCOMPARE(accessible(shown.row('D')->label())->text(QAccessible::Name), QStringLiteral("Device D, priority 1"));
    }

    // Around the rows.

    void emptyListLooksForDevices()
    {
        ShownList shown(makeSampleList({}));
        QVERIFY(shown.view->emptyState()->isVisible());
        QVERIFY(!shown.view->rowsArea()->isVisible());
        QVERIFY(!shown.view->countText()->isVisible());
        QVERIFY(!shown.view->hint()->isVisible());
        // The device is present but not yet known to the model, so the list stays empty until the
        // button is clicked.
        shown.list.hardware->devices.push_back({7, "late", "Late Speakers", DeviceTransport::usb, std::nullopt});
        QTest::mouseClick(shown.view->lookForDevicesButton(), Qt::LeftButton);
        // The click has to refresh the model, bring in the row and swap the empty state for the
        // rows area.
        QCOMPARE(shown.view->shownOrder(), Order{"late"});
        QVERIFY(!shown.view->emptyState()->isVisible());
        QVERIFY(shown.view->rowsArea()->isVisible());
    }

    void waitingNoticeOrHint_data()
    {
        QTest::addColumn<bool>("routing");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("eligible");
        QTest::addColumn<QString>("hint"); // empty when the notice shows
        // Both hints are shared by the data rows below. Which one appears depends on routing
        // alone.
        const QString routingHint = QStringLiteral("Drag to set priority. The first available output is used.");
        const QString plainHint =
            QStringLiteral("Drag devices or use the arrows to set the order. Offline devices keep "
                           "their place and take over again when they reconnect.");
        QTest::newRow("routing, eligible") << true << true << true << routingHint;
        QTest::newRow("no routing, eligible") << false << true << true << plainHint;
        // The notice needs both conditions: automatic switching is on and no device qualifies.
        // When paused, nothing is being waited for, so the hint stays.
        QTest::newRow("automatic, nothing eligible") << true << true << false << QString();
        QTest::newRow("paused, nothing eligible") << true << false << false << routingHint;
    }

    void waitingNoticeOrHint()
    {
        QFETCH(bool, routing);
        QFETCH(bool, automatic);
        QFETCH(bool, eligible);
        QFETCH(QString, hint);
        auto devices = lettered(2);
        // The first device is offline and can never qualify, which leaves the second one's enabled
        // flag to decide whether any does.
        devices[0].connected = false;
        devices[1].enabled = eligible;
        ShownList shown(makeSampleList(devices, 1, automatic), routing);
        // The notice and the hint share one place in the view, so exactly one of them is visible
        // in each case.
        QCOMPARE(shown.view->waitingNotice()->isVisible(), hint.isEmpty());
        QCOMPARE(shown.view->hint()->isVisible(), !hint.isEmpty());
        if (hint.isEmpty())
            QCOMPARE(shown.view->waitingNotice()->title(), QStringLiteral("Waiting for an eligible device"));
        else
            QCOMPARE(shown.view->hint()->text(), hint);
    }
};

namespace {
// Constructed with the other static objects of the program, which is why no function here has to
// mention the suite.
const quillmere::tests::RegisterSuite<PriorityListTests> registered;
} // namespace

#include "PriorityListTests.moc"
