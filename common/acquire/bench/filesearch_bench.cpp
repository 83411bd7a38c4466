// The file search adding 2,000 real photographs with thumbnails, against calling the store's add
// step for the same files in a plain loop in the same run. Goals: a time ratio of at most 1.1,
// and no event waiting longer than 100 ms while the search runs.
#include "acquire/filesearch.h"
#include "database/database.h"
#include "dialogs/filesearchwindow.h"
#include "imaging/usermessage.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/picinfoset.h"
#include "store/vtpicset.h"

#include "benchphotos.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace lumora;

namespace {

struct Photos
{
    QTemporaryDir dir;
    QString folder;
    QStringList files;

    Photos()
    {
        folder = dir.filePath(QStringLiteral("photos"));
        files = bench::makePhotoFolder(folder, bench::photoCount());
    }
};

Photos &photos()
{
    static Photos p;
    return p;
}

// A fresh database with one album for every run.
struct Target
{
    QTemporaryDir dir;
    Database db;
    QString albumId;

    Target()
    {
        db.create(dir.filePath(QStringLiteral("Mnemo.mdb")));
        CAlbumSet albums(&db);
        AlbumRecord record;
        record.name = QStringLiteral("Photographs");
        albums.createAlbum(record, albumId);
    }
};

double g_searchSeconds = 0, g_directSeconds = 0;
int g_searchPictures = 0, g_directPictures = 0;
qint64 g_longestStallMs = 0;
qint64 g_longestAddMs = 0;

void BM_FileSearch(benchmark::State &state)
{
    Photos &p = photos();
    for (auto _ : state) {
        state.PauseTiming();
        Target target;
        FileSearchRequest request;
        request.folder = p.folder;
        request.storeThumbnails = true;
        request.confirmEachPicture = false;
        // The store's add step is one call per file on this thread; its longest call tells
        // how much of a stall is the store's (decoding) and how much the search's own.
        auto store = FileSearch::storeInto(target.db, target.albumId);
        qint64 longestAdd = 0;
        FileSearch search(request, [&](const QString &path, const AddFileOptions &options) {
            QElapsedTimer t;
            t.start();
            const quint32 rc = store(path, options);
            longestAdd = std::max(longestAdd, t.elapsed());
            return rc;
        });
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        // The longest time between two turns of the event loop while the search runs.
        QElapsedTimer sinceTurn;
        qint64 longest = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout,
                         [&] { longest = std::max(longest, sinceTurn.restart()); });
        probe.start();
        sinceTurn.start();
        QElapsedTimer clock;
        state.ResumeTiming();

        clock.start();
        search.run();
        const qint64 ns = clock.nsecsElapsed();

        state.PauseTiming();
        longest = std::max(longest, sinceTurn.elapsed());
        probe.stop();
        g_searchSeconds += ns * 1e-9;
        g_searchPictures += search.counters().picturesAdded;
        g_longestStallMs = std::max(g_longestStallMs, longest);
        g_longestAddMs = std::max(g_longestAddMs, longestAdd);
        UserMessage::flush();
        state.ResumeTiming();
    }
}

void BM_AddFilesDirectly(benchmark::State &state)
{
    Photos &p = photos();
    for (auto _ : state) {
        state.PauseTiming();
        Target target;
        CPicInfoSet records(&target.db);
        CVTPicSet images(&target.db);
        CAlbumPicSet links(&target.db);
        AddFileOptions options;
        options.thumbnail = true;
        QElapsedTimer clock;
        state.ResumeTiming();

        clock.start();
        int added = 0;
        // The same listing the search walks, in the same order.
        QDir dir(p.folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Unsorted)) {
            if (addPictureFile({records, images, links}, target.albumId, dir.filePath(name),
                               options) == AddFileResult::Added)
                ++added;
        }
        const qint64 ns = clock.nsecsElapsed();

        state.PauseTiming();
        g_directSeconds += ns * 1e-9;
        g_directPictures += added;
        UserMessage::flush();
        state.ResumeTiming();
    }
}

} // namespace

// Taken in turns, so that a change of the machine's load meets both alike.
BENCHMARK(BM_AddFilesDirectly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FileSearch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AddFilesDirectly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FileSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UserMessage::initialize();
    UserMessage::setPresenter([](const QString &, Severity, int) {});
    benchmark::Initialize(&argc, argv);
    if (photos().files.size() < bench::photoCount()) {
        std::fprintf(stderr, "filesearch_bench: the photographs of mate-backgrounds are missing\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_searchSeconds > 0 && g_directSeconds > 0 && g_searchPictures > 0 &&
        g_directPictures > 0) {
        const double searchRate = g_searchPictures / g_searchSeconds;
        const double directRate = g_directPictures / g_directSeconds;
        std::printf("file search: %.1f pictures/s, add step alone: %.1f pictures/s\n", searchRate,
                    directRate);
        std::printf("ratio (add step rate / search rate, goal <= 1.1): %.3f\n",
                    directRate / searchRate);
        std::printf("longest event-loop stall during the search (goal < 100 ms): %lld ms\n",
                    static_cast<long long>(g_longestStallMs));
        std::printf("longest single add step (the store's call for one file): %lld ms\n",
                    static_cast<long long>(g_longestAddMs));
    }
    return 0;
}
