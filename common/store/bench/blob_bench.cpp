// Stored images and adding picture files, each against the bare work it is made of, in the same
// run:
// - writing and reading back a 6 MB stored image (96 segments) against the same bytes as one
//   blob through the bare SQLite API (goal: at most 1.25);
// - adding large photographs with thumbnails, per picture, against the engine's fastest
//   thumbnail decode of the same files (engine::loadFile with a 200 x 143 target; goal: at most
//   1.2).
// The photographs are the desktop backgrounds' JPEGs, copied round-robin into a temporary folder
// (LUMORA_BENCH_FILES sets how many; 100 by default).
#include "database/database.h"
#include "store/albumset.h"
#include "store/picdata.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include "imaging/engine.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "benchreport.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

using namespace lumora;

namespace {

constexpr qsizetype kImageBytes = 6 * 1024 * 1024;
const QString kPic = QStringLiteral("bench");

QByteArray noise(qsizetype size, quint32 seed = 1)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random() & 0xff);
    return bytes;
}

struct Folder
{
    QTemporaryDir dir;
    QStringList photos;
    qint64 bytes = 0;

    Folder()
    {
        QStringList sources;
        QDirIterator it(QStringLiteral("/usr/share/backgrounds/mate"), {"*.jpg"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            sources << it.next();
        sources.sort();
        const int count = qEnvironmentVariableIsSet("LUMORA_BENCH_FILES")
                              ? qEnvironmentVariableIntValue("LUMORA_BENCH_FILES")
                              : 100;
        for (int i = 0; i < count && !sources.isEmpty(); ++i) {
            const QString target =
                dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 4, 10, QChar('0')));
            QFile::copy(sources[i % sources.size()], target);
            photos << target;
            bytes += QFileInfo(target).size();
        }
    }
};

Folder &folder()
{
    static Folder f;
    return f;
}

QTemporaryDir &scratch()
{
    static QTemporaryDir d;
    return d;
}

// A new file name in the scratch folder (the library runs each benchmark more than once).
QString freshPath(const QString &stem)
{
    static int n = 0;
    return scratch().filePath(QStringLiteral("%1-%2.mdb").arg(stem).arg(++n));
}

// ---------------------------------------------------------------------------------------------
// A 6 MB image

void BM_StoredImageWrite(benchmark::State &state)
{
    Database db;
    db.create(freshPath("write"));
    CVTPicSet images(&db);
    // Two images in turn: the engine skips rewriting pages whose bytes stay the same.
    CPicData data[2];
    data[0].setMemory(noise(kImageBytes, 1), PicKindCompressed);
    data[1].setMemory(noise(kImageBytes, 2), PicKindCompressed);
    int turn = 0;
    for (auto _ : state) {
        if (!images.write(kPic, 0, StoreOptions(), data[turn++ % 2]))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_StoredImageRead(benchmark::State &state)
{
    Database db;
    db.create(freshPath("read"));
    CVTPicSet images(&db);
    CPicData data;
    data.setMemory(noise(kImageBytes), PicKindCompressed);
    images.write(kPic, 0, StoreOptions(), data);
    for (auto _ : state) {
        CPicData back;
        if (!images.read(kPic, 0, back) || back.byteSize() != kImageBytes)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.memory().constData());
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

// The same bytes as one row of one blob, on a connection set up as the picture database's are.
struct BareDatabase
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *write = nullptr;
    sqlite3_stmt *read = nullptr;

    explicit BareDatabase(const QString &name)
    {
        const QString path = freshPath(name);
        sqlite3_open_v2(path.toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                     "CREATE TABLE images (id TEXT PRIMARY KEY, data BLOB)",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "INSERT INTO images (id) VALUES ('bench')", nullptr, nullptr, nullptr);
        // Changed in place, as the stored image's segments are.
        sqlite3_prepare_v2(db, "UPDATE images SET data = ? WHERE id = ?", -1, &write, nullptr);
        sqlite3_prepare_v2(db, "SELECT data FROM images WHERE id = ?", -1, &read, nullptr);
    }
    ~BareDatabase()
    {
        sqlite3_finalize(write);
        sqlite3_finalize(read);
        sqlite3_close_v2(db);
    }
    bool store(const QByteArray &bytes)
    {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_blob64(write, 1, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_STATIC);
        sqlite3_bind_text(write, 2, "bench", -1, SQLITE_STATIC);
        const bool ok = sqlite3_step(write) == SQLITE_DONE;
        sqlite3_reset(write);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }
    QByteArray load()
    {
        QByteArray out;
        sqlite3_bind_text(read, 1, "bench", -1, SQLITE_STATIC);
        if (sqlite3_step(read) == SQLITE_ROW) {
            const int n = sqlite3_column_bytes(read, 0);
            out = QByteArray(n, Qt::Uninitialized);
            std::memcpy(out.data(), sqlite3_column_blob(read, 0), size_t(n));
        }
        sqlite3_reset(read);
        return out;
    }
};

void BM_BareBlobWrite(benchmark::State &state)
{
    BareDatabase bare("barewrite");
    const QByteArray bytes[2] = {noise(kImageBytes, 1), noise(kImageBytes, 2)};
    int turn = 0;
    for (auto _ : state) {
        if (!bare.store(bytes[turn++ % 2]))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_BareBlobRead(benchmark::State &state)
{
    BareDatabase bare("bareread");
    bare.store(noise(kImageBytes));
    for (auto _ : state) {
        const QByteArray back = bare.load();
        if (back.size() != kImageBytes)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.constData());
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

BENCHMARK(BM_StoredImageWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareBlobWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StoredImageRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareBlobRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---------------------------------------------------------------------------------------------
// Adding photographs

void BM_EngineThumbnailDecode(benchmark::State &state)
{
    const QStringList &photos = folder().photos;
    qsizetype i = 0;
    LoadOptions options;
    options.targetSize = QSize(kThumbnailWidth, kThumbnailHeight);
    for (auto _ : state) {
        EngineBitmap bitmap;
        if (engine::loadFile(photos[i++ % photos.size()], &bitmap, options) != EngineSuccess)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.image().constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

// Every picture of the folder once per round, into a fresh database each round.
void addFiles(benchmark::State &state, bool copy)
{
    const QStringList &photos = folder().photos;
    qsizetype i = 0;
    Database db;
    QString album;
    AddFileOptions options;
    options.copy = copy;
    options.thumbnail = true;
    auto freshDatabase = [&](bool timing) {
        if (timing)
            state.PauseTiming();
        db.close();
        db.create(freshPath(QStringLiteral("add")));
        CAlbumSet albums(&db);
        AlbumRecord record;
        record.name = QStringLiteral("Bench");
        albums.appendAlbum(record, album);
        if (timing)
            state.ResumeTiming();
    };
    freshDatabase(false);
    for (auto _ : state) {
        if (i > 0 && i % photos.size() == 0)
            freshDatabase(true);
        if (addPictureFile(db, album, photos[i++ % photos.size()], options) != AddFileResult::Added)
            state.SkipWithError("add failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AddFilesWithThumbnails(benchmark::State &state)
{
    addFiles(state, false);
}

void BM_AddFileCopiesWithThumbnails(benchmark::State &state)
{
    addFiles(state, true);
}

BENCHMARK(BM_EngineThumbnailDecode)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_AddFilesWithThumbnails)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_AddFileCopiesWithThumbnails)->Unit(benchmark::kMillisecond)->MinTime(5.0);

using lumora::bench::RatioReporter;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double write = reporter.time("BM_StoredImageWrite") + reporter.time("BM_StoredImageRead");
    const double bare = reporter.time("BM_BareBlobWrite") + reporter.time("BM_BareBlobRead");
    if (write > 0 && bare > 0) {
        std::printf("6 MB stored image, write and read back / one bare SQLite blob: %.2f "
                    "(goal: at most 1.25)\n",
                    write / bare);
    }
    reporter.ratio("  writing", "BM_StoredImageWrite", "BM_BareBlobWrite", "");
    reporter.ratio("  reading", "BM_StoredImageRead", "BM_BareBlobRead", "");
    if (!folder().photos.isEmpty()) {
        std::printf("photographs: %lld files, %.1f MB on average\n",
                    static_cast<long long>(folder().photos.size()),
                    double(folder().bytes) / folder().photos.size() / 1e6);
    }
    reporter.ratio("add-files with thumbnails, per picture / engine thumbnail decode",
                   "BM_AddFilesWithThumbnails", "BM_EngineThumbnailDecode",
                   " (goal: at most 1.20)");
    reporter.ratio("add-files --copy with thumbnails, per picture / engine thumbnail decode",
                   "BM_AddFileCopiesWithThumbnails", "BM_EngineThumbnailDecode", "");
    benchmark::Shutdown();
    return 0;
}
