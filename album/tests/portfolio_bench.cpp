// The album's file search (through the album document, as SearchAddFiles runs it) adding real
// photographs with thumbnails, against `lumora-db add-files --thumbnails` on the same folder.
// Goals: a ratio of pictures per second (lumora-db / album) of at most 1.1, and the longest
// stall of the album's event loop while it searches.
#include "album/albumdoc.h"
#include "album/filesearchcommand.h"
#include "album/mainframe.h"
#include "app/program.h"
#include "database/database.h"
#include "imaging/usermessage.h"
#include "platform/programstrings.h"
#include "store/albumset.h"

#include "benchphotos.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

struct Photos
{
    QTemporaryDir dir;
    QString folder;
    int count = 0;

    Photos()
    {
        folder = dir.filePath(QStringLiteral("photos"));
        count = int(bench::makePhotoFolder(folder, bench::photoCount()).size());
    }
};

Photos &photos()
{
    static Photos p;
    return p;
}

struct Target
{
    QTemporaryDir dir;
    QString path;
    QString albumId;

    Target()
    {
        path = dir.filePath(QStringLiteral("Mnemo.mdb"));
        Database db;
        db.create(path);
        CAlbumSet albums(&db);
        albums.ensureDeletedAlbum();
        AlbumRecord record;
        record.name = QStringLiteral("Photographs");
        albums.createAlbum(record, albumId);
        db.close();
    }
};

double g_albumSeconds = 0, g_toolSeconds = 0;
int g_albumPictures = 0, g_toolPictures = 0;
qint64 g_longestStallMs = 0;

void BM_AlbumFileSearch(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Target target;
        std::unique_ptr<CMainFrame> frame = CMainFrame::create({target.path, target.albumId});
        CAlbumDoc *doc = frame->document();
        FileSearchRequest request =
            FileSearchRequest::fromAutomation(photos().folder, true, true, true, true, false);
        request.confirmEachPicture = false;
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
        FileSearchCommand::runSearch(*doc, request, frame.get());
        const qint64 ns = clock.nsecsElapsed();

        state.PauseTiming();
        longest = std::max(longest, sinceTurn.elapsed());
        probe.stop();
        g_albumSeconds += ns * 1e-9;
        g_albumPictures += doc->count();
        g_longestStallMs = std::max(g_longestStallMs, longest);
        UserMessage::flush();
        frame.reset();
        state.ResumeTiming();
    }
}

void BM_LumoraDbAddFiles(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Target target;
        QProcess tool;
        QElapsedTimer clock;
        state.ResumeTiming();

        clock.start();
        tool.start(QStringLiteral(LUMORA_DB_BINARY),
                   {QStringLiteral("add-files"), target.path, target.albumId,
                    QStringLiteral("--thumbnails"), QStringLiteral("--recursive"),
                    photos().folder});
        tool.waitForFinished(-1);
        const qint64 ns = clock.nsecsElapsed();

        state.PauseTiming();
        g_toolSeconds += ns * 1e-9;
        g_toolPictures += QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toInt();
        state.ResumeTiming();
    }
}

} // namespace

// Taken in turns, so that a change of the machine's load meets both alike.
BENCHMARK(BM_LumoraDbAddFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AlbumFileSearch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LumoraDbAddFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AlbumFileSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initProgramIdentity(makeProgramInfo(QStringLiteral("album"), QStringLiteral("Lumora Portfolio"),
                                        QStringLiteral("Lumora Portfolio"),
                                        QStringLiteral("org.vantre.Lumora.Portfolio"),
                                        programStrings, programStrings_count));
    UserMessage::initialize();
    UserMessage::setPresenter([](const QString &, Severity, int) {});
    benchmark::Initialize(&argc, argv);
    if (photos().count < bench::photoCount()) {
        std::fprintf(stderr, "portfolio_bench: the photographs of mate-backgrounds are missing\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_albumSeconds > 0 && g_toolSeconds > 0 && g_albumPictures > 0 && g_toolPictures > 0) {
        const double albumRate = g_albumPictures / g_albumSeconds;
        const double toolRate = g_toolPictures / g_toolSeconds;
        std::printf("album file search: %.1f pictures/s, lumora-db add-files: %.1f pictures/s\n",
                    albumRate, toolRate);
        std::printf("ratio (lumora-db rate / album rate, goal <= 1.1): %.3f\n",
                    toolRate / albumRate);
        std::printf("longest event-loop stall during the album's search: %lld ms\n",
                    static_cast<long long>(g_longestStallMs));
    }
    return 0;
}
