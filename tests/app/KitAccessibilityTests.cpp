// How the kit reads to assistive technologies.
#include "AppTestSuites.h"

#include "AmpMenuRow.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpTextField.h"
#include "AmpToggle.h"
#include "AppearanceSettings.h"
#include "Lamps.h"
#include "Notice.h"
#include "SectionLabel.h"
#include "SettingRow.h"
#include "Surfaces.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

using namespace quillmere;

namespace {
// Qt makes the interface on the first query and keeps it in its own cache, so the caller must not
// delete the pointer, and it must not be used after the widget is gone. The result is null for a
// widget without an interface.
QAccessibleInterface* accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}
} // namespace

// The tests read widgets through the interface a screen reader would get, and compare that with
// the widget's own state. Qt Test runs every private slot as a separate test function, so each one
// builds its own widgets.
class KitAccessibilityTests : public QObject {
    Q_OBJECT

private slots:
    void pilotLampReadsItsLabelAndValue()
    {
        AmpPilotLamp lamp(QStringLiteral("Automatic switching"), QStringLiteral("AUTO"), QStringLiteral("HOLD"));
        lamp.setOn(true);
        QAccessibleInterface* face = accessible(&lamp);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Automatic switching"));
        // The value is plain On or Off, not the AUTO and HOLD words given to the constructor.
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("On"));
        // No children means a reader meets the lamp as one item.
        QCOMPARE(face->childCount(), 0);
        QCOMPARE(lamp.toolTip(), QStringLiteral("Automatic switching is on"));
        lamp.setOn(false);
        // The interface fetched before the change is asked again, so the value has to follow the
        // lamp's present state.
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Off"));
        QCOMPARE(lamp.toolTip(), QStringLiteral("Automatic switching is off"));
    }

    void decorationsAreHidden()
    {
        AmpTolex tolex;
        AmpBrassSurface brass;
        AmpGrilleSurface grille;
        AmpPanelScrew screw;
        DeviceLamp lamp;
        // The list type is spelled out because the addresses have different types, from which no
        // common element type could be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{&tolex, &brass, &grille, &screw, &lamp}) {
            QAccessibleInterface* face = accessible(w);
            QVERIFY(face);
            // Five widgets share this check, so the class name in the message tells which one
            // failed.
            QVERIFY2(face->state().invisible, w->metaObject()->className());
        }
    }

    void leverSwitchReadsAndActsAsASwitch()
    {
        AppearanceSettings::shared().setReduceMotionOverride(true);
        SettingRow row(QStringLiteral("System sounds follow"), QStringLiteral("Alerts play on the current output."));
        QSignalSpy flips(&row, &SettingRow::toggled);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // The interface belongs to the toggle inside the row; its name comes from the row's title
        // and its tooltip from the row's second text.
        QAccessibleInterface* face = accessible(row.toggle());
        QCOMPARE(face->role(), QAccessible::CheckBox);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("System sounds follow"));
        QVERIFY(face->state().checkable);
        QVERIFY(!face->state().checked);
        QCOMPARE(row.toggle()->toolTip(), QStringLiteral("Alerts play on the current output."));

        QAccessibleActionInterface* actions = face->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // The switch is worked through the accessibility action alone, with no mouse or key event.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(face->state().checked);
        QVERIFY(row.isOn());
        // The spy was attached before the row was shown, so a count of one also proves that
        // showing the row reports no flip.
        QCOMPARE(flips.count(), 1);
        // The settings object is shared, so an override left in place would carry over into later
        // tests.
        AppearanceSettings::shared().setReduceMotionOverride(std::nullopt);
    }

    void compactSwitchReadsAsASwitch()
    {
        AmpCompactToggle toggle(QStringLiteral("App routing"));
        toggle.setChecked(true);
        QAccessibleInterface* face = accessible(&toggle);
        QCOMPARE(face->role(), QAccessible::CheckBox);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("App routing"));
        QVERIFY(face->state().checked);
        // Here the press action does the flipping, where the lever switch was tested with the
        // toggle action.
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!toggle.isChecked());
    }

    void selectorReadsItsTitleAndShownText()
    {
        const AmpChoices options{{QStringLiteral("a"), QStringLiteral("Speakers"), std::nullopt},
                                 {QStringLiteral("b"), QStringLiteral("Headset"), QStringLiteral("USB")}};
        AmpSelector selector(QStringLiteral("Output for Firefox"), QStringLiteral("b"), options);
        QAccessibleInterface* face = accessible(&selector);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Output for Firefox"));
        // Option b also carries the text USB, which must stay out of the value.
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Headset"));
        // An id that matches no option shows the prompt instead of keeping the earlier text.
        selector.setSelection(QStringLiteral("zzz"));
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Choose\u2026"));

        // The known id is put back first, because the row checks below expect b to be the selected
        // row.
        selector.setSelection(QStringLiteral("b"));
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(selector.isOpen());
        QVERIFY(face->state().expanded);
        AmpMenuRow* chosen = selector.selectionList()->row(QStringLiteral("b"));
        QAccessibleInterface* row = accessible(chosen);
        QVERIFY(row->state().selected);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Headset"));
        QVERIFY(!accessible(selector.selectionList()->row(QStringLiteral("a")))->state().selected);
        // Closes the list before the selector goes out of scope.
        selector.setOpen(false);
    }

    void textComponents()
    {
        SectionLabel label(QStringLiteral("Priority"));
        QCOMPARE(accessible(&label)->role(), QAccessible::Heading);
        QCOMPARE(accessible(&label)->text(QAccessible::Name), QStringLiteral("Priority"));
        // Capitals are for display; the accessible name above keeps the text as it was passed in.
        QCOMPARE(label.shownText(), QStringLiteral("PRIORITY"));

        Notice notice(QStringLiteral("pause.circle"), Palette::brass, QStringLiteral("Waiting"),
                      QStringLiteral("The output is left unchanged."));
        QAccessibleInterface* face = accessible(&notice);
        QCOMPARE(face->childCount(), 0);
        // Both texts are joined by a comma and a space into one name, which is why the notice has
        // no children to read out.
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Waiting, The output is left unchanged."));

        AmpTextField field(QStringLiteral("New profile name"));
        QCOMPARE(accessible(&field)->text(QAccessible::Name), QStringLiteral("New profile name"));
    }
};

static quillmere::tests::RegisterSuite<KitAccessibilityTests> registerKitAccessibilityTests;

#include "KitAccessibilityTests.moc"
