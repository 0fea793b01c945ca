#pragma once

// The main of a benchmark of widgets: a QApplication, on the offscreen platform
// unless QT_QPA_PLATFORM names another, around Google Benchmark's run.
#include <QApplication>

#include <benchmark/benchmark.h>

namespace quillmere::bench {

inline int runWidgetBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillmere::bench
