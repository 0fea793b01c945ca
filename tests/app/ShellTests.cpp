// The program shell's pure parts: the mode table, the launch and termination
// order, the tray's tooltip and icon forms, where the popup goes and how it closes.
#include "AppTestSuites.h"

#include "LaunchSequence.h"
#include "Modes.h"
#include "PanelPopup.h"
#include "QuillmereArtwork.h"
#include "StatusPresentation.h"
#include "TrayIcons.h"

#include "desktop/InstanceBus.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace quillmere::tests {

namespace {

// Checks the shell's decisions by feeding plain values into its functions and comparing the
// results with tables. Launch and termination run against RecordingSteps, which carries out
// nothing and writes down each call, so a whole sequence can be compared as one list. Icons are
// drawn to images and judged by ink, colour and size, and only the popup test shows windows.
// Command lines pass through split(), whose views point into the caller's storage: that vector
// must outlive them and stay unchanged while they are used.
std::vector<std::string_view> split(const QString& arguments, std::vector<std::string>& storage)
{
    // Reusing a storage vector ends the views made from it by an earlier call.
    storage.clear();
    for (const auto& argument : arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        storage.push_back(argument.toStdString());
    // Views are made only after the last push_back, since growing the vector moves the strings and
    // short ones carry their characters with them. An empty command line gives an empty vector.
    return {storage.begin(), storage.end()};
}

// Records the steps in the order they are called.
class RecordingSteps final : public LaunchSteps, public TerminationSteps {
public:
    // The answer hasLaunchedBefore() will give; it has to be set before runLaunch().
    bool launchedBefore = false;
    // Launch and termination steps share this list, in call order. The tests compare its exact
    // words, so changing an entry means changing the expected lists as well.
    QStringList steps;

    void installApplicationIcon() override { steps << "icon"; }
    void installMenus() override { steps << "menus"; }
    void forceAppearance(ForcedAppearance appearance) override
    {
        steps << (appearance == ForcedAppearance::light ? "light" : "dark");
    }
    void assembleEngine() override { steps << "engine"; }
    void migrateToIndependentAppOutputs() override { steps << "migrate"; }
    void startRouting() override { steps << "routing"; }
    void createLoginItem() override { steps << "login item"; }
    void startApplicationMonitor() override { steps << "monitor"; }
    void startEngine() override { steps << "start"; }
    void buildPanel() override { steps << "panel"; }
    // The title becomes part of the entry, so the launch table checks the window's text along with
    // its place in the order.
    void showWindow(const std::string& title) override { steps << "window " + QString::fromStdString(title); }
    void setUpTray() override { steps << "tray"; }
    // The question is recorded as well as answered, which lets the table show when it is asked and
    // in which modes it is not.
    bool hasLaunchedBefore() override
    {
        steps << "launched?";
        return launchedBefore;
    }
    void markLaunched() override { steps << "mark launched"; }
    // Only the delay is noted and no timer starts, so the tests do not wait; 400 ms is recorded as
    // "popup after 400".
    void schedulePopup(std::chrono::milliseconds delay) override
    {
        steps << "popup after " + QString::number(delay.count());
    }

    void stopRouting() override { steps << "stop routing"; }
    void stopEngine() override { steps << "stop engine"; }
    void stopApplicationMonitor() override { steps << "stop monitor"; }
    void removeSessionObservers() override { steps << "remove observers"; }
};

// Counts the pixels with any opacity, however faint. QRect's bottom() and right() are the last row
// and column inside it, hence the inclusive loops: QRect(0, 0, 19, 19) visits 361 pixels. The area
// must lie within the image.
int inkedPixels(const QImage& image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

class ShellTests : public QObject {
    Q_OBJECT

private slots:
    void modeTable_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("developmentBuild");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("isPreview");
        QTest::addColumn<int>("appearance"); // -1 none, 0 light, 1 dark

        // The enum is stored as an int for the column, and modeTable() casts the actual mode in
        // the same way before comparing.
        const auto row = [](const char* name, const char* arguments, bool development, Mode mode, bool preview,
                            int appearance) {
            QTest::newRow(name) << QString::fromLatin1(arguments) << development << int(mode) << preview << appearance;
        };
        row("nothing", "", false, Mode::normal, false, -1);
        row("unknown arguments", "--verbose -x", false, Mode::normal, false, -1);
        row("diagnose", "--diagnose", false, Mode::diagnose, false, -1);
        // Mode and preview flag are decided separately: diagnose takes the mode, yet isPreview
        // stays true because --preview was given.
        row("diagnose wins over preview", "--preview --diagnose", false, Mode::diagnose, true, -1);
        row("preview", "--preview", false, Mode::previewWindow, true, -1);
        row("preview in the tray", "--preview-menu-bar", false, Mode::previewMenuBar, true, -1);
        // With both flags present, the tray form decides the mode.
        row("both previews", "--preview --preview-menu-bar", false, Mode::previewMenuBar, true, -1);
        row("development", "", true, Mode::developmentWindow, false, -1);
        // An explicit preview outranks the development build's own window.
        row("development preview in the tray", "--preview-menu-bar", true, Mode::previewMenuBar, true, -1);
        row("light in preview", "--preview --light", false, Mode::previewWindow, true, 0);
        row("dark in preview", "--dark --preview-menu-bar", false, Mode::previewMenuBar, true, 1);
        // Both colour flags at once resolve to light, recorded as 0.
        row("light wins over dark", "--dark --light --preview", false, Mode::previewWindow, true, 0);
        // Outside preview the colour flags have no effect, so no appearance is set and the mode
        // stays normal.
        row("light without preview", "--light", false, Mode::normal, false, -1);
        row("dark in a development build", "--dark", true, Mode::developmentWindow, false, -1);
        // Both arguments begin with a known flag, so matching by prefix would wrongly yield
        // diagnose and a preview.
        row("whole arguments only", "--previews --diagnose=1", false, Mode::normal, false, -1);
    }

    void modeTable()
    {
        QFETCH(QString, arguments);
        QFETCH(bool, developmentBuild);
        // Declared outside the call because the views passed to decideLaunchOptions() refer to its
        // strings.
        std::vector<std::string> storage;
        const auto options = decideLaunchOptions(split(arguments, storage), developmentBuild);
        QFETCH(int, mode);
        QFETCH(bool, isPreview);
        QFETCH(int, appearance);
        QCOMPARE(int(options.mode), mode);
        QCOMPARE(options.isPreview, isPreview);
        QCOMPARE(options.isDevelopment, developmentBuild);
        // An absent appearance becomes -1, the table's value for none, so that one int column
        // covers all three cases.
        QCOMPARE(options.appearance ? int(*options.appearance) : -1, appearance);
    }

    void launchOrder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("launchedBefore");
        QTest::addColumn<QStringList>("expected");

        // The steps common to all rows. No "light" or "dark" appears because these options carry
        // no forced appearance.
        const QStringList engine{"icon", "menus", "engine", "migrate", "routing", "login item"};
        // Only after the tray exists is the first launch looked up, and it is marked before the
        // popup is scheduled.
        QTest::newRow("normal, first launch") << int(Mode::normal) << false
                                              << engine
                + QStringList{"monitor", "start", "panel", "tray", "launched?", "mark launched", "popup after 400"};
        // The question is still asked on later launches, but a yes ends the sequence there,
        // without a mark or a popup.
        QTest::newRow("normal, later launch")
            << int(Mode::normal) << true << engine + QStringList{"monitor", "start", "panel", "tray", "launched?"};
        // A window takes the tray's place, and the first-launch question is not asked although
        // launchedBefore is false.
        QTest::newRow("development window")
            << int(Mode::developmentWindow) << false
            << engine + QStringList{"monitor", "start", "panel", "window Quillmere Dev"};
        // Preview modes leave out "monitor": the engine starts without the application monitor.
        QTest::newRow("preview window") << int(Mode::previewWindow) << true
                                        << engine + QStringList{"start", "panel", "window Quillmere Preview"};
        // launchedBefore is true here and the popup still comes, without the question being asked
        // or a launch being marked.
        QTest::newRow("preview in the tray opens every time")
            << int(Mode::previewMenuBar) << true << engine + QStringList{"start", "panel", "tray", "popup after 400"};
    }

    void launchOrder()
    {
        QFETCH(int, mode);
        QFETCH(bool, launchedBefore);
        QFETCH(QStringList, expected);
        LaunchOptions options;
        options.mode = Mode(mode);
        // The options are filled by hand, so isPreview has to be kept in step with the mode just
        // as decideLaunchOptions() would set it.
        options.isPreview = options.mode == Mode::previewWindow || options.mode == Mode::previewMenuBar;
        RecordingSteps steps;
        steps.launchedBefore = launchedBefore;
        runLaunch(steps, options);
        // The whole list is compared, so an extra, missing or swapped step fails the row.
        QCOMPARE(steps.steps, expected);
    }

    void forcedAppearanceComesBeforeTheEngine()
    {
        std::vector<std::string> storage;
        RecordingSteps steps;
        runLaunch(steps, decideLaunchOptions(split("--preview --dark", storage), false));
        // Only the first four entries matter here: "dark" goes between "menus" and "engine", the
        // place where launchOrder's lists have nothing.
        QCOMPARE(steps.steps.mid(0, 4), (QStringList{"icon", "menus", "dark", "engine"}));

        // Outside preview the flag is not even seen.
        RecordingSteps normal;
        // The same storage can be reused because the first launch has returned and its views are
        // no longer needed.
        runLaunch(normal, decideLaunchOptions(split("--dark", storage), false));
        QVERIFY(!normal.steps.contains("dark"));
    }

    void terminationOrder()
    {
        RecordingSteps steps;
        runTermination(steps);
        // Routing stops before the engine it was started on, and the session observers go last.
        QCOMPARE(steps.steps, (QStringList{"stop routing", "stop engine", "stop monitor", "remove observers"}));
    }

    void windowModes()
    {
        QCOMPARE(windowTitle(Mode::previewWindow), std::string("Quillmere Preview"));
        QCOMPARE(windowTitle(Mode::developmentWindow), std::string("Quillmere Dev"));
        // The two window modes differ here: closing the preview window ends the program, closing
        // the development window does not.
        QVERIFY(closingWindowEndsProgram(Mode::previewWindow));
        QVERIFY(!closingWindowEndsProgram(Mode::developmentWindow));
        QVERIFY(!closingWindowEndsProgram(Mode::normal));
        for (const auto mode : {Mode::normal, Mode::previewMenuBar})
            QVERIFY(isTrayMode(mode) && !isWindowMode(mode));
    }

    void tooltip_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("expected");
        QTest::newRow("automatic") << "USB Headset" << true << QString::fromUtf8("Quillmere · USB Headset · Automatic");
        QTest::newRow("paused") << "Speakers" << false << QString::fromUtf8("Quillmere · Speakers · Paused");
        // A null QString stands for "no output" in the table, since the column holds plain
        // strings.
        QTest::newRow("no output") << QString() << true << QString::fromUtf8("Quillmere · No output · Automatic");
        QTest::newRow("no output, paused") << QString() << false << QString::fromUtf8("Quillmere · No output · Paused");
    }

    void tooltip()
    {
        QFETCH(QString, device);
        QFETCH(bool, automatic);
        QFETCH(QString, expected);
        // Tests isNull() rather than isEmpty(), so only the table's QString() becomes nullopt; an
        // empty but non-null name would be passed on as a name.
        const auto name = device.isNull() ? std::nullopt : std::optional<std::string>(device.toStdString());
        QCOMPARE(QString::fromStdString(statusTooltip(name, automatic)), expected);
        QCOMPARE(QString::fromLatin1(statusAccessibleName), QStringLiteral("Quillmere"));
    }

    void statusIconForms()
    {
        using namespace QuillmereArtwork;
        for (const qreal scale : {1.0, 2.0}) {
            const QImage running = menuBarIcon(false, scale);
            const QImage paused = menuBarIcon(true, scale);
            // Both forms are 19 units high, the paused one 8 units wider: at scale 2 they measure
            // 38 × 38 and 54 × 38 pixels.
            QCOMPARE(running.size(), QSize(qRound(19 * scale), qRound(19 * scale)));
            QCOMPARE(paused.size(), QSize(qRound(27 * scale), qRound(19 * scale)));

            // The plug fills the left square in both; only the paused form has the bars
            // (x 20-26, y 5-13 from the bottom).
            const QRect bars(qRound(20 * scale), qRound(6 * scale), qRound(6 * scale), qRound(8 * scale));
            QVERIFY(inkedPixels(paused, bars) > 0);
            // Compares amounts of ink, not single pixels: the paused form's left 19 units must
            // hold as much as the whole running icon, so the bars may not reach into them.
            QCOMPARE(inkedPixels(paused, QRect(0, 0, qRound(19 * scale), paused.height())),
                     inkedPixels(running, running.rect()));

            // The tip points up and right: ink in the upper right, the cable low left.
            const int half = running.width() / 2;
            const int upperRight = inkedPixels(running, QRect(half, 0, half, half));
            const int lowerLeft = inkedPixels(running, QRect(0, half, half, half));
            // At scale 1 half is 9, so this square covers 10 to 17 and leaves out the middle row
            // and column, where the plug crosses. The other two corners must each hold over three
            // times its ink.
            const int lowerRight = inkedPixels(running, QRect(half + 1, half + 1, half - 1, half - 1));
            QVERIFY(upperRight > 3 * lowerRight);
            QVERIFY(lowerLeft > 3 * lowerRight);
        }
        QCOMPARE(menuBarIconDescription(false), QStringLiteral("Quillmere"));
        QCOMPARE(menuBarIconDescription(true), QString::fromUtf8("Quillmere — paused"));
    }

    void statusIconIsInkedForItsTray()
    {
        using namespace QuillmereArtwork;
        // A template: black shapes only.
        const QImage templateImage = menuBarIcon(false, 4).convertToFormat(QImage::Format_ARGB32);
        // All three images are drawn at the same scale, so one (x, y) names the same spot of the
        // shape in each. trayInk(false) gives the dark ink and trayInk(true) the light one.
        const QImage dark = inkedMenuBarIcon(false, trayInk(false), 4).convertToFormat(QImage::Format_ARGB32);
        const QImage light = inkedMenuBarIcon(false, trayInk(true), 4).convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < templateImage.height(); ++y) {
            for (int x = 0; x < templateImage.width(); ++x) {
                const QRgb pixel = templateImage.pixel(x, y);
                // Smoothed edge pixels are skipped, because partly transparent colours are rounded
                // and would blur the comparison.
                if (qAlpha(pixel) < 255)
                    continue;
                ++opaque;
                QCOMPARE(qRed(pixel) + qGreen(pixel) + qBlue(pixel), 0);
                QVERIFY(QColor(dark.pixel(x, y)).lightness() < 64);
                QVERIFY(QColor(light.pixel(x, y)).lightness() > 192);
                QCOMPARE(qAlpha(light.pixel(x, y)), 255);
            }
        }
        // Guards against an empty pass: if nothing were fully opaque, the checks inside the loop
        // would not have run at all.
        QVERIFY(opaque > 50);
        // The paused tray icon keeps its wider shape at the tray's sizes.
        const QIcon icon = trayIcon(true, trayInk(true));
        QVERIFY(!icon.availableSizes().isEmpty());
        // Compares width / height with 26 / 19 in whole numbers. The form is 27 to 19, so one unit
        // is left for rounding: 31 × 22 gives 589 against 572 and passes, while a square 22 × 22
        // gives 418 and fails.
        for (const QSize size : icon.availableSizes())
            QVERIFY2(size.width() * 19 >= size.height() * 26,
                     qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }

    // Each form and ink is drawn once: status updates hand the tray the same icon.
    void trayIconsAreDrawnOncePerFormAndInk()
    {
        TrayIcons icons;
        const QColor dark = QuillmereArtwork::trayInk(false);
        const QColor light = QuillmereArtwork::trayInk(true);
        // Copies of a QIcon share one cache key, while a newly drawn icon gets another, so equal
        // keys show that nothing was drawn again.
        const qint64 running = icons.icon(false, dark).cacheKey();
        QCOMPARE(icons.icon(false, dark).cacheKey(), running);
        QCOMPARE(QIcon(icons.icon(false, dark)).cacheKey(), running);
        // Equal keys would collapse in the set, so a size of 4 proves that each pairing of form
        // and ink has an icon of its own.
        QSet<qint64> keys{running, icons.icon(true, dark).cacheKey(), icons.icon(false, light).cacheKey(),
                          icons.icon(true, light).cacheKey()};
        QCOMPARE(keys.size(), 4);
        QCOMPARE(icons.icon(true, light).cacheKey(), icons.icon(true, light).cacheKey());
    }

    void applicationIcon()
    {
        using namespace QuillmereArtwork;
        const QImage image = applicationIconImage(256).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(256, 256));
        // Rounded tile on transparency: the corners are empty, the tile's top is cream.
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
        // The second corner lies opposite the first: 255 - 2 = 253.
        QCOMPARE(qAlpha(image.pixel(253, 2)), 0);
        const QColor top(image.pixel(128, 30));
        // The bounds are strict: red may run from 235, green from 230 to 252 and blue from 213 to
        // 243. On failure the colour found is printed.
        QVERIFY2(qAbs(top.red() - 246) < 12 && qAbs(top.green() - 241) < 12 && qAbs(top.blue() - 228) < 16,
                 qPrintable(top.name()));
        // The plug crosses the centre in graphite or brass, never the tile's colour.
        const QColor centre(image.pixel(128, 128));
        // The tile's cream has a lightness of about (246 + 228) / 2 = 237, so staying under 200
        // shows that something darker covers the centre.
        QVERIFY2(centre.lightness() < 200, qPrintable(centre.name()));
        // Same drawing at every size, and the shared icon offers the usual sizes.
        QVERIFY(!QuillmereArtwork::applicationIcon().isNull());
        // The qualifier is needed despite the using directive: inside this class the bare name
        // applicationIcon would find the test method itself.
        QVERIFY(QuillmereArtwork::applicationIcon().availableSizes().contains(QSize(48, 48)));
        QCOMPARE(QuillmereArtwork::applicationIcon().pixmap(48, 48).size(), QSize(48, 48));
    }

    void popupPlacement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("expected");
        // Screen 1000 × 800 with a 24-point panel on top: available (0, 24) to (999, 799).
        // Popup 300 × 400.
        QTest::newRow("icon in a top-right tray: below, kept inside")
            << QRect(980, 0, 20, 24) << QPoint(5, 5) << QPoint(700, 28);
        // Below there is no room, so y = 776 - 4 - 400 = 372. QRect's centre rounds down to 511,
        // which makes x = 511 - 150 = 361.
        QTest::newRow("icon in a bottom tray: above") << QRect(500, 776, 24, 24) << QPoint(5, 5) << QPoint(361, 372);
        // Centred on the pointer, x = 400 - 150 = 250; y is pushed down to 24, where the available
        // area starts.
        QTest::newRow("no geometry: at the pointer") << QRect() << QPoint(400, 10) << QPoint(250, 24);
        // x would be 3 - 150 = -147 and is raised to 0. Below the pointer there is no room, so y =
        // 790 - 4 - 400 = 386.
        QTest::newRow("no geometry, pointer low on the left") << QRect() << QPoint(3, 790) << QPoint(0, 386);
    }

    void popupPlacement()
    {
        QFETCH(QRect, icon);
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, expected);
        // 24 + 776 = 800, so the area ends at the screen's bottom edge.
        const QRect available(0, 24, 1000, 776);
        // A null rectangle is passed on as nullopt, the case in which the pointer decides. The
        // rows with an icon keep the pointer at (5, 5) to show that it is then disregarded.
        const auto place =
            popupTopLeft(QSize(300, 400), available, icon.isNull() ? std::nullopt : std::optional(icon), pointer);
        QCOMPARE(place, expected);
        QVERIFY(available.contains(QRect(place, QSize(300, 400))));
    }

    // Where the compositor places windows the popup is a plain window without a
    // pointer grab: it takes the keyboard, closes when focus leaves (and the tray
    // click that took the focus must not reopen it) and on Escape.
    void popupWithoutGrabClosesWhenFocusLeaves()
    {
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            QSKIP("on X11 the popup grabs the pointer instead");
        PanelPopup popup;
        auto* layout = new QVBoxLayout(&popup);
        auto* button = new QPushButton(QStringLiteral("Speakers"));
        // Adding the button to the layout makes it a child of the popup, which deletes it; the
        // test must not.
        layout->addWidget(button);
        QWidget elsewhere;
        elsewhere.resize(100, 100);

        popup.showNear(std::nullopt);
        QVERIFY(QTest::qWaitForWindowActive(&popup));
        // The window holds the keyboard; no control shows a focus ring until Tab.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&popup));
        QTest::keyClick(&popup, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        elsewhere.show();
        elsewhere.activateWindow();
        // Losing the focus is reported through events, so the popup's closing is waited for rather
        // than read at once.
        QVERIFY(QTest::qWaitFor([&] { return !popup.isVisible(); }));
        QVERIFY(popup.closedJustNow());

        popup.showNear(std::nullopt);
        QVERIFY(QTest::qWaitForWindowActive(&popup));
        // Sent to the button, not the popup, because the focus may be on a control: Escape has to
        // close the popup from there too, before the key click returns.
        QTest::keyClick(button, Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
        // Closing by Escape does not count as just closed, so a tray click right afterwards may
        // open the popup again. This also shows that the state left by the earlier loss of focus
        // is gone.
        QVERIFY(!popup.closedJustNow());
    }

    void instanceNameComesFromThePrefix()
    {
        QCOMPARE(instanceBus::serviceName(), QStringLiteral("org.quillmere.app"));
        // The path is the service name with its dots turned into slashes, and the interface adds
        // ".Instance"; the three must change together.
        QCOMPARE(instanceBus::objectPath(), QStringLiteral("/org/quillmere/app"));
        QCOMPARE(instanceBus::interfaceName(), QStringLiteral("org.quillmere.app.Instance"));
    }
};

namespace {
// Built during start-up like any namespace-level object; the unnamed namespace keeps the name
// local to this file.
const RegisterSuite<ShellTests> registerShellTests;
}

} // namespace quillmere::tests

#include "ShellTests.moc"
