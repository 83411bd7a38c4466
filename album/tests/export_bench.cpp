// Export to Files on an album of 1,000 stored JPEG photographs, under its progress dialog, as a
// ratio to copying the same files with `cp` in the same run. Goal: at most 1.3.
#include "album/albumdoc.h"
#include "album/exportpictures.h"
#include "albumtest.h"
#include "benchreport.h"
#include "imaging/usermessage.h"
#include "view_fixture.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

constexpr int kPictures = 1000;

struct Album
{
    QTemporaryDir dir;
    QString db;
    QString albumId;
    std::unique_ptr<CAlbumDoc> doc;
    QMainWindow window;
    QString copySource; // one export, the files cp copies
    qint64 bytes = 0;
};

Album &album()
{
    static Album *a = [] {
        auto *made = new Album;
        made->db = made->dir.filePath("Mnemo.mdb");
        test::createDatabase(made->db);
        made->albumId = test::buildAlbum(made->db, QStringLiteral("Export bench"), 0, kPictures);
        made->doc = std::make_unique<CAlbumDoc>();
        made->doc->openAlbum(made->db, made->albumId);
        made->window.resize(400, 300);
        made->window.show();
        const ExportOutcome once = exportPictures(*made->doc, nullptr, made->dir.filePath("seed"));
        made->copySource = once.folder;
        for (const QFileInfo &f : QDir(once.folder).entryInfoList(QDir::Files))
            made->bytes += f.size();
        return made;
    }();
    return *a;
}

void BM_ExportToFiles(benchmark::State &state)
{
    Album &a = album();
    int round = 0;
    for (auto _ : state) {
        const QString base = a.dir.filePath(QStringLiteral("export%1").arg(round++));
        const ExportOutcome outcome = exportPictures(*a.doc, &a.window, base);
        state.PauseTiming();
        if (outcome.written != kPictures)
            state.SkipWithError("not every picture was written");
        QDir(base).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(a.bytes) / 1e6;
}

void BM_CopyWithCp(benchmark::State &state)
{
    Album &a = album();
    int round = 0;
    for (auto _ : state) {
        const QString target = a.dir.filePath(QStringLiteral("copy%1").arg(round++));
        const int rc =
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), a.copySource, target});
        state.PauseTiming();
        if (rc != 0)
            state.SkipWithError("cp failed");
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
}

} // namespace

// Taken in turns, so that a change of the machine's load meets both alike.
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportToFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportToFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::useAlbumStrings();
    UserMessage::initialize();
    UserMessage::setPresenter([](const QString &, Severity, int) {});
    benchmark::Initialize(&argc, argv);
    album();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("export to files / cp of the same files", "BM_ExportToFiles", "BM_CopyWithCp",
                   " (goal <= 1.3)");
    return 0;
}
