// The application page with 300 installed desktop entries: from building the
// page with a search already typed to its first paint (the installed
// applications are read from disk on the way, as when the page comes on
// screen), and from one more typed character to the next paint.
#include "BenchmarkFigures.h"

#include "editor/InstalledApplications.h"
#include "panel/ApplicationOutputsView.h"

#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

using namespace quillmere;
using Clock = std::chrono::steady_clock;

// This thread's CPU time: the figure that holds on a machine busy with other work.
double cpuMilliseconds()
{
    // Seconds and nanoseconds are joined into one figure in milliseconds: 2 s and 500,000,000 ns
    // give 2000.0 + 500.0 = 2500.0. Only the difference between two calls on the same thread means
    // anything.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

namespace {

// Sets both how many entries are written and how many rows the page must list at the end of each
// round.
constexpr int entryCount = 300;

// A fixed set of three outputs with the speakers (id 1) as default. Switching and monitoring do
// nothing, so no device change reaches the model during a measurement.
class Hardware final : public AudioHardwareControlling {
public:
    std::vector<AudioDevice> outputDevices() override
    {
        return {{1, "speakers", "Speakers", DeviceTransport::builtIn, std::nullopt},
                {2, "dac", "Desk DAC", DeviceTransport::usb, std::nullopt},
                {3, "null", "Null Output", DeviceTransport::virtual_, std::nullopt}};
    }
    std::optional<std::uint32_t> defaultOutputID() override { return 1; }
    void setOutput(const AudioDevice&, bool) override { }
    void startMonitoring(std::function<void(AudioChange)>) override { }
    void stopMonitoring() override { }
};

// Notes the first paint of the page after each reset.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the event before the view handles it, so the flag is set just before
        // painting. The base class returns false, which lets the paint go on to the view, and
        // processEvents returns only after that, so the measured time includes the painting.
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void waitForPaint(PaintWatch& watch)
{
    // There is no time limit: a paint must already be on its way through show() or update(), or
    // this loop never ends.
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void settle()
{
    // Works off events left over after a paint, so that they aren't counted in the next
    // measurement.
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when it is constructed. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // 300 entries; every third has an icon file, the rest name theme icons.
    QTemporaryDir folder;
    const QString applications = folder.filePath(QStringLiteral("applications"));
    QDir().mkpath(applications);
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(0xFF3D7DD8);
    for (int i = 0; i < entryCount; ++i) {
        const std::string id = "org.example.App" + std::to_string(i);
        std::string iconKey = "application-x-app" + std::to_string(i);
        // Indexes 0, 3, ... 297 get a file of their own, which makes 100 icon files and 200 theme
        // names.
        if (i % 3 == 0) {
            const QString file = folder.filePath(QStringLiteral("icon%1.png").arg(i));
            icon.save(file);
            iconKey = file.toStdString();
        }
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before anything reads the folder.
        std::ofstream(applications.toStdString() + "/" + id + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nExec=true\nIcon=" << iconKey << "\n";
    }
    // The page reads the desktop's folders itself: point them at these entries only.
    qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
    // The folder "none" is never created, so no entries installed on the machine add to the 300.
    qputenv("XDG_DATA_DIRS", folder.filePath(QStringLiteral("none")).toLocal8Bit());

    auto main = std::make_shared<ManualMainQueue>();
    auto model =
        SwitcherModel::create(std::make_shared<Hardware>(), std::make_unique<InMemoryPreferencesStore>(), main);
    model->start();
    main->runReady();
    ApplicationRoutingController::Environment environment;
    // A raw pointer: the queue has to outlive the routing controller, which it does by being
    // declared before it.
    environment.mainQueue = main.get();
    environment.defaults = std::make_shared<InMemoryDefaults>();
    environment.storageKey = "bench.outputs";
    // Neither application contains the typed "Appli", so these two don't disturb the check for
    // exactly 300 rows.
    ApplicationRoutingController routing(environment, true,
                                         {{"org.example.Player", "Player", "/nowhere/player.desktop"},
                                          {"org.example.Browser", "Browser", "/nowhere/browser.desktop"}});

    // Being set is enough, even to an empty value. The parts are timed ahead of the rounds, ten
    // times each, with the clock restarted between reading the entries and filtering them.
    if (qEnvironmentVariableIsSet("QUILLMERE_BENCH_PARTS")) {
        std::vector<double> scan, filter;
        std::vector<ProfileApplication> list;
        for (int i = 0; i < 10; ++i) {
            auto t = Clock::now();
            list = desktopCatalogApplications();
            scan.push_back(benchmarkfigures::milliseconds(Clock::now() - t));
            t = Clock::now();
            auto visible =
                ApplicationOutputsModel::visibleApplications(routing.applications(), list, QStringLiteral("Applica"));
            filter.push_back(benchmarkfigures::milliseconds(Clock::now() - t));
        }
        std::printf("scan %.2f filter+sort %.2f (%zu)\n", benchmarkfigures::median(scan),
                    benchmarkfigures::median(filter), list.size());
    }
    std::vector<double> firstPaint, firstPaintCPU;
    std::vector<double> typed, typedCPU;
    for (int round = 0; round < 15; ++round) {
        // Declared before the view and so destroyed after it: the filter stays valid for the
        // view's whole life.
        PaintWatch watch;
        const double startCPU = cpuMilliseconds();
        const auto start = Clock::now();
        // Each round builds a new view, so each one pays for construction and reading the entries
        // again; the routing and the model are shared by all 15.
        ApplicationOutputsView view(routing, *model);
        // Installed before show(), so that the first paint can't be missed.
        view.installEventFilter(&watch);
        view.setSearchText(QStringLiteral("Appli"));
        view.resize(376, 472);
        view.show();
        waitForPaint(watch);
        firstPaint.push_back(benchmarkfigures::milliseconds(Clock::now() - start));
        firstPaintCPU.push_back(cpuMilliseconds() - startCPU);
        settle();

        // One more character, every application still matching: the worst case.
        for (const QString& text : {QStringLiteral("Applic"), QStringLiteral("Applica"), QStringLiteral("Applicat")}) {
            // Cleared before the text changes. Left true from the paint before, it would end the
            // wait at once and give a time near zero.
            watch.painted = false;
            const double typedCPUAt = cpuMilliseconds();
            const auto typedAt = Clock::now();
            view.setSearchText(text);
            // The filter watches the view itself, not its child widgets, so a repaint of the view
            // is requested here; otherwise the wait could depend on whether the new text happens
            // to cause one.
            view.update();
            waitForPaint(watch);
            typed.push_back(benchmarkfigures::milliseconds(Clock::now() - typedAt));
            typedCPU.push_back(cpuMilliseconds() - typedCPUAt);
            settle();
        }
        // A page that listed fewer or more rows would give figures for different work, so the run
        // fails before printing them.
        if (view.rows().size() != entryCount) {
            std::fprintf(stderr, "expected %d applications, listed %zu\n", entryCount, view.rows().size());
            return 1;
        }
    }
    std::printf("Application page, %d installed entries, search typed:\n", entryCount);
    std::printf("  to first paint:           median %.2f ms, %.2f ms CPU (goal < 30 ms)\n",
                benchmarkfigures::median(firstPaint), benchmarkfigures::median(firstPaintCPU));
    std::printf("  one more typed character: median %.2f ms, %.2f ms CPU (goal < 5 ms)\n",
                benchmarkfigures::median(typed), benchmarkfigures::median(typedCPU));
    return 0;
}
