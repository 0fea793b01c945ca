// One pointer-move step of a drag in a priority list of 40 rows: the drop
// target and every row's displacement, the shown list's handling of the move
// (rows set moving with the spring), and that plus painting the frame. Also a
// model change reaching the shown list.

#include "panel/DragGeometry.h"
#include "panel/PriorityListView.h"
#include "panel/PriorityRow.h"
#include "panel/listgallery/ListSamples.h"

#include "AppearanceSettings.h"
#include "WidgetBenchmarkMain.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace quillmere;

constexpr std::size_t rowCount = 40;
constexpr qreal rowHeight = 57;

void BM_DragGeometryStep(benchmark::State& state)
{
    DragGeometry geometry(true);
    for (std::size_t i = 0; i < rowCount; ++i) {
        geometry.order.push_back(samples::SampleList::uidOf(i));
        geometry.rowFrames.emplace(geometry.order.back(), QRectF(0, qreal(i) * rowHeight - 600, 368, rowHeight));
    }
    const std::string dragged = geometry.order.front();
    int step = 0;
    for (auto _ : state) {
        // Back and forth across a row boundary, so the target changes every step.
        const qreal y = (step++ % 2) ? 100 : 160;
        geometry.dragChanged(dragged, y + 600, QPointF(120, y));
        qreal sum = 0;
        for (const std::string& uid : geometry.order)
            sum += geometry.dragOffset(uid);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DragGeometryStep)->Unit(benchmark::kMicrosecond);

// The list shown in a window, a drag under way on its first row.
struct DraggingList {
    samples::SampleList list = samples::makeSampleList(samples::lettered(rowCount));
    QWidget host;
    PriorityListView* view;
    QWidget* label;
    QPointF pressGlobal;

    DraggingList()
    {
        auto* layout = new QVBoxLayout(&host);
        host.setFixedWidth(376);
        view = new PriorityListView(*list.model, true, &host);
        layout->addWidget(view);
        host.show();
        QApplication::processEvents();
        label = view->row(list.uidOf(0))->label();
        const QPointF press(60, label->height() / 2.0);
        pressGlobal = label->mapToGlobal(press);
        send(QEvent::MouseButtonPress, pressGlobal);
    }

    void send(QEvent::Type type, QPointF global)
    {
        QMouseEvent event(type, label->mapFromGlobal(global), global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    }

    void step(int index) { send(QEvent::MouseMove, pressGlobal + QPointF(0, (index % 2) ? 100 : 160)); }
};

void BM_DragPointerMove(benchmark::State& state)
{
    AppearanceSettings::shared().setReduceMotionOverride(false);
    DraggingList dragging;
    int index = 0;
    for (auto _ : state)
        dragging.step(index++);
    QApplication::processEvents();
}
BENCHMARK(BM_DragPointerMove)->Unit(benchmark::kMicrosecond);

void BM_DragPointerMoveAndPaint(benchmark::State& state)
{
    AppearanceSettings::shared().setReduceMotionOverride(true);
    DraggingList dragging;
    // The widgets' own drawing, into an image the size of the window.
    QImage frame(dragging.host.size(), QImage::Format_ARGB32_Premultiplied);
    int index = 0;
    for (auto _ : state) {
        dragging.step(index++);
        dragging.host.render(&frame);
    }
}
BENCHMARK(BM_DragPointerMoveAndPaint)->Unit(benchmark::kMicrosecond);

// A model change reaching the shown list of 40 rows: an entry excluded or
// included, or the first entry moved to the end and back (rows set moving).
void BM_SyncAfterModelChange(benchmark::State& state)
{
    AppearanceSettings::shared().setReduceMotionOverride(false);
    DraggingList shown;
    const bool reorder = state.range(0) != 0;
    const std::string first = shown.list.uidOf(0);
    const std::string last = shown.list.uidOf(rowCount - 1);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        if (reorder)
            shown.list.model->moveToRankOf(flip ? first : last, flip ? last : first);
        else
            shown.list.model->setEnabled(last, !flip);
        state.ResumeTiming();
        shown.view->syncFromModel();
    }
}
BENCHMARK(BM_SyncAfterModelChange)->Arg(0)->Arg(1)->ArgNames({"reorder"})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quillmere::bench::runWidgetBenchmarks(argc, argv);
}
