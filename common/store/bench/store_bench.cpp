// Reading the links of an album of 100,000 pictures in order through the record set, against
// the same SELECT through the bare SQLite API in the same run. Goal: a ratio of at most 1.3.
#include "database/database.h"
#include "database/orderkey.h"
#include "store/albumpicset.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "benchreport.h"
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace lumora;

namespace {

constexpr int kPictures = 100000;
const char *const kAlbum = "abcd";

struct Fixture
{
    QTemporaryDir dir;
    QString path;

    Fixture()
    {
        path = dir.filePath("bench.mdb");
        Database db;
        db.create(path);
        Transaction t(db);
        Statement insert(db,
                         "INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES (?, ?, ?)");
        QString key;
        for (int i = 0; i < kPictures; ++i) {
            orderKeyAfter(key, kOrderKeyMaxLength, key);
            // Other albums' links between this album's, as a shelf of albums would have them.
            insert.bindAll({QString::fromLatin1(kAlbum),
                            QStringLiteral("p%1").arg(i, 5, 36, QChar('0')), key});
            insert.run();
            insert.bindAll({QStringLiteral("o%1").arg(i % 50, 3, 10, QChar('0')),
                            QStringLiteral("q%1").arg(i, 5, 36, QChar('0')), key});
            insert.run();
        }
        t.commit();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_RecordSetAlbumLinks(benchmark::State &state)
{
    Database db;
    db.open(fixture().path);
    CAlbumPicSet links(&db);
    size_t bytes = 0;
    for (auto _ : state) {
        links.openAlbum(QString::fromLatin1(kAlbum));
        qint64 n = 0;
        for (; !links.isEOF(); links.moveNext()) {
            bytes +=
                size_t(links.albumId().size() + links.picId().size() + links.orderIndex().size());
            ++n;
        }
        if (n != kPictures)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// `asText`: each value made a QString, as the record set hands them out; otherwise only the
// bytes are touched.
void bareSqliteAlbumLinks(benchmark::State &state, bool asText)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(fixture().path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, [ALBUMID], [PICID], [ORDERINDEX] FROM [VT_ALBUMPICS] WHERE "
                       "[ALBUMID] = ? ORDER BY [ORDERINDEX]",
                       -1, &stmt, nullptr);
    size_t bytes = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, kAlbum, -1, SQLITE_STATIC);
        qint64 n = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The values as text, as a reader of the rows takes them.
            for (int c = 1; c <= 3; ++c) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                const int length = sqlite3_column_bytes(stmt, c);
                if (asText)
                    bytes += size_t(QString::fromUtf8(p, length).size());
                else
                    bytes += size_t(length) + size_t(p[0]);
            }
            ++n;
        }
        sqlite3_reset(stmt);
        if (n != kPictures)
            state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_BareSqliteAlbumLinks(benchmark::State &state)
{
    bareSqliteAlbumLinks(state, true);
}

void BM_BareSqliteAlbumLinksBytesOnly(benchmark::State &state)
{
    bareSqliteAlbumLinks(state, false);
}

BENCHMARK(BM_RecordSetAlbumLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteAlbumLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteAlbumLinksBytesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

using lumora::bench::RatioReporter;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double set = reporter.time("BM_RecordSetAlbumLinks");
    const double bare = reporter.time("BM_BareSqliteAlbumLinks");
    const double bytes = reporter.time("BM_BareSqliteAlbumLinksBytesOnly");
    if (set > 0 && bare > 0) {
        std::printf("record set / bare SQLite reading text, 100,000 links in order: %.2f "
                    "(goal: at most 1.30)\n",
                    set / bare);
    }
    if (set > 0 && bytes > 0) {
        std::printf("record set / bare SQLite touching bytes only: %.2f\n", set / bytes);
    }
    benchmark::Shutdown();
    return 0;
}
