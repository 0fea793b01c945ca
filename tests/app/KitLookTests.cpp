// Look decisions of the kit that need no pixels: opacities, colours, what is
// highlighted, animation under reduce motion, texture formulas.
#include "AppTestSuites.h"

#include "AmpLampButton.h"
#include "AmpMenuRow.h"
#include "AmpPushButton.h"
#include "AmpSegmentButton.h"
#include "AmpTextField.h"
#include "AmpToggle.h"
#include "AmpToggleHardware.h"
#include "AppearanceSettings.h"
#include "KitFonts.h"
#include "Lamps.h"
#include "Palette.h"
#include "Surfaces.h"
#include "Symbols.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace quillmere;

namespace {

// Sends the enter event straight to the widget, so the result does not depend on where the real
// pointer is. sendEvent delivers before it returns, so callers can check the hover state on the
// next line.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &enter);
}

// A move starts a new subpath, so the count is the number of separate strokes. Two strokes built
// as move, line, move, line have four elements but give 2.
int moveCount(const QPainterPath& path)
{
    int moves = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        moves += path.elementAt(i).isMoveTo() ? 1 : 0;
    return moves;
}

} // namespace

// Most checks ask widgets and style functions for the values they would draw with, so a failure
// names a wrong number or colour. Where timing matters, a plain compare right after an action
// demands an immediate change, while the QTRY forms poll and allow an animation or the window
// system to finish.
class KitLookTests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, failed ones included, so overrides of the
    // shared settings do not reach the next test. The desktop appearance reader is not reset here;
    // the test that installs one has to remove it.
    void cleanup()
    {
        AppearanceSettings::shared().setReduceMotionOverride(std::nullopt);
        AppearanceSettings::shared().setAppearanceOverride(std::nullopt);
    }

    void disabledOpacities()
    {
        AmpPushButton push(QStringLiteral("Go"));
        AmpLampButton lamp(QStringLiteral("Quit"));
        AmpToggle toggle(QStringLiteral("T"));
        AmpCompactToggle compact(QStringLiteral("T"));
        QCOMPARE(push.drawnOpacity(), 1.0);
        QCOMPARE(lamp.drawnOpacity(), 1.0);
        QCOMPARE(toggle.drawnOpacity(), 1.0);
        QCOMPARE(compact.drawnOpacity(), 1.0);
        for (QWidget* w : std::initializer_list<QWidget*>{&push, &lamp, &toggle, &compact})
            w->setEnabled(false);
        // The controls fade by different amounts, from 0.30 for the push button to 0.45 for the
        // compact toggle, so the values are checked one by one.
        QCOMPARE(push.drawnOpacity(), 0.30);
        QCOMPARE(lamp.drawnOpacity(), 0.40);
        QCOMPARE(toggle.drawnOpacity(), 0.40);
        QCOMPARE(compact.drawnOpacity(), 0.45);
    }

    void pushButtonHighlight()
    {
        AmpPushButton button(QStringLiteral("Go"));
        QVERIFY(!button.showsHighlight());
        QCOMPARE(button.labelColor(), QColor(Palette::plateInk));
        hover(&button);
        QVERIFY(button.showsHighlight());
        // The test sends no leave event, so it is the disabling that must take the highlight away.
        button.setEnabled(false);
        QVERIFY2(!button.showsHighlight(), "a disabled button never shows the hover highlight");

        // Selected keeps the brass label and highlighted cap without the pointer.
        AmpPushButton selected(QStringLiteral("Go"));
        selected.setSelected(true);
        // Rules out the pointer as the cause of the highlight checked next.
        QVERIFY(!selected.isHovered());
        QVERIFY(selected.showsHighlight());
        QCOMPARE(selected.labelColor(), QColor(Palette::brassLight));
    }

    void pressesChangeTheLookAtOnceWithReduceMotion()
    {
        // Must come before the presses: with motion reduced the amounts jump to their end values,
        // so the compares below need no waiting.
        AppearanceSettings::shared().setReduceMotionOverride(true);
        QWidget window;
        // The window owns these widgets and deletes them when it goes out of scope.
        auto* push = new AmpPushButton(QStringLiteral("Go"), &window);
        auto* lamp = new AmpLampButton(QStringLiteral("Quit"), &window);
        lamp->move(0, 40);
        auto* toggle = new AmpToggle(QStringLiteral("T"), &window);
        toggle->move(0, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mousePress(push, Qt::LeftButton);
        QCOMPARE(push->pressAmount(), 1.0);
        QTest::mouseRelease(push, Qt::LeftButton);
        QCOMPARE(push->pressAmount(), 0.0);
        QTest::mousePress(lamp, Qt::LeftButton);
        QCOMPARE(lamp->pressAmount(), 1.0);
        QTest::mouseRelease(lamp, Qt::LeftButton);
        QTest::mousePress(toggle, Qt::LeftButton);
        // The toggle shows a press by shrinking its face to 0.96 of full size, not through a press
        // amount.
        QCOMPARE(toggle->faceScale(), 0.96);
        QTest::mouseRelease(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        // Travel runs from 12 when off to -12 when on; negative is upwards, since y grows
        // downwards.
        QCOMPARE(toggle->travel(), -12.0);
    }

    void leverSwingsWhenMotionIsAllowed()
    {
        AppearanceSettings::shared().setReduceMotionOverride(false);
        QWidget window;
        auto* toggle = new AmpToggle(QStringLiteral("T"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(toggle->travel(), 12.0);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        // The checked state changes with the click, but the lever lags behind it: it must not have
        // reached -12 yet, and the next line waits until it has.
        QVERIFY(toggle->travel() > -12.0);
        QTRY_COMPARE(toggle->travel(), -12.0);
        // A value set from outside moves the lever at once.
        toggle->setChecked(false);
        // Motion is still allowed here, so the immediate 12 shows that the swing belongs to user
        // clicks and not to setChecked.
        QCOMPARE(toggle->travel(), 12.0);
    }

    void pilotLampFades()
    {
        QWidget window;
        auto* lamp = new AmpPilotLamp(QStringLiteral("Automatic switching"), QStringLiteral("ON"),
                                      QStringLiteral("OFF"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        AppearanceSettings::shared().setReduceMotionOverride(false);
        lamp->setOn(true);
        // Read straight after setOn, while the fade is still running; without a fade the glow
        // would already be 1.0.
        QVERIFY(lamp->glow() < 1.0);
        QTRY_COMPARE(lamp->glow(), 1.0);

        AppearanceSettings::shared().setReduceMotionOverride(true);
        lamp->setOn(false);
        // The same change under reduce motion has to arrive within the call.
        QCOMPARE(lamp->glow(), 0.0);
        QCOMPARE(lamp->word(), QStringLiteral("OFF"));
        lamp->setOn(true);
        QCOMPARE(lamp->glow(), 1.0);
        QCOMPARE(lamp->word(), QStringLiteral("ON"));
    }

    void lensColours()
    {
        // Each check samples one entry of the returned colours. QColor ignores the top byte of
        // such a number, so the six digits give an opaque colour.
        QCOMPARE(AmpPilotLamp::lensColors(true)[1], QColor(0xF9BE53));
        QCOMPARE(AmpPilotLamp::lensColors(false)[0], QColor(0x60452A));
        QCOMPARE(DeviceLamp::lensColors(true, true)[0], QColor(0xDCFFC3));
        // With the first flag set, the second makes no difference to this colour. With it clear,
        // the second still matters, as the specular values 0.22 and 0.10 show.
        QCOMPARE(DeviceLamp::lensColors(true, false)[0], QColor(0xDCFFC3));
        QCOMPARE(DeviceLamp::lensColors(false, true)[1], QColor(0x304B2B));
        QCOMPARE(DeviceLamp::lensColors(false, false)[2], QColor(0x1B1E18));
        QCOMPARE(DeviceLamp::specularOpacity(true, true), 0.60);
        QCOMPARE(DeviceLamp::specularOpacity(false, true), 0.22);
        QCOMPARE(DeviceLamp::specularOpacity(false, false), 0.10);
        // The first flag weakens this glow instead of raising it: 0.12 against 0.75 with the
        // second flag set in both.
        QCOMPARE(AmpIncandescentLamp::glowOpacity(true, true), 0.12);
        QCOMPARE(AmpIncandescentLamp::glowOpacity(false, true), 0.75);
        QCOMPARE(AmpIncandescentLamp::glowOpacity(false, false), 0.40);
    }

    void deviceLampBrightensOnlyWhenConnected()
    {
        DeviceLamp lamp;
        lamp.setState(false, false);
        hover(&lamp);
        // The hover is registered even in this state, so the zero that follows comes from the
        // second flag being false.
        QVERIFY(lamp.isHovered());
        QCOMPARE(lamp.brightening(), 0.0);
        // No new enter event is sent; the hover already recorded takes effect once the second flag
        // turns true.
        lamp.setState(false, true);
        QCOMPARE(lamp.brightening(), 0.08);
    }

    void labelColours()
    {
        QCOMPARE(AmpSegmentStyle::labelColor(true, false), QColor(Palette::faceInk));
        QCOMPARE(AmpSegmentStyle::labelColor(false, true), QColor(Palette::plateInk));
        // In Qt 6 alphaF() returns a float, and QCOMPARE wants both sides of one type, hence
        // 0.75f. Floats are compared with a small tolerance, which absorbs the rounding of the
        // stored alpha.
        QCOMPARE(AmpSegmentStyle::labelColor(false, false).alphaF(), 0.75f);
        QCOMPARE(AmpSegmentStyle::washOpacity(false, false), 0.25);
        QCOMPARE(AmpSegmentStyle::washOpacity(true, false), 0.08);

        AppearanceSettings::shared().setAppearanceOverride(Appearance::Dark);
        AmpToggle toggle(QStringLiteral("T"));
        QCOMPARE(toggle.legendColor(true), QColor(0xF1ECE1));
        QCOMPARE(toggle.legendColor(false), QColor(0xA6A093));
        AmpCompactToggle compact(QStringLiteral("T"));
        compact.setChecked(true);
        QCOMPARE(compact.stateTextColor(), QColor(0xD4AB5E));
        // The widgets made under the dark override are kept, so the light colours below prove that
        // a colour is looked up when asked for, not fixed at construction.
        AppearanceSettings::shared().setAppearanceOverride(Appearance::Light);
        QCOMPARE(toggle.legendColor(true), QColor(0x1F201C));
        QCOMPARE(compact.stateTextColor(), QColor(0x8A6527));
        compact.setChecked(false);
        QCOMPARE(compact.stateTextColor(), QColor(0x6A6458));
    }

    void paletteFollowsAppearanceButFixedColoursStay()
    {
        // resolve() is told the appearance, so these results do not depend on the shared settings.
        QCOMPARE(Palette::canvas.resolve(Appearance::Light), QColor(0xF5F0E6));
        QCOMPARE(Palette::canvas.resolve(Appearance::Dark), QColor(0x181916));
        QCOMPARE(Palette::alert.resolve(Appearance::Dark), QColor(0xE5845C));

        QWidget widget;
        // No override is set at this point, so the reader decides and ink is the light tone for
        // dark surfaces. The override that follows outranks the reader, which still answers Dark.
        AppearanceSettings::shared().setDesktopAppearanceReader([] { return Appearance::Dark; });
        QCOMPARE(Palette::ink(&widget), QColor(0xF1ECE1));
        AppearanceSettings::shared().setAppearanceOverride(Appearance::Light);
        QCOMPARE(Palette::ink(&widget), QColor(0x1F201C));
        AppearanceSettings::shared().setAppearanceOverride(std::nullopt);
        // An empty function removes the reader. Left in place, it would go on answering Dark and
        // the theme palette would have no say in the next test.
        AppearanceSettings::shared().setDesktopAppearanceReader({});
        QCOMPARE(QColor(Palette::plateInk), QColor(0xF3EEE3));
    }

    void withoutAReaderTheThemePaletteDecides()
    {
        // setPalette acts on the whole application, so the original is kept here and put back at
        // the end.
        const QPalette original = QApplication::palette();
        QSignalSpy changed(&AppearanceSettings::shared(), &AppearanceSettings::changed);
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x202020));
        QApplication::setPalette(dark);
        QCOMPARE(AppearanceSettings::shared().appearance(), Appearance::Dark);
        // At least one, not exactly one: the test does not depend on how often a single palette
        // change is announced.
        QVERIFY(changed.count() >= 1);
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(0xEEEEEE));
        QApplication::setPalette(light);
        QCOMPARE(AppearanceSettings::shared().appearance(), Appearance::Light);
        QApplication::setPalette(original);
    }

    void menuRowFaceAndEdge()
    {
        // Five input flags followed by the two expected answers. The table has one row with no
        // flag set and one row for each flag on its own: any single flag brings up the face, but
        // the edge appears just for the two focus flags.
        struct Case {
            bool selected, hovered, focused, keyboardFocused, pressed, face, edge;
        };
        const Case cases[] = {
            {false, false, false, false, false, false, false}, {true, false, false, false, false, true, false},
            {false, true, false, false, false, true, false},   {false, false, true, false, false, true, true},
            {false, false, false, true, false, true, true},    {false, false, false, false, true, true, false},
        };
        for (const Case& c : cases) {
            QCOMPARE(AmpMenuRowStyle::showsFace(c.selected, c.hovered, c.focused, c.keyboardFocused, c.pressed),
                     c.face);
            QCOMPARE(AmpMenuRowStyle::showsEdge(c.focused, c.keyboardFocused), c.edge);
        }
    }

    void textFieldEdgeFollowsFocus()
    {
        QWidget window;
        auto* field = new AmpTextField(QStringLiteral("New profile name"), &window);
        auto* other = new AmpTextField(QStringLiteral("Other"), &window);
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Showing the window may already have given the first field the focus, so it is moved away
        // before the unfocused edge is checked.
        other->setFocus();
        QCOMPARE(field->edgeColor(), withOpacity(Palette::brassLight, 0.30));
        field->setFocus();
        // hasFocus() also needs the window to be active, which the window system can grant later,
        // so this polls.
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->edgeColor(), QColor(Palette::brassLight));
        QCOMPARE(field->height(), 34);

        QSignalSpy submitted(field, &AmpTextField::submitted);
        QTest::keyClicks(field, QStringLiteral("Evening"));
        QTest::keyClick(field, Qt::Key_Return);
        // The spy sees both the typing and the Return key, so one signal means that the seven
        // letters submitted nothing by themselves.
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(field->text(), QStringLiteral("Evening"));
    }

    void titleFaceIsAScriptFace()
    {
        const QFont title = KitFonts::title(20);
        // Skips when the family is neither listed nor what the title font resolves to. QSKIP
        // leaves the function, so the compare below runs only where the face can be had.
        if (!QFontDatabase::families().contains(QStringLiteral("Dancing Script"))
            && QFontInfo(title).family() != QStringLiteral("Dancing Script"))
            QSKIP("Dancing Script not installed");
        QCOMPARE(QFontInfo(title).family(), QStringLiteral("Dancing Script"));
    }

    void tolexTexture()
    {
        QCOMPARE(AmpTolex::columnCount(408), 59);
        // A height of zero still gives one row, which the stroke count for 408 by 0 relies on: 59
        // columns times 1 row.
        QCOMPARE(AmpTolex::rowCount(0), 1);
        // One stroke per row and column, all in one path.
        QCOMPARE(moveCount(AmpTolex::texturePath(QSizeF(408, 0))), 59);
        // A height of 12 gives three rows, so 59 times 3, or 177 separate strokes.
        QCOMPARE(moveCount(AmpTolex::texturePath(QSizeF(408, 12))), 59 * 3);
        // Fixed formulas: the same size draws the same picture.
        QCOMPARE(AmpTolex::texturePath(QSizeF(100, 40)), AmpTolex::texturePath(QSizeF(100, 40)));
    }

    void keptSurfacesMatchFreshlyDrawnOnes()
    {
        using Paint = void (*)(QPainter&, const QRectF&);
        // Pairs the painter that may reuse a kept picture with the one that draws the texture
        // anew. Both have the same signature, so one loop can run all three surfaces.
        const std::vector<std::pair<Paint, Paint>> surfaces{
            {&AmpTolex::paint, &AmpTolex::paintTexture},
            {&AmpBrassSurface::paint, &AmpBrassSurface::paintTexture},
            {&AmpGrilleSurface::paint, &AmpGrilleSurface::paintTexture}};
        for (const auto& [kept, fresh] : surfaces) {
            // The image has twice the pixels and a device pixel ratio of 2, so painting stays in
            // logical units: 130 by 50 becomes 260 by 100 pixels. The 120 by 40 surface fits at
            // both places, since 5 + 120 is 125 and 7 + 40 is 47.
            const auto draw = [](Paint paint, QSize size, QPoint at) {
                QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                // A new QImage holds undefined pixels, and the compare covers the margin around
                // the surface too.
                image.fill(Qt::transparent);
                QPainter painter(&image);
                paint(painter, QRectF(at, QSizeF(120, 40)));
                return image;
            };
            // Twice: the second copy comes from the kept picture; at another place too.
            for (int pass = 0; pass < 2; ++pass) {
                QCOMPARE(draw(kept, QSize(130, 50), QPoint(0, 0)), draw(fresh, QSize(130, 50), QPoint(0, 0)));
                // Fails if a kept picture is put down at the place where it was first drawn
                // instead of the one asked for.
                QCOMPARE(draw(kept, QSize(130, 50), QPoint(5, 7)), draw(fresh, QSize(130, 50), QPoint(5, 7)));
            }
        }
    }

    void leverTravelsThroughTheCentre()
    {
        const QRectF frame(0, 0, 44, 42);
        const QRectF up = AmpToggleLever::path(frame, AmpToggleHardware::travel(true)).boundingRect();
        const QRectF down = AmpToggleLever::path(frame, AmpToggleHardware::travel(false)).boundingRect();
        // The centre lies at y 21, so the raised lever must reach above 9 and the lowered one
        // below 33.
        QVERIFY(up.top() < frame.center().y() - 12);
        QVERIFY(down.bottom() > frame.center().y() + 12);
        QCOMPARE(qRound(up.width()), 11);
        // A path opens with a move, which counts as an element, so 7 means that move and six more.
        QCOMPARE(AmpToggleNut::path(QRectF(0, 0, 16, 12)).elementCount(), 7);
    }

    void symbolsNeverCrash()
    {
        QVERIFY(!Symbols::isAvailable(QStringLiteral("no.such.symbol")));
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The unknown name must simply be survived; the test makes no claim about what is painted
        // for it.
        Symbols::paint(painter, QRectF(0, 0, 40, 40), QStringLiteral("no.such.symbol"), 13, Qt::black);
        Symbols::paint(painter, QRectF(0, 0, 40, 40), QStringLiteral("chevron.down"), 13, Qt::black, QFont::Bold);
        painter.end();
        // The skip comes after the painting, so the paint calls are exercised even without the
        // icon font. The names below can be found only with it.
        if (!Symbols::isAvailable(QStringLiteral("chevron.down")))
            QSKIP("Material Icons font not installed");
        for (const char* name : {"checkmark.circle.fill", "circle", "speaker.slash", "info.circle", "trash"})
            QVERIFY2(Symbols::isAvailable(QString::fromLatin1(name)), name);
    }
};

// Being static at namespace scope, this object is constructed at program start without a call from
// this code.
static quillmere::tests::RegisterSuite<KitLookTests> registerKitLookTests;

#include "KitLookTests.moc"
