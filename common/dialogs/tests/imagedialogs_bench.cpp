// How the open dialog behaves on a folder of 2,000 large photographs: listing the folder, the
// cost on the user-interface thread of each step through the list with the preview on, and
// what a preview decode costs against a full-size one.
//
// Run through scripts/run-test --offscreen build/.../bin/imagedialogs_bench.

#include "dialogs/imagedialogs.h"
#include "imaging/engine.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace lumora;

constexpr int FolderSize = 2000;

const QString &photo()
{
    static const QString path = [] {
        for (const char *p : {"/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg",
                              "/usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg"})
            if (QFile::exists(QLatin1String(p)))
                return QString::fromLatin1(p);
        return QString();
    }();
    return path;
}

// 2,000 names for the same large photograph (links, so the folder costs no disk space).
const QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        for (int i = 0; i < FolderSize; ++i)
            QFile::link(
                photo(),
                dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        return true;
    }();
    Q_UNUSED(made);
    return dir;
}

// The list or the detail view, whichever the dialog shows.
QAbstractItemView *fileView(QFileDialog &dialog)
{
    auto *tree = dialog.findChild<QAbstractItemView *>(QStringLiteral("treeView"));
    if (tree && tree->isVisible())
        return tree;
    return dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
}

bool waitForList(CImgOpenFileDialogWin95 &dialog, int rows)
{
    QAbstractItemView *list = fileView(dialog);
    return QTest::qWaitFor(
        [&] { return list->model() && list->model()->rowCount(list->rootIndex()) >= rows; }, 60000);
}

double g_fullDecode = 0, g_previewDecode = 0, g_step = 0, g_listing = 0, g_afterScroll = 0;

void BM_FullSizeDecode(benchmark::State &state)
{
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        EngineBitmap b;
        benchmark::DoNotOptimize(engine::loadFile(photo(), &b));
    }
    g_fullDecode = double(t.nsecsElapsed()) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_FullSizeDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PreviewDecode(benchmark::State &state)
{
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(PreviewLoader::render(1, photo(), QSize(206, 206), 32));
    g_previewDecode = double(t.nsecsElapsed()) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_PreviewDecode)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ListFolder(benchmark::State &state)
{
    const QString dir = folder().path();
    QElapsedTimer t;
    qint64 total = 0;
    for (auto _ : state) {
        t.start();
        CImgOpenFileDialogWin95 dialog(nullptr, true);
        dialog.setDirectory(dir);
        dialog.show();
        if (!waitForList(dialog, FolderSize))
            state.SkipWithError("folder not listed");
        total += t.nsecsElapsed();
    }
    g_listing = double(total) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// One step of the arrow key through the list, with everything the user-interface thread does
// for it (selection, preview request); the decode runs meanwhile on the worker.
void BM_ScrollStep(benchmark::State &state)
{
    CImgOpenFileDialogWin95 dialog(nullptr, true);
    dialog.setDirectory(folder().path());
    dialog.show();
    waitForList(dialog, FolderSize);
    QAbstractItemView *list = fileView(dialog);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0, list->rootIndex()));
    QElapsedTimer t;
    std::vector<double> steps;
    for (auto _ : state) {
        t.start();
        QTest::keyClick(list, Qt::Key_Down);
        QCoreApplication::processEvents();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
        // A key repeat rate of 30 a second.
        QTest::qWait(33);
    }
    double total = 0;
    for (double ms : steps)
        total += ms;
    g_step = total / double(steps.size());
    std::sort(steps.begin(), steps.end());
    state.counters["median_ms"] = steps[steps.size() / 2];
    state.counters["p95_ms"] = steps[steps.size() * 95 / 100];
    state.counters["worst_ms"] = steps.back();
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

// From the last of 20 arrow-key steps until the preview shows the picture stopped on.
void BM_PreviewAfterScrolling(benchmark::State &state)
{
    CImgOpenFileDialogWin95 dialog(nullptr, true);
    dialog.setDirectory(folder().path());
    dialog.show();
    waitForList(dialog, FolderSize);
    QAbstractItemView *list = fileView(dialog);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0, list->rootIndex()));
    QElapsedTimer t;
    qint64 total = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(list, Qt::Key_Down);
            QTest::qWait(33);
        }
        t.start();
        if (!QTest::qWaitFor(
                [&] {
                    return !dialog.previewLoader()->busy() && dialog.previewArea()->hasPicture();
                },
                30000))
            state.SkipWithError("no preview");
        total += t.nsecsElapsed();
    }
    g_afterScroll = double(total) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_PreviewAfterScrolling)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (photo().isEmpty()) {
        std::fprintf(stderr, "no large photograph found (mate-backgrounds)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nfolder of %d photographs: listed in %.1f ms\n", FolderSize, g_listing);
    std::printf("full-size decode %.1f ms, preview decode %.1f ms: ratio %.1f\n", g_fullDecode,
                g_previewDecode, g_previewDecode > 0 ? g_fullDecode / g_previewDecode : 0.0);
    std::printf("user-interface time per scroll step %.2f ms: %.0f%% of a 33 ms key repeat, "
                "%.1fx less than a preview decode on that thread would take\n",
                g_step, 100.0 * g_step / 33.0, g_step > 0 ? g_previewDecode / g_step : 0.0);
    std::printf("preview shown %.0f ms after the arrow key stops: %.2f preview decodes\n",
                g_afterScroll, g_previewDecode > 0 ? g_afterScroll / g_previewDecode : 0.0);
    return 0;
}
