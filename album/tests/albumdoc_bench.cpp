// Opening an album of 10,000 pictures in the album document (open the database, find the album,
// one ordered query over the link rows, one item per row; the records are read when a view
// first needs them) against the same SELECT through the bare SQLite API. Goal: a ratio of at
// most 2 and a few milliseconds, so that opening never waits for the pictures' records.
// Also: reading the first page's records afterwards, and what reading all records at once
// would cost (the reason they are read lazily).

#include "album/albumdoc.h"
#include "database/database.h"
#include "database/orderkey.h"
#include "store/albumset.h"
#include "store/picinfoset.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "benchreport.h"
#include <cstdio>
#include <map>
#include <string>

using namespace lumora;

namespace {

constexpr int kPictures = 10000;

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    QString albumId;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("bench.mdb"));
        Database db;
        db.create(path);
        CAlbumSet albums(&db);
        albums.ensureDeletedAlbum();
        AlbumRecord record;
        record.name = QStringLiteral("Ten thousand");
        albums.appendAlbum(record, albumId);
        albums.close();
        Transaction t(db);
        Statement link(db, QStringLiteral("INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) "
                                          "VALUES (?, ?, ?)"));
        Statement info(db, QStringLiteral("INSERT INTO VT_PICINFO (PICID, DATECREATED, NAME, "
                                          "DESCRIPTION, SOURCE, SOURCETYPE) VALUES (?, ?, ?, ?, "
                                          "?, 1)"));
        QString key;
        for (int i = 0; i < kPictures; ++i) {
            orderKeyAfter(key, kOrderKeyMaxLength, key);
            const QString picId = QStringLiteral("p%1").arg(i, 4, 36, QChar('0'));
            link.bindAll({albumId, picId, key});
            link.run();
            // Another album's links between this album's, as on a real shelf.
            link.bindAll({QStringLiteral("other"), picId + QLatin1Char('x'), key});
            link.run();
            info.bindAll({picId, QStringLiteral("2024-05-01 10:00:00"),
                          QStringLiteral("Picture %1").arg(i), QStringLiteral("notes"),
                          QStringLiteral("/home/user/Pictures/IMG_%1.jpg").arg(i)});
            info.run();
        }
        t.commit();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_OpenAlbum(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        CAlbumDoc doc;
        if (doc.openAlbum(f.path, f.albumId) != DocResult::Done || doc.count() != kPictures)
            state.SkipWithError("album not opened");
        benchmark::DoNotOptimize(doc.itemAt(kPictures - 1));
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_BareSqliteOpenAndLinks(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray path = f.path.toUtf8();
    const QByteArray album = f.albumId.toUtf8();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT PICID, ORDERINDEX FROM VT_ALBUMPICS WHERE ALBUMID = ? "
                           "ORDER BY ORDERINDEX",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, album.constData(), int(album.size()), SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // The same work as an item: both texts as strings.
            const QString picId =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                                  sqlite3_column_bytes(s, 0));
            const QString key =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                                  sqlite3_column_bytes(s, 1));
            benchmark::DoNotOptimize(picId);
            benchmark::DoNotOptimize(key);
            ++rows;
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        if (rows != kPictures)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// What a Medium view needs after opening: the records of its first page (four pictures);
// a Small view at full screen shows about sixty.
void BM_FirstPageRecords(benchmark::State &state)
{
    Fixture &f = fixture();
    CAlbumDoc doc;
    doc.openAlbum(f.path, f.albumId);
    int first = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            CPicItem *item = doc.itemAt((first + i) % kPictures);
            item->forgetRecord();
            benchmark::DoNotOptimize(item->record());
        }
        first = (first + 60) % kPictures;
    }
    state.SetItemsProcessed(state.iterations() * 60);
}

// Reading every record at once when opening, for comparison.
void BM_AllRecordsAtOnce(benchmark::State &state)
{
    Fixture &f = fixture();
    Database db;
    db.open(f.path);
    for (auto _ : state) {
        Statement s(db, QStringLiteral("SELECT i.PICID, i.DATECREATED, i.NAME, i.DESCRIPTION, "
                                       "i.SOURCE, i.SOURCETYPE FROM VT_ALBUMPICS l JOIN "
                                       "VT_PICINFO i ON i.PICID = l.PICID WHERE l.ALBUMID = ?"));
        s.bindAll({f.albumId});
        int rows = 0;
        while (s.step()) {
            PictureRecord r;
            r.id = s.text(0);
            r.dateCreated = dateTimeFromText(s.text(1));
            r.name = s.text(2);
            r.description = s.text(3);
            r.source = s.text(4);
            r.sourceType = qint16(s.int64(5));
            benchmark::DoNotOptimize(r);
            ++rows;
        }
        if (rows != kPictures)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_OpenAlbum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteOpenAndLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirstPageRecords)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_AllRecordsAtOnce)->Unit(benchmark::kMillisecond)->MinTime(1.0);

using lumora::bench::RatioReporter;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.time("BM_OpenAlbum");
    const double bare = reporter.time("BM_BareSqliteOpenAndLinks");
    const double page = reporter.time("BM_FirstPageRecords");
    const double all = reporter.time("BM_AllRecordsAtOnce");
    if (open > 0 && bare > 0)
        std::printf("open album of 10,000 / bare SQLite open and ordered links: %.2f (goal: at "
                    "most 2.00); %.1f ms\n",
                    open / bare, open);
    if (page > 0 && all > 0)
        std::printf("all 10,000 records at once / the 60 records of a full Small page: %.1f\n",
                    all * 1000.0 / page);
    benchmark::Shutdown();
    return 0;
}
