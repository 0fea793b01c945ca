// The input list's page: reached with its segment and Ctrl+3, used with the
// keyboard as the output page is, read by a screen reader in the tray's
// window, and acting on the input list only.
#include "AppTestSuites.h"
#include "PanelAccessFixture.h"

#include "core/DeviceSwitcher.h"
#include "panel/OutputSections.h"
#include "panel/PanelFooter.h"
#include "panel/PanelHeader.h"
#include "panel/PriorityListView.h"
#include "panel/PriorityRow.h"
#include "panel/SettingsPage.h"

#include "AmpSegmentButton.h"
#include "AmpToggle.h"
#include "SettingRow.h"

#include <QAbstractScrollArea>
#include <QAccessibleActionInterface>
#include <QMenu>

using namespace quillmere;
using namespace quillmere::tests::panelfixture;

namespace {

const AudioDevice speakers = device(1, "speakers.uid", "Speakers");
const AudioDevice headset = device(2, "headset.uid", "USB Headset");
const AudioDevice headsetMicrophone = device(11, "headset-mic.uid", "USB Headset Microphone");
const AudioDevice webcam = device(12, "webcam.uid", "HD Pro Webcam");
const AudioDevice builtInMicrophone = device(13, "built-in-mic.uid", "Built-in Microphone", DeviceTransport::builtIn);

// Two outputs, speakers current; three inputs, the headset's microphone current.
Fixture inputPanel()
{
    auto hardware = fakeHardware({speakers, headset}, speakers.id);
    for (const AudioDevice& input : {headsetMicrophone, webcam, builtInMicrophone})
        hardware->connectInput(input);
    hardware->defaultInput = headsetMicrophone.id;
    return Fixture(true, hardware, listOf({{speakers, true}, {headset, true}}));
}

// Ranks the inputs as they were connected: the headset's microphone, the webcam, the built-in one.
void rankInputs(Fixture& f)
{
    for (const AudioDevice& input : {builtInMicrophone, webcam, headsetMicrophone})
        f.model->inputs().moveToFirst(input.uid);
}

std::vector<std::string> uidsOf(const std::vector<DevicePreference>& list)
{
    std::vector<std::string> uids;
    for (const DevicePreference& entry : list)
        uids.push_back(entry.uid);
    return uids;
}

void press(QWidget* widget)
{
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, Qt::Key_Space);
}

} // namespace

class InputPageTests : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+3 and the segment show the input page from every other page, and close the settings.
    void ctrl3AndItsSegmentShowTheInputPage()
    {
        Fixture f = inputPanel();
        rankInputs(f);
        f.show();
        OutputNavigation* navigation = f.panel->navigation();
        AmpSegmentButton* segment = navigation->defaultInputSegment();
        QCOMPARE(accessible(segment)->text(QAccessible::Name), QStringLiteral("Default input"));
        QCOMPARE(segment->toolTip(), QStringLiteral("Default input (Ctrl+3)"));

        f.ctrl(Qt::Key_Comma);
        QVERIFY(f.panel->showsSettings());
        f.ctrl(Qt::Key_3);
        QVERIFY(!f.panel->showsSettings());
        QVERIFY(f.panel->showsInputs());
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("defaultInputPage"));
        QVERIFY(accessible(segment)->state().selected);
        QVERIFY(!accessible(navigation->defaultOutputSegment())->state().selected);
        QVERIFY(!accessible(navigation->applicationsSegment())->state().selected);

        f.ctrl(Qt::Key_2);
        QVERIFY(f.panel->showsApplications());
        QVERIFY(!accessible(segment)->state().selected);
        QTest::mouseClick(segment, Qt::LeftButton);
        QVERIFY(f.panel->showsInputs());
        f.ctrl(Qt::Key_1);
        QCOMPARE(f.panel->currentPage()->objectName(), QStringLiteral("defaultOutputPage"));
    }

    // Tab goes from the page's switch through the input rows as shown, after a
    // reorder by the accessible action too, to the footer, never into the output list.
    void tabFollowsTheInputRowsAfterAReorder()
    {
        Fixture f = inputPanel();
        rankInputs(f);
        f.show();
        f.ctrl(Qt::Key_3);
        settle();
        PriorityListView* inputs = f.panel->inputList();
        QWidget* toggle = f.panel->inputSwitchingToggle();
        QWidget* soundSettings = f.panel->footer()->soundSettingsButton();
        const auto label = [&](const AudioDevice& d) -> QWidget* { return inputs->row(d.uid)->label(); };

        QList<QWidget*> visited = tabFrom(toggle, soundSettings);
        QCOMPARE(visited.last(), soundSettings);
        QCOMPARE(rowLabels(visited),
                 (QList<QWidget*>{label(headsetMicrophone), label(webcam), label(builtInMicrophone)}));
        QVERIFY(visited.indexOf(f.panel->inputSummaryCard()) < 0);

        accessible(label(builtInMicrophone))->actionInterface()->doAction(PriorityRowLabel::makeFirstAction);
        QTRY_COMPARE(f.model->inputs().devicePreferences().front().uid, builtInMicrophone.uid);
        QCOMPARE(uidsOf(f.model->activeDevicePreferences()), (std::vector<std::string>{speakers.uid, headset.uid}));
        settle();
        visited = tabFrom(toggle, soundSettings);
        QCOMPARE(rowLabels(visited),
                 (QList<QWidget*>{label(builtInMicrophone), label(headsetMicrophone), label(webcam)}));
        PriorityRow* mic = inputs->row(headsetMicrophone.uid);
        QCOMPARE(visited.mid(visited.indexOf(label(headsetMicrophone)), 4),
                 (QList<QWidget*>{mic->label(), mic->upButton(), mic->downButton(), mic->menuButton()}));
        for (QWidget* stop : visited) {
            QVERIFY2(!qobject_cast<QAbstractScrollArea*>(stop), stop->metaObject()->className());
            QVERIFY2(!accessible(stop)->text(QAccessible::Name).isEmpty(), stop->metaObject()->className());
        }
    }

    // The keys do on the input page what they do on the output page, to the
    // input list and its own automatic switching only.
    void keysActOnTheInputListOnly()
    {
        Fixture f = inputPanel();
        rankInputs(f);
        f.show();
        f.ctrl(Qt::Key_3);
        settle();
        DeviceSwitcher& inputs = f.model->inputs();
        PriorityListView* list = f.panel->inputList();
        PriorityRow* webcamRow = list->row(webcam.uid);

        press(webcamRow->upButton());
        QTRY_COMPARE(list->shownOrder().front(), webcam.uid);
        QCOMPARE(inputs.devicePreferences().front().uid, webcam.uid);
        // The list decides: the webcam, now first, is the input.
        QTRY_COMPARE(inputs.currentDevice()->uid, webcam.uid);
        QCOMPARE(f.panel->inputSummaryCard()->nameText(), QString::fromStdString(webcam.name));
        QCOMPARE(f.panel->inputSummaryCard()->symbol(), QStringLiteral("mic"));

        PriorityRow* builtInRow = list->row(builtInMicrophone.uid);
        QTest::keyClick(builtInRow->label(), Qt::Key_Return);
        QTRY_COMPARE(inputs.currentDevice()->uid, builtInMicrophone.uid);
        QVERIFY(!inputs.automaticSwitching());
        QVERIFY(f.model->automaticSwitching());
        settle();
        QVERIFY(!f.panel->inputSwitchingToggle()->isChecked());
        QVERIFY(f.panel->automaticSwitchingToggle()->isChecked());
        QCOMPARE(f.panel->inputSummaryCard()->detailText(), QStringLiteral("Current input · automatic switching off"));

        press(f.panel->inputSwitchingToggle());
        QVERIFY(inputs.automaticSwitching());
        QTRY_COMPARE(inputs.currentDevice()->uid, webcam.uid);
        QCOMPARE(f.model->currentDevice()->uid, speakers.uid);

        press(webcamRow->menuButton());
        QTRY_VERIFY(webcamRow->menu()->isVisible());
        webcamRow->includeAction()->trigger();
        webcamRow->menu()->hide();
        QVERIFY(!inputs.devicePreferences().front().isEnabled);
        QTRY_COMPARE(inputs.currentDevice()->uid, headsetMicrophone.uid);
        QVERIFY(f.model->activeDevicePreferences().front().isEnabled);
    }

    // The input side's error shows on the input page only, and its Retry asks the input side again.
    void inputErrorShowsOnTheInputPageAndRetries()
    {
        auto hardware = fakeHardware({speakers}, speakers.id);
        hardware->connectInput(webcam);
        hardware->defaultInput = webcam.id;
        hardware->inputDevicesFailure = AudioHardwareError("Couldn't read the inputs", 3);
        Fixture f(true, hardware, listOf({{speakers, true}}));
        f.show();
        f.ctrl(Qt::Key_3);
        settle();
        ErrorNotice* notice = f.panel->inputErrorNotice();
        QVERIFY(notice->isVisibleTo(f.panel.get()));
        QVERIFY2(notice->message().contains(QStringLiteral("Couldn't read the inputs")), qPrintable(notice->message()));
        // The output page's notice stays away.
        QVERIFY(f.find<QWidget>("errorScroll")->isHidden());
        QVERIFY(!f.panel->inputList()->row(webcam.uid));
        // The notice wraps inside the panel: its Retry is within reach, not cut off at the edge.
        QWidget* retry = notice->retryButton();
        QVERIFY(retry->mapTo(f.panel.get(), QPoint(retry->width(), 0)).x() <= PanelView::Width - 16);

        hardware->inputDevicesFailure.reset();
        press(notice->retryButton());
        settle();
        QVERIFY(!notice->isVisibleTo(f.panel.get()));
        QVERIFY(f.panel->inputList()->row(webcam.uid));
    }

    // The installed copy holds the inputs too: the page says so and offers no way to switch.
    void aBlockHoldsTheInputPageToo()
    {
        Fixture f = inputPanel();
        rankInputs(f);
        f.show();
        f.ctrl(Qt::Key_3);
        f.model->setOutputControlBlockReason(std::string("The installed Quillmere is running."));
        settle();
        QVERIFY(!f.model->inputs().automaticSwitching());
        QVERIFY(f.find<QWidget>("inputBlockNote")->isVisibleTo(f.panel.get()));
        QVERIFY(!f.find<QWidget>("inputSwitchingToggle")->isEnabled());
        PriorityRow* row = f.panel->inputList()->row(webcam.uid);
        QVERIFY(!row->useNowAction()->isEnabled());
        QVERIFY(!row->label()->facts().isClickable());

        f.model->setOutputControlBlockReason(std::nullopt);
        settle();
        QVERIFY(!f.find<QWidget>("inputBlockNote")->isVisibleTo(f.panel.get()));
        QVERIFY(f.find<QWidget>("inputSwitchingToggle")->isEnabled());
        QVERIFY(f.panel->inputList()->row(webcam.uid)->useNowAction()->isEnabled());
    }

    // The panel can go while a row's name is being edited: the row ends its
    // edit before the list it would tell is gone.
    void thePanelGoesSafelyDuringARename()
    {
        Fixture f = inputPanel();
        rankInputs(f);
        f.show();
        f.ctrl(Qt::Key_3);
        settle();
        PriorityRow* row = f.panel->inputList()->row(webcam.uid);
        row->startRenaming();
        settle();
        QTest::keyClicks(row->nameEditor(), QStringLiteral("Desk camera"));
        f.panel.reset();
        QCOMPARE(f.model->inputs().devicePreferences().at(1).uid, webcam.uid);
    }

    // In the tray's window a screen reader reads the input rows with their
    // state, and the setting of the output's microphone, off at first.
    void inputRowsReadTheirStateInTheTray()
    {
        // Made first, gone last: the panel leaves it before it closes.
        PanelPopup popup;
        Fixture f = inputPanel();
        rankInputs(f);
        showInPopup(f, popup);
        QVERIFY(QTest::qWaitForWindowActive(&popup));
        f.ctrl(Qt::Key_3);
        settle();

        const struct {
            AudioDevice device;
            QString name;
            QString state;
        } rows[] = {
            {headsetMicrophone, QStringLiteral("USB Headset Microphone, priority 1"),
             QStringLiteral("USB, current input. Uses this input and pauses automatic switching.")},
            {webcam, QStringLiteral("HD Pro Webcam, priority 2"), QStringLiteral("USB, connected. Uses this input")},
            {builtInMicrophone, QStringLiteral("Built-in Microphone, priority 3"),
             QStringLiteral("Built-in, connected.")},
        };
        QAccessibleInterface* window = accessible(&popup);
        for (const auto& row : rows) {
            PriorityRowLabel* label = f.panel->inputList()->row(row.device.uid)->label();
            QAccessibleInterface* face = accessible(label);
            QCOMPARE(face->text(QAccessible::Name), row.name);
            QVERIFY2(face->text(QAccessible::Description).startsWith(row.state),
                     qPrintable(face->text(QAccessible::Description)));
            QVERIFY(face->actionInterface()->actionNames().contains(PriorityRowLabel::moveDownAction));
            // Reachable from the tray window through the tree, as the bus walks it.
            QAccessibleInterface* up = face;
            while (up && up != window)
                up = up->parent();
            QVERIFY2(up == window, qPrintable(row.name));
        }

        f.ctrl(Qt::Key_Comma);
        settle();
        SettingRow* microphone = f.panel->settingsPage()->outputsMicrophoneRow();
        QCOMPARE(accessible(microphone->toggle())->text(QAccessible::Name),
                 QStringLiteral("Use the output's microphone"));
        QVERIFY(!microphone->isOn());
        press(microphone->toggle());
        QVERIFY(f.model->usesOutputsMicrophone());
        QVERIFY(microphone->isOn());
    }
};

namespace {
const quillmere::tests::RegisterSuite<InputPageTests> registerInputPageTests;
}

#include "InputPageTests.moc"
