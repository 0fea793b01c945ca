// The panel over a list of 40 entries: a published model change reaching the
// panel (the adapter's one signal per event-loop turn and the sections'
// in-place updates), with and without the layout and paint that follow; and
// building the whole panel.

#include "core/ApplicationRoutingController.h"
#include "desktop/LoginItemController.h"
#include "panel/EngineAdapters.h"
#include "panel/PanelView.h"
#include "panel/listgallery/ListSamples.h"

#include "AppearanceSettings.h"
#include "WidgetBenchmarkMain.h"

#include <QApplication>
#include <QLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quillmere;

constexpr std::size_t entryCount = 40;

// A model with 40 entries, a login item and, for layout A, a routing controller.
struct Engine {
    samples::SampleList list = samples::makeSampleList(samples::lettered(entryCount));
    LoginItemController loginItem{true, LoginItemLocation{}};
    std::unique_ptr<ApplicationRoutingController> routing;

    explicit Engine(bool layoutA)
    {
        if (layoutA) {
            ApplicationRoutingController::Environment environment;
            environment.mainQueue = list.queue.get();
            routing = std::make_unique<ApplicationRoutingController>(environment, true);
        }
    }
};

// Alternately excludes and includes the last entry, or moves the first entry
// to the end and back: each publishes several notifications.
void change(Engine& engine, bool reorder, bool flip)
{
    const std::string first = engine.list.uidOf(0);
    const std::string last = engine.list.uidOf(entryCount - 1);
    if (reorder)
        engine.list.model->moveToRankOf(flip ? first : last, flip ? last : first);
    else
        engine.list.model->setEnabled(last, !flip);
}

// The panel over an engine, shown, with the events of its showing handled.
struct ShownPanel {
    Engine engine;
    PanelView panel;

    explicit ShownPanel(bool layoutA)
        : engine(layoutA)
        , panel(*engine.list.model, engine.loginItem, engine.routing.get())
    {
        panel.show();
        QApplication::processEvents();
    }
};

// Each iteration publishes a change, untimed, and times step.
template <typename Step>
void timePublishedChanges(benchmark::State& state, ShownPanel& shown, bool reorder, Step step)
{
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        change(shown.engine, reorder, flip);
        state.ResumeTiming();
        step();
    }
}

// From the published change to every section updated: the queued signal and
// the sync it runs.
void BM_PublishedChangeToPanelUpdated(benchmark::State& state)
{
    AppearanceSettings::shared().setReduceMotionOverride(true);
    const bool layoutA = state.range(0) != 0;
    const bool reorder = state.range(1) != 0;
    ShownPanel shown(layoutA);
    timePublishedChanges(state, shown, reorder,
                         [&] { QCoreApplication::sendPostedEvents(shown.panel.modelAdapter(), QEvent::MetaCall); });
    QApplication::processEvents();
}
BENCHMARK(BM_PublishedChangeToPanelUpdated)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->ArgNames({"layoutA", "reorder"})
    ->Unit(benchmark::kMicrosecond);

// The same, then the layout pass and the repaint of the panel's window.
void BM_PublishedChangeToPanelRepainted(benchmark::State& state)
{
    AppearanceSettings::shared().setReduceMotionOverride(true);
    const bool reorder = state.range(0) != 0;
    ShownPanel shown(true);
    timePublishedChanges(state, shown, reorder, [&] {
        QApplication::processEvents();
        shown.panel.repaint();
    });
}
BENCHMARK(BM_PublishedChangeToPanelRepainted)->Arg(0)->Arg(1)->ArgNames({"reorder"})->Unit(benchmark::kMicrosecond);

// Building the whole panel over 40 entries, laid out at its size.
void BM_BuildPanel(benchmark::State& state)
{
    AppearanceSettings::shared().setReduceMotionOverride(true);
    const bool layoutA = state.range(0) != 0;
    Engine engine(layoutA);
    for (auto _ : state) {
        auto panel = std::make_unique<PanelView>(*engine.list.model, engine.loginItem, engine.routing.get());
        panel->layout()->activate();
        benchmark::DoNotOptimize(panel->height());
        state.PauseTiming();
        panel.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPanel)->Arg(1)->Arg(0)->ArgNames({"layoutA"})->Unit(benchmark::kMillisecond);

// Building it, showing it and painting its first frame.
void BM_BuildAndShowPanel(benchmark::State& state)
{
    AppearanceSettings::shared().setReduceMotionOverride(true);
    Engine engine(true);
    for (auto _ : state) {
        auto panel = std::make_unique<PanelView>(*engine.list.model, engine.loginItem, engine.routing.get());
        panel->show();
        QApplication::processEvents();
        panel->repaint();
        state.PauseTiming();
        panel.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndShowPanel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quillmere::bench::runWidgetBenchmarks(argc, argv);
}
