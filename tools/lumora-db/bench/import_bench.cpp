// lumora-db as a user scripting the suite runs it, against the tools such a user would compare
// it with, in one run: medians of interleaved rounds, wall time and peak memory of each child
// (GNU time's figure; the largest of the processes of one measurement).
//
//   import with thumbnails, 12 MP baseline JPEGs          vipsthumbnail; djpeg -scale 1/8 | cjpeg
//   import with thumbnails, 12 MP progressive JPEGs       vipsthumbnail
//   import with thumbnails, 12 MP PNG and TIFF            vipsthumbnail
//   import of copies without thumbnails                   the same bytes as bare SQLite blobs
//   four processes on four quarters of the files          one process
//   pictures of an album of 50,000                        sqlite3 running the same ordered join
//   export of stored JPEGs, one call each                 cp of the same files
//   import with thumbnails on one thread                  (memory: the one-thread figure)
//
// Knobs: LUMORA_BENCH_PHOTOS (default 200 JPEGs; PNG and TIFF get a fifth each),
// LUMORA_BENCH_ROUNDS (default 5), LUMORA_BENCH_LISTING (default 50,000 pictures).
#include "imaging/engine.h"

#include "benchphotos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace lumora;

namespace {

struct Run
{
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program with an argument vector (no shell), output thrown away; wall time and the
// child's peak resident memory.
Run spawn(const QStringList &command, const QString &stdoutFile = QString(),
          const QStringList &extraEnv = {})
{
    // The peak memory comes from GNU time: a child spawned from this process would count this
    // process's memory as its own.
    static int serial = 0;
    const QString peakFile =
        QDir::tempPath() + QStringLiteral("/lumora-bench-peak-%1-%2").arg(::getpid()).arg(++serial);
    const QStringList argv = QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"),
                                         QStringLiteral("%M"), QStringLiteral("-o"), peakFile} +
                             command;
    std::vector<QByteArray> args;
    for (const QString &a : argv)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> cargs;
    for (QByteArray &a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const QString &e : extraEnv)
        env.push_back(e.toUtf8());
    std::vector<char *> cenv;
    for (QByteArray &e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out =
        stdoutFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(stdoutFile);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = clock.nsecsElapsed() * 1e-9;
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) {
        // The last line holds the figure (a failing command's status comes before it).
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        run.peakKb = lines.last().trimmed().toLong();
    }
    peak.remove();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Several programs run one after the other count as one measurement.
Run sequence(const std::vector<QStringList> &commands)
{
    Run total;
    total.ok = true;
    for (const QStringList &c : commands) {
        const Run r = spawn(c);
        total.seconds += r.seconds;
        total.peakKb = std::max(total.peakKb, r.peakKb);
        total.ok &= r.ok;
    }
    return total;
}

// Several programs at once.
Run parallel(const std::vector<QStringList> &commands)
{
    Run total;
    total.ok = true;
    QElapsedTimer clock;
    clock.start();
    std::vector<Run> runs(commands.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < commands.size(); ++i)
        threads.emplace_back([&, i] { runs[i] = spawn(commands[i]); });
    for (std::thread &t : threads)
        t.join();
    total.seconds = clock.nsecsElapsed() * 1e-9;
    for (const Run &r : runs) {
        total.peakKb = std::max(total.peakKb, r.peakKb);
        total.ok &= r.ok;
    }
    return total;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

QString lumoraDb()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lumora-db");
}

// A fresh database with one album; its path and the album's identifier.
std::pair<QString, QString> freshAlbum(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString db = folder + QStringLiteral("/Mnemo.mdb");
    spawn({lumoraDb(), QStringLiteral("create"), db});
    const QString idFile = folder + QStringLiteral("/album.txt");
    spawn({lumoraDb(), QStringLiteral("add-album"), db, QStringLiteral("Bench")}, idFile);
    QFile f(idFile);
    f.open(QIODevice::ReadOnly);
    return {db, QString::fromUtf8(f.readAll()).trimmed()};
}

// 12-megapixel pictures (4000 x 3000) cut from the largest photograph of mate-backgrounds at
// eight places, written in `format`, repeated under numbered names (hard links).
QStringList makeLargePictures(const QString &folder, int count, const QString &kind)
{
    QDir().mkpath(folder);
    const QImage source(
        QStringLiteral("/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg"));
    if (source.isNull())
        return {};
    QStringList distinct;
    for (int i = 0; i < std::min(count, 8); ++i) {
        QImage crop = source.copy((i * 1640 / 7), (i % 2) * 172, 4000, 3000)
                          .convertToFormat(QImage::Format_RGB888);
        if (i % 2)
            crop = crop.mirrored(true, false);
        const QString base = QStringLiteral("%1/base%2").arg(folder).arg(i);
        QString path;
        if (kind == QLatin1String("png")) {
            path = base + QStringLiteral(".png");
            crop.save(path, "PNG");
        } else if (kind == QLatin1String("tif")) {
            path = base + QStringLiteral(".tif");
            EngineBitmap bitmap;
            bitmap.setImage(crop, 24);
            engine::saveFile(bitmap, path, FormatTifLzw, 24);
        } else {
            // cjpeg makes the JPEGs, baseline or progressive, from a PPM of the crop.
            const QString ppm = base + QStringLiteral(".ppm");
            crop.save(ppm, "PPM");
            path = base + QStringLiteral(".jpg");
            QStringList args = {QStringLiteral("-quality"), QStringLiteral("90")};
            if (kind == QLatin1String("progressive"))
                args << QStringLiteral("-progressive");
            args << QStringLiteral("-outfile") << path << ppm;
            QProcess::execute(QStringLiteral("cjpeg"), args);
            QFile::remove(ppm);
        }
        distinct << path;
    }
    QStringList files;
    const QString extension = kind == QLatin1String("png")   ? QStringLiteral("png")
                              : kind == QLatin1String("tif") ? QStringLiteral("tif")
                                                             : QStringLiteral("jpg");
    for (int i = 0; i < count; ++i) {
        const QString target = QStringLiteral("%1/photo%2.%3")
                                   .arg(folder)
                                   .arg(i, 4, 10, QLatin1Char('0'))
                                   .arg(extension);
        if (::link(QFile::encodeName(distinct[i % distinct.size()]).constData(),
                   QFile::encodeName(target).constData()) != 0)
            QFile::copy(distinct[i % distinct.size()], target);
        files << target;
    }
    return files;
}

// The peer of a copy without thumbnail: each file's bytes stored as one blob in a table of
// its own, with the settings the picture database uses, one transaction a file.
QStringList bareSqliteCommand(const QString &db, const QStringList &files)
{
    return QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--bare-sqlite"),
                       db} +
           files;
}

int bareSqlite(const QString &dbPath, const QStringList &files)
{
    QFile::remove(dbPath);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(dbPath).constData(), &db) != SQLITE_OK)
        return 1;
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                 "CREATE TABLE t (name TEXT, data BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QByteArray name = path.toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob64(insert, 2, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return 0;
}

// A database with `count` pictures in one album, written directly (records and links only):
// the listing's subject.
QString makeListing(const QString &folder, int count, QString *album)
{
    const auto [db, id] = freshAlbum(folder);
    *album = id;
    sqlite3 *h = nullptr;
    sqlite3_open(QFile::encodeName(db).constData(), &h);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *record = nullptr, *link = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO VT_PICINFO (PICID, NAME, SOURCE, SOURCETYPE) "
                       "VALUES (?, ?, ?, 1)",
                       -1, &record, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES (?, ?, ?)",
                       -1, &link, nullptr);
    const QByteArray albumId = id.toUtf8();
    for (int i = 0; i < count; ++i) {
        const QByteArray pic = QByteArray::number(100000 + i);
        const QByteArray name = "photo" + QByteArray::number(i);
        const QByteArray source = "/home/user/Pictures/photo" + QByteArray::number(i) + ".jpg";
        const QByteArray key = QByteArray::number(1000000 + i * 7);
        sqlite3_bind_text(record, 1, pic.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(record, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(record, 3, source.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(record);
        sqlite3_reset(record);
        sqlite3_bind_text(link, 1, albumId.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(link, 2, pic.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(link, 3, key.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(link);
        sqlite3_reset(link);
    }
    sqlite3_finalize(record);
    sqlite3_finalize(link);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    return db;
}

struct Row
{
    std::string name;
    std::function<Run()> ours;
    std::string peerName;
    std::function<Run()> peer;
    std::function<void()> before; // fresh state, not timed
    std::vector<double> oursTimes, peerTimes;
    long oursPeak = 0, peerPeak = 0;
    bool failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--bare-sqlite") {
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return bareSqlite(QString::fromLocal8Bit(argv[2]), files);
    }
    QCoreApplication app(argc, argv);
    const int photos = bench::photoCount(200);
    const int rounds = envInt("LUMORA_BENCH_ROUNDS", 5);
    const int listing = envInt("LUMORA_BENCH_LISTING", 50000);
    for (const char *tool : {"vipsthumbnail", "djpeg", "cjpeg", "sqlite3", "cp"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "import_bench: %s is missing (scripts/install-deps)\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    std::printf("preparing %d pictures of 12 MP (%d cores)...\n", photos,
                QThread::idealThreadCount());
    std::fflush(stdout);
    const QStringList baseline = makeLargePictures(dir.filePath("baseline"), photos, "baseline");
    const QStringList progressive =
        makeLargePictures(dir.filePath("progressive"), photos, "progressive");
    QStringList others = makeLargePictures(dir.filePath("png"), std::max(1, photos / 5), "png");
    others += makeLargePictures(dir.filePath("tif"), std::max(1, photos / 5), "tif");
    if (baseline.size() < photos) {
        std::fprintf(stderr, "import_bench: the photographs of mate-backgrounds are missing\n");
        return 1;
    }
    const QString work = dir.filePath("work");
    const QString thumbs = dir.filePath("thumbs");
    QString db, album;
    auto fresh = [&] {
        std::tie(db, album) = freshAlbum(work);
        QDir(thumbs).removeRecursively();
        QDir().mkpath(thumbs);
    };
    auto addFiles = [&](const QStringList &flags, const QStringList &files) {
        return QStringList{lumoraDb(), QStringLiteral("add-files"), db, album} + flags + files;
    };
    auto vips = [&](const QStringList &files) {
        return QStringList{QStringLiteral("vipsthumbnail"), QStringLiteral("--size"),
                           QStringLiteral("200x143"), QStringLiteral("-o"),
                           thumbs + QStringLiteral("/%s.jpg")} +
               files;
    };
    // djpeg -scale 1/8 piped into cjpeg, one pair a file (the pipe through a shell of its own).
    auto djpegCjpeg = [&](const QStringList &files) {
        std::vector<QStringList> commands;
        for (int i = 0; i < files.size(); ++i)
            commands.push_back({QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("djpeg -scale 1/8 \"$1\" | cjpeg -outfile \"$2\""),
                                QStringLiteral("sh"), files[i],
                                QStringLiteral("%1/%2.jpg").arg(thumbs).arg(i)});
        return sequence(commands);
    };
    const QStringList thumbnails = {QStringLiteral("--copy"), QStringLiteral("--thumbnails")};

    // The export's subject: the baseline JPEGs stored as copies (kind 3), their identifiers.
    const QString exportFolder = dir.filePath("export");
    const auto [exportDb, exportAlbum] = freshAlbum(exportFolder);
    const int exportCount = std::min<int>(photos, int(baseline.size()));
    spawn(QStringList{lumoraDb(), QStringLiteral("add-files"), exportDb, exportAlbum,
                      QStringLiteral("--copy")} +
          baseline.mid(0, exportCount));
    const QString listed = exportFolder + QStringLiteral("/pictures.txt");
    spawn({lumoraDb(), QStringLiteral("pictures"), exportDb, exportAlbum}, listed);
    QStringList exportIds;
    {
        QFile f(listed);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.isEmpty())
                exportIds << QString::fromUtf8(line.split('\t').value(0));
        }
    }
    const QString exported = dir.filePath("exported");
    QDir().mkpath(exported);

    QString listingAlbum;
    const QString listingDb = makeListing(dir.filePath("listing"), listing, &listingAlbum);
    const QString listingSql =
        QStringLiteral("SELECT l.PICID, l.ORDERINDEX, p.SOURCETYPE, p.NAME, p.SOURCE FROM "
                       "VT_ALBUMPICS l LEFT JOIN VT_PICINFO p ON p.rowid = (SELECT MIN(rowid) "
                       "FROM VT_PICINFO WHERE PICID = l.PICID) WHERE l.ALBUMID = '%1' ORDER BY "
                       "l.ORDERINDEX, l.rowid")
            .arg(listingAlbum);
    const QString bareDb = dir.filePath("bare.db");

    std::vector<Row> rows;
    rows.push_back({"add-files --copy --thumbnails, baseline JPEGs",
                    [&] { return spawn(addFiles(thumbnails, baseline)); }, "vipsthumbnail",
                    [&] { return spawn(vips(baseline)); }, fresh});
    rows.push_back({"add-files --copy --thumbnails, baseline JPEGs",
                    [&] { return spawn(addFiles(thumbnails, baseline)); },
                    "djpeg -scale 1/8 | cjpeg per file", [&] { return djpegCjpeg(baseline); },
                    fresh});
    rows.push_back({"add-files --copy --thumbnails, progressive JPEGs",
                    [&] { return spawn(addFiles(thumbnails, progressive)); }, "vipsthumbnail",
                    [&] { return spawn(vips(progressive)); }, fresh});
    rows.push_back({"add-files --copy --thumbnails, PNG + TIFF",
                    [&] { return spawn(addFiles(thumbnails, others)); }, "vipsthumbnail",
                    [&] { return spawn(vips(others)); }, fresh});
    rows.push_back({"add-files --copy, baseline JPEGs",
                    [&] { return spawn(addFiles({QStringLiteral("--copy")}, baseline)); },
                    "bare SQLite blobs of the same bytes",
                    [&] { return spawn(bareSqliteCommand(bareDb, baseline)); }, fresh});
    rows.push_back(
        {"four add-files processes on quarters",
         [&] {
             std::vector<QStringList> four;
             const int quarter = int((baseline.size() + 3) / 4);
             for (int q = 0; q < 4; ++q)
                 four.push_back(addFiles(thumbnails, baseline.mid(q * quarter, quarter)));
             return parallel(four);
         },
         "one add-files process", [&] { return spawn(addFiles(thumbnails, baseline)); }, fresh});
    rows.push_back(
        {"lumora-db pictures of " + std::to_string(listing),
         [&] {
             return spawn({lumoraDb(), QStringLiteral("pictures"), listingDb, listingAlbum});
         },
         "sqlite3, the same ordered join",
         [&] {
             return spawn({QStringLiteral("sqlite3"), listingDb, listingSql});
         },
         {}});
    rows.push_back({"lumora-db export, one call per stored JPEG",
                    [&] {
                        std::vector<QStringList> calls;
                        for (int i = 0; i < exportIds.size(); ++i)
                            calls.push_back({lumoraDb(), QStringLiteral("export"), exportDb,
                                             exportIds[i],
                                             QStringLiteral("%1/%2.jpg").arg(exported).arg(i)});
                        return sequence(calls);
                    },
                    "cp of the same files",
                    [&] {
                        std::vector<QStringList> calls;
                        for (int i = 0; i < exportCount; ++i)
                            calls.push_back({QStringLiteral("cp"), baseline[i],
                                             QStringLiteral("%1/%2.jpg").arg(exported).arg(i)});
                        return sequence(calls);
                    },
                    {}});
    rows.push_back({"add-files --copy --thumbnails, baseline, all cores",
                    [&] { return spawn(addFiles(thumbnails, baseline)); },
                    "the same on one thread (LUMORA_IMPORT_THREADS=1)",
                    [&] {
                        return spawn(addFiles(thumbnails, baseline), QString(),
                                     {QStringLiteral("LUMORA_IMPORT_THREADS=1")});
                    },
                    fresh});

    // Interleaved: every row once per round, ours and the peer's in turns.
    for (int round = 0; round < rounds; ++round) {
        for (Row &row : rows) {
            for (int side = 0; side < 2; ++side) {
                const bool oursFirst = round % 2 == 0;
                const bool ours = (side == 0) == oursFirst;
                if (row.before)
                    row.before();
                const Run r = ours ? row.ours() : row.peer();
                row.failed |= !r.ok;
                (ours ? row.oursTimes : row.peerTimes).push_back(r.seconds);
                long &peak = ours ? row.oursPeak : row.peerPeak;
                peak = std::max(peak, r.peakKb);
            }
        }
        std::printf("round %d of %d done\n", round + 1, rounds);
        std::fflush(stdout);
    }
    std::printf("\n%d cores; %d baseline and %d progressive JPEGs of 12 MP, %d PNG + TIFF of 12 "
                "MP; medians of %d rounds\n",
                QThread::idealThreadCount(), int(baseline.size()), int(progressive.size()),
                int(others.size()), rounds);
    std::printf("%-52s %9s %9s  %-44s %9s %9s %6s\n", "work", "lumora s", "peak MB", "peer",
                "peer s", "peak MB", "ratio");
    for (const Row &row : rows) {
        const double a = median(row.oursTimes), b = median(row.peerTimes);
        std::printf("%-52s %9.3f %9.1f  %-44s %9.3f %9.1f %6.2f%s\n", row.name.c_str(), a,
                    row.oursPeak / 1024.0, row.peerName.c_str(), b, row.peerPeak / 1024.0,
                    b > 0 ? a / b : 0.0, row.failed ? "  (a run failed)" : "");
    }
    return 0;
}
