// quillmere --next-output against pactl set-default-sink on a private
// PulseAudio server with 20 sinks, run alternately. The engine with its bus
// adapter and its real settings file runs in this process on a private session
// bus, as in the program. Each run is timed from the start of the command to
// its exit; the verb exits only once the program has confirmed the new
// default output, and every run is checked to have changed it. Prints the
// median and mean of each and the median of the paired ratios (goal: at most
// 0.8), then quillmere --status against pactl info the same way (goal: at most
// 0.8): each ratio is one run of the verb over the run of pactl beside it.
#include "BenchmarkFigures.h"

#include "ChildProcess.h"
#include "PrivateSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/SwitcherModel.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/InstanceBus.h"
#include "desktop/QtMainQueue.h"
#include "desktop/SettingsDefaults.h"
#include "desktop/SwitcherBusAdapter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using Clock = std::chrono::steady_clock;
using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

namespace {

double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

void settle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The median of each run's time over the time of its partner run.
double pairedRatio(const std::vector<double>& times, const std::vector<double>& partners)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < times.size() && i < partners.size(); ++i)
        ratios.push_back(times[i] / partners[i]);
    return median(ratios);
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    QCoreApplication application(argc, argv);
    QTemporaryDir directory;
    const std::filesystem::path root = directory.path().toStdString();

    PrivateSoundServer server(SoundServerKind::pulseAudio);
    std::vector<std::string> sinks;
    for (int i = 0; i < 20; ++i) {
        sinks.push_back("bench_sink_" + std::to_string(i));
        switch (i % 4) {
        case 0:
            server.loadSink(VirtualSink::usbHeadset(sinks.back()));
            break;
        case 1:
            server.loadSink(VirtualSink::bluetoothHeadphones(sinks.back()));
            break;
        case 2:
            server.loadSink(VirtualSink::hdmiDisplay(sinks.back()));
            break;
        default:
            server.loadSink(VirtualSink::plain(sinks.back()));
            break;
        }
    }
    server.setDefaultSink(sinks.front());

    ChildProcess bus(findProgram("dbus-daemon").string(),
                     {"--session", "--nofork", "--address=unix:path=" + (root / "bus").string()},
                     {"PATH=/usr/bin:/bin"}, root / "bus.log");
    const auto busAddress = QStringLiteral("unix:path=") + QString::fromStdString((root / "bus").string());
    QDeadlineTimer busDeadline(5000);
    while (!std::filesystem::exists(root / "bus") && !busDeadline.hasExpired())
        settle(20);

    auto mainQueue = std::make_shared<QtMainQueue>();
    ServerView::Options options;
    options.server = server.serverAddress();
    ServerView view(options);
    SettingsDefaults defaults((root / "settings.conf").string());
    auto model = SwitcherModel::create(std::make_shared<PulseAudioHardware>(mainQueue, view),
                                       std::make_unique<UserDefaultsPreferencesStore>(defaults), mainQueue);
    model->start();
    // The instance's lock goes to a runtime folder of the benchmark's own.
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((root / "runtime").string()));
    SingleInstance instance;
    if (instance.claim(QDBusConnection::connectToBus(busAddress, QStringLiteral("program")))
        != SingleInstance::Claim::primary)
        fail("Couldn't take the instance name on the private bus.");
    SwitcherBusAdapter adapter(model);
    instance.attach(&adapter);
    settle(200);

    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& entry : server.clientEnvironment()) {
        const auto equals = entry.find('=');
        environment.insert(QString::fromStdString(entry.substr(0, equals)),
                           QString::fromStdString(entry.substr(equals + 1)));
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);

    // Timed on this event loop, which keeps answering the verb meanwhile.
    const auto timeOnce = [&](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        const auto start = Clock::now();
        process.start(program, arguments);
        loop.exec();
        const auto elapsed = milliseconds(Clock::now() - start);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            fail(program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
        settle(30); // the engine takes the server's change event before the next run
        return elapsed;
    };
    const auto quillmere = QStringLiteral(QUILLMERE_EXECUTABLE);
    const auto pactl = QString::fromStdString(findProgram("pactl").string());
    std::size_t next = 1;
    const auto runBoth = [&](std::vector<double>* verbTimes, std::vector<double>* pactlTimes) {
        const auto before = server.defaultSinkName();
        const auto verb = timeOnce(quillmere, {QStringLiteral("--next-output")});
        if (server.defaultSinkName() == before)
            fail("quillmere --next-output left the default output alone.");
        const auto target = sinks[next++ % sinks.size()];
        const auto direct = timeOnce(pactl, {QStringLiteral("set-default-sink"), QString::fromStdString(target)});
        if (server.defaultSinkName() != target)
            fail("pactl set-default-sink left the default output alone.");
        if (verbTimes) {
            verbTimes->push_back(verb);
            pactlTimes->push_back(direct);
        }
    };
    for (int i = 0; i < 5; ++i) // warm the caches
        runBoth(nullptr, nullptr);
    std::vector<double> verbTimes;
    std::vector<double> pactlTimes;
    for (int i = 0; i < runs; ++i)
        runBoth(&verbTimes, &pactlTimes);

    // Where the verb's time goes: the verb alone (a status read, no switch),
    // against pactl info, and the program's use-now (save, switch, confirm) alone.
    std::vector<double> statusTimes;
    std::vector<double> infoTimes;
    std::vector<double> useNowTimes;
    for (int i = 0; i < runs; ++i) {
        statusTimes.push_back(timeOnce(quillmere, {QStringLiteral("--status")}));
        infoTimes.push_back(timeOnce(pactl, {QStringLiteral("info")}));
        const auto start = Clock::now();
        model->useNow(sinks[next++ % sinks.size()]);
        useNowTimes.push_back(milliseconds(Clock::now() - start));
        settle(30);
    }

    std::printf("20 sinks, %d runs each, start to default output changed (ms)\n", runs);
    std::printf("quillmere --next-output     median %7.2f  mean %7.2f\n", median(verbTimes), mean(verbTimes));
    std::printf("pactl set-default-sink      median %7.2f  mean %7.2f\n", median(pactlTimes), mean(pactlTimes));
    std::printf("--next-output / pactl set-default-sink: median of paired ratios %.2f (goal <= 0.8)\n",
                pairedRatio(verbTimes, pactlTimes));
    std::printf("quillmere --status          median %7.2f  (start, bus, answer, exit)\n", median(statusTimes));
    std::printf("pactl info                  median %7.2f\n", median(infoTimes));
    std::printf("--status / pactl info: median of paired ratios %.2f (goal <= 0.8)\n",
                pairedRatio(statusTimes, infoTimes));
    std::printf("          engine use-now      median %7.2f  (save, switch, confirm)\n", median(useNowTimes));
    instance.attach(nullptr);
    model->stop();
    return 0;
}
