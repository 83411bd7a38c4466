// The shelf over a database of 1,000 albums and 100,000 pictures:
// - opening it in the shelf document and painting the shelf view, against reading the
//   VT_ALBUMS rows in shelf order with the bare SQLite API (goal: a ratio of at most 2);
// - an album search of all albums, against the same statement with the same bound values
//   through the bare SQLite API (goal: at most 1.2).

#include "database/database.h"
#include "database/orderkey.h"
#include "shelf/shelfdoc.h"
#include "shelf/shelfview.h"
#include "store/albumsearch.h"
#include "store/albumset.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "benchreport.h"
#include <cstdio>

using namespace lumora;

namespace {

constexpr int kAlbums = 1000;
constexpr int kPicturesPerAlbum = 100;

struct Fixture
{
    QTemporaryDir dir;
    QString path;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("bench.mdb"));
        Database db;
        db.create(path);
        CAlbumSet albums(&db);
        albums.ensureDeletedAlbum();
        albums.close();
        Transaction t(db);
        Statement album(db, QStringLiteral("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ALBUMTYPE, "
                                           "ORDERINDEX, DateCreated, Description) VALUES (?, ?, "
                                           "?, ?, '2024-05-01 10:00:00', ?)"));
        Statement link(db, QStringLiteral("INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) "
                                          "VALUES (?, ?, ?)"));
        Statement info(db, QStringLiteral("INSERT INTO VT_PICINFO (PICID, DATECREATED, NAME, "
                                          "DESCRIPTION, SOURCE, SOURCETYPE) VALUES (?, "
                                          "'2024-05-01 10:00:00', ?, ?, ?, 1)"));
        QString albumKey = QStringLiteral("bbbbb");
        int picture = 0;
        for (int a = 0; a < kAlbums; ++a) {
            orderKeyAfter(albumKey, kOrderKeyMaxLength, albumKey);
            const QString albumId = QStringLiteral("a%1").arg(a, 3, 36, QChar('0'));
            album.bindAll({albumId, QStringLiteral("Holiday album %1").arg(a), a % 3, albumKey,
                           QStringLiteral("Pictures of the year %1").arg(1990 + a % 30)});
            album.run();
            QString key;
            for (int p = 0; p < kPicturesPerAlbum; ++p, ++picture) {
                orderKeyAfter(key, kOrderKeyMaxLength, key);
                const QString picId = QStringLiteral("p%1").arg(picture, 4, 36, QChar('0'));
                link.bindAll({albumId, picId, key});
                link.run();
                // One picture in a hundred shows a sunset.
                info.bindAll({picId, QStringLiteral("IMG_%1").arg(picture),
                              picture % 100 == 7 ? QStringLiteral("Sunset over the bay")
                                                 : QStringLiteral("At the beach with friends"),
                              QStringLiteral("/home/user/Pictures/2024/IMG_%1.JPG").arg(picture)});
                info.run();
            }
        }
        t.commit();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

QString textOf(sqlite3_stmt *s, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
}

void BM_OpenShelfAndPaint(benchmark::State &state)
{
    Fixture &f = fixture();
    CShelfDoc doc;
    CShelfView view(&doc);
    view.resize(view.sizeHint().width(), 12 * CShelfView::kRowHeight);
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (!doc.open(f.path) || doc.count() != kAlbums + 1)
            state.SkipWithError("shelf not opened");
        view.viewport()->render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void BM_BareSqliteAlbums(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray path = f.path.toUtf8();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX, DateCreated, "
                           "Description FROM VT_ALBUMS ORDER BY ORDERINDEX",
                           -1, &s, nullptr);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // The same work as an album item: every column as a value.
            AlbumRecord r;
            r.id = textOf(s, 0);
            r.name = textOf(s, 1);
            r.type = qint16(sqlite3_column_int(s, 2));
            r.orderKey = textOf(s, 3);
            r.dateCreated = dateTimeFromText(textOf(s, 4));
            r.description = textOf(s, 5);
            benchmark::DoNotOptimize(r);
            ++rows;
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        if (rows != kAlbums + 1)
            state.SkipWithError("wrong row count");
    }
}

AlbumSearchQuery sunsetQuery()
{
    AlbumSearchQuery query;
    query.words = splitSearchKeywords(QStringLiteral("sunset"));
    return query;
}

constexpr size_t kSunsets = kAlbums * kPicturesPerAlbum / 100;

void BM_AlbumSearch(benchmark::State &state)
{
    Fixture &f = fixture();
    Database db;
    db.open(f.path);
    const AlbumSearchQuery query = sunsetQuery();
    for (auto _ : state) {
        std::vector<AlbumSearchHit> hits;
        if (!runAlbumSearch(db, query, hits) || hits.size() != kSunsets)
            state.SkipWithError("wrong hits");
        benchmark::DoNotOptimize(hits.data());
    }
}

// The same statement and values on a connection of the bare API (SQLite's own LIKE).
void BM_BareSqliteSearch(benchmark::State &state)
{
    Fixture &f = fixture();
    const AlbumSearchStatement built = buildAlbumSearch(sunsetQuery());
    const QByteArray path = f.path.toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray sql = built.sql.toUtf8();
    std::vector<QByteArray> values;
    for (const QVariant &v : built.parameters)
        values.push_back(v.toString().toUtf8());
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr);
        for (size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(s, int(i + 1), values[i].constData(), int(values[i].size()),
                              SQLITE_STATIC);
        std::vector<AlbumSearchHit> hits;
        while (sqlite3_step(s) == SQLITE_ROW) {
            AlbumSearchHit hit;
            hit.albumId = textOf(s, 0);
            hit.orderKey = textOf(s, 1);
            hit.picId = textOf(s, 2);
            hit.name = textOf(s, 3);
            hit.description = textOf(s, 4);
            hit.source = textOf(s, 5);
            hits.push_back(std::move(hit));
        }
        sqlite3_finalize(s);
        if (hits.size() != kSunsets)
            state.SkipWithError("wrong hits");
        benchmark::DoNotOptimize(hits.data());
    }
    sqlite3_close(db);
}

BENCHMARK(BM_OpenShelfAndPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteAlbums)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AlbumSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    lumora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("open 1,000 albums and paint the shelf / bare SQLite VT_ALBUMS",
                   "BM_OpenShelfAndPaint", "BM_BareSqliteAlbums", " (goal: at most 2.00)");
    reporter.ratio("album search over 100,000 pictures / the same statement in bare SQLite",
                   "BM_AlbumSearch", "BM_BareSqliteSearch", " (goal: at most 1.20)");
    benchmark::Shutdown();
    return 0;
}
