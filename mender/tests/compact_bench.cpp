// Compacting a large picture database with `mender compact DB`, against the engine's own
// `sqlite3 DB "VACUUM INTO ..."` on the same file in the same run. Goal: a ratio of at most 1.05.
//
// The database holds stored pictures (64 KB segments in VT_BLOB, with their records) of which a
// tenth was deleted, so compaction has free pages to give back. LUMORA_BENCH_DB_MB sets its size
// (default 2048), LUMORA_BENCH_ROUNDS the number of rounds (default 3). Both programs run as
// processes on the same unchanged file, in alternating order, with the written data flushed to
// disk between runs; the medians are compared. (Single runs of many seconds each: Google
// Benchmark's repetitions would only add waiting.)
#include "database/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace lumora;

namespace {

constexpr int kSegment = 65536;

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

void makeDatabase(const QString &path, qint64 bytes)
{
    Database db;
    db.create(path);
    std::mt19937 random(7);
    QByteArray noise(kSegment + 4096, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random());
    const qint64 segments = bytes / kSegment;
    Transaction t(db);
    Statement picture(db, QStringLiteral("INSERT INTO VT_PICINFO (PICID, NAME, DESCRIPTION) "
                                         "VALUES (?, ?, ?)"));
    Statement segment(db, QStringLiteral("INSERT INTO VT_BLOB (BLOB_PERSON_ID, BLOB_IMAGE_ID, "
                                         "BLOB_SEGMENT_NO, BLOB_SEGMENT) VALUES (?, '0', ?, ?)"));
    // Pictures of 8 segments (half a megabyte) each.
    for (qint64 i = 0; i < segments; ++i) {
        const QString id = QStringLiteral("p%1").arg(i / 8, 6, 10, QLatin1Char('0'));
        if (i % 8 == 0) {
            picture.bindAll({id, QStringLiteral("Picture %1").arg(i / 8), QString(80, 'd')});
            picture.run();
        }
        segment.bindAll({id, QString::number(i % 8), noise.mid(int(i % 4096), kSegment)});
        segment.run();
    }
    t.commit();
    db.exec(QStringLiteral("DELETE FROM VT_BLOB WHERE CAST(substr(BLOB_PERSON_ID, 2) AS "
                           "INTEGER) % 10 = 3"));
    db.exec(QStringLiteral("DELETE FROM VT_PICINFO WHERE CAST(substr(PICID, 2) AS INTEGER) % 10 = "
                           "3"));
}

// Seconds the program took; negative when it failed.
double timed(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardOutput().constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

void flushToDisk()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = setting("LUMORA_BENCH_DB_MB", 2048);
    const int rounds = setting("LUMORA_BENCH_ROUNDS", 3);
    const QString mender = QCoreApplication::applicationDirPath() + QStringLiteral("/mender");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Mnemo.mdb"));
    const QString copy = dir.filePath(QStringLiteral("vacuumed.mdb"));
    const QString before = dir.filePath(QStringLiteral("Backup/Mnemo.mdb"));

    std::printf("making a database of %d MB...\n", megabytes);
    std::fflush(stdout);
    makeDatabase(db, qint64(megabytes) << 20);
    const qint64 size = QFileInfo(db).size();
    flushToDisk();

    std::vector<double> engine, ours;
    qint64 compacted = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                const double s = timed(QStringLiteral("sqlite3"),
                                       {db, QStringLiteral("VACUUM INTO '%1'").arg(copy)});
                if (s < 0)
                    return 1;
                engine.push_back(s);
                QFile::remove(copy);
            } else {
                const double s = timed(mender, {QStringLiteral("compact"), db});
                if (s < 0)
                    return 1;
                ours.push_back(s);
                // The next run starts from the same file again.
                compacted = QFileInfo(db).size();
                QFile::remove(db);
                if (!QFile::rename(before, db))
                    return 1;
            }
            flushToDisk();
        }
    }
    std::printf("database %.0f MB, compacted %.0f MB, %d rounds\n", double(size) / (1 << 20),
                double(compacted) / (1 << 20), rounds);
    std::printf("sqlite3 VACUUM INTO: median %.2f s\n", median(engine));
    std::printf("mender compact:      median %.2f s\n", median(ours));
    std::printf("mender compact / sqlite3 VACUUM INTO: %.3f (goal <= 1.05)\n",
                median(ours) / median(engine));
    return 0;
}
