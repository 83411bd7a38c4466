// The command-line tool, run as a real process on real files.
#include "database/database.h"
#include "store/albumpicset.h"
#include "store/picinfoset.h"

#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include <sys/stat.h>

using namespace lumora;

namespace {

struct Result
{
    int code;
    QString out;
    QString err;
};

class LumoraDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useLibraryStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath("Mnemo.mdb");
    }

    static QString tool() { return test::binDir() + "/lumora-db"; }

    Result run(const QStringList &args)
    {
        QByteArray out, err;
        const int code = test::runProgram(tool(), args, &out, &err);
        return {code, QString::fromUtf8(out), QString::fromUtf8(err)};
    }

    // As an ordinary user: with root rights permissions do not hold, so the tool then runs as
    // "nobody".
    Result runUnprivileged(const QStringList &args)
    {
        QString program;
        const QStringList argv = test::unprivileged(tool(), args, &program);
        QByteArray out, err;
        const int code = test::runProgram(program, argv, &out, &err);
        return {code, QString::fromUtf8(out), QString::fromUtf8(err)};
    }

    // The tool on a tmpfs of its own at `mountPoint` (scratch_mount.cpp), holding the files of
    // `source` and leaving `freeKb` free (-1: not filled); `left` receives the names of the
    // files there afterwards. Code 77: the file system could not be set up.
    Result runOnScratch(const QString &mountPoint, int sizeKb, int freeKb, bool readOnly,
                        const QString &source, const QStringList &args, QStringList *left)
    {
        EXPECT_TRUE(QDir().mkpath(mountPoint));
        QByteArray out, err;
        const int code =
            test::runProgram(test::binDir() + "/lumoradb_scratch_mount",
                             QStringList{mountPoint, QString::number(sizeKb),
                                         freeKb < 0 ? QStringLiteral("-") : QString::number(freeKb),
                                         readOnly ? QStringLiteral("ro") : QStringLiteral("rw"),
                                         source.isEmpty() ? QStringLiteral("-") : source, tool()} +
                                 args,
                             &out, &err);
        QString text = QString::fromUtf8(out);
        const qsizetype marker = text.indexOf("--- files\n");
        if (left) {
            *left =
                marker < 0 ? QStringList() : text.mid(marker + 10).split('\n', Qt::SkipEmptyParts);
            left->sort();
        }
        if (marker >= 0)
            text.truncate(marker);
        return {code, text, QString::fromUtf8(err)};
    }

    static void setMode(const QString &path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    }

    // Hands a file or folder to the user runUnprivileged() runs as.
    static void giveToUnprivileged(const QString &path)
    {
        if (test::runningAsRoot()) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
    }

    QTemporaryDir m_dir;
    QString m_db;
};

} // namespace

TEST_F(LumoraDbTest, CreateAddAndListAlbums)
{
    Result r = run({"create", m_db});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    r = run({"albums", m_db});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "000\tbbbbb\t2\tDeleted Pictures\n");

    r = run({"add-album", m_db, "Grüße aus Köln", "--type", "1", "--description", "Summer"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString id = r.out.trimmed();
    EXPECT_TRUE(QRegularExpression("^[a-z]{4}$").match(id).hasMatch()) << r.out.toStdString();
    r = run({"add-album", m_db, "Tab\there\\and\nnewline"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString second = r.out.trimmed();

    r = run({"albums", m_db});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("000\tbbbbb\t2\tDeleted Pictures\n"
                                    "%1\tbbbbc\t1\tGrüße aus Köln\n"
                                    "%2\tbbbbd\t0\tTab\\there\\\\and\\nnewline\n")
                         .arg(id, second));
    EXPECT_EQ(test::rowsOf(m_db, "SELECT Description FROM VT_ALBUMS WHERE ALBUMID = ?", {id}),
              QStringList{"Summer"});

    // The name is taken, in any letter case: message 104, nothing added.
    r = run({"add-album", m_db, "GRÜSSE AUS KÖLN"});
    EXPECT_EQ(r.code, 0) << "a different name (SS is not ß)";
    r = run({"add-album", m_db, "grüße aus köln"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("There is already an album named \"grüße aus köln\""))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(test::rowsOf(m_db, "SELECT count(*) FROM VT_ALBUMS"), QStringList{"4"});

    r = run({"check", m_db});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "ok\n");
}

TEST_F(LumoraDbTest, PicturesInAlbumOrder)
{
    ASSERT_EQ(run({"create", m_db}).code, 0);
    {
        Database db;
        db.open(m_db);
        db.exec("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX) "
                "VALUES ('abcd', 'Mixed', 0, 'bbbbc')");
        CAlbumPicSet links(&db);
        CPicInfoSet pictures(&db);
        const struct
        {
            const char *id, *name, *source;
            qint16 type;
        } rows[] = {{"ccccc", "Sea", "/p/sea.jpg", SourceFile},
                    {"aaaaa", "Web find", "http://example.org/a.png", SourceWeb},
                    {"bbbbb", "Camera", "QV-10A", SourceCamera}};
        for (const auto &row : rows) {
            PictureRecord p;
            p.name = row.name;
            p.source = row.source;
            p.sourceType = row.type;
            ASSERT_TRUE(pictures.put(row.id, p));
            ASSERT_TRUE(links.appendPicture("abcd", row.id));
        }
        ASSERT_TRUE(links.movePicture("abcd", "bbbbb", "abcd", "bbbbaz"));
        ASSERT_TRUE(links.appendPicture("abcd", "ghost")); // a link without a record
    }
    const Result r = run({"pictures", m_db, "abcd"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "bbbbb\tbbbbaz\t2\tCamera\tQV-10A\n"
                     "ccccc\tbbbbb\t1\tSea\t/p/sea.jpg\n"
                     "aaaaa\tbbbbc\t4\tWeb find\thttp://example.org/a.png\n"
                     "ghost\tbbbbd\t\t\t\n");

    // An album that is not there is an error, not an empty album.
    const Result unknown = run({"pictures", m_db, "none"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_TRUE(unknown.err.contains("has no album none")) << unknown.err.toStdString();
}

TEST_F(LumoraDbTest, UsageErrorsExitWithTwo)
{
    ASSERT_EQ(run({"create", m_db}).code, 0);
    const std::vector<QStringList> cases = {
        {},
        {"explode", m_db},
        {"albums"},
        {"albums", m_db, "extra"},
        {"add-album", m_db},
        {"add-album", m_db, "   "},
        {"add-album", m_db, "A", "--type"},
        {"add-album", m_db, "A", "--type", "x"},
        {"add-album", m_db, "A", "--type", "7"},
        {"add-album", m_db, "A", "--colour", "red"},
        {"pictures", m_db},
    };
    for (const QStringList &args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage: lumora-db")) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(test::rowsOf(m_db, "SELECT count(*) FROM VT_ALBUMS"), QStringList{"1"});
    // A name that looks like an option is still a name after "--".
    const Result r = run({"add-album", m_db, "--", "--type"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

TEST_F(LumoraDbTest, HelpAndVersionAnswerWithoutADatabase)
{
    Result r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains("lumora-db add-files DB ALBUMID")) << r.err.toStdString();
    for (const char *option : {"--version", "-v"}) {
        r = run({option});
        EXPECT_EQ(r.code, 0) << option;
        EXPECT_TRUE(r.out.startsWith("lumora-db (")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Build: ")) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST_F(LumoraDbTest, FailuresExitWithOneAndSayWhy)
{
    // An existing file is never replaced by create.
    ASSERT_EQ(run({"create", m_db}).code, 0);
    const QByteArray created = test::fileBytes(m_db);
    Result r = run({"create", m_db});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Database error:\ncannot create the database file"))
        << r.err.toStdString();
    EXPECT_EQ(test::fileBytes(m_db), created);

    r = run({"albums", m_dir.filePath("missing.mdb")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Database error:\nunable to open database file"))
        << r.err.toStdString();
    r = run({"add-album", m_dir.filePath("no/folder/Mnemo.mdb"), "A"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("unable to open database file")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.filePath("no")));

    const QString junk = m_dir.filePath("junk.mdb");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, '#'));
    }
    for (const QString &verb : {QString("check"), QString("albums")}) {
        r = run({verb, junk});
        EXPECT_EQ(r.code, 1) << verb.toStdString();
        EXPECT_TRUE(r.err.contains("Database error:\nfile is not a database"))
            << r.err.toStdString();
    }
    r = run({"add-album", junk, "A"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(test::fileBytes(junk), QByteArray(5000, '#'));

    // A database lacking a table is damaged.
    {
        Database db;
        db.open(m_db);
        db.exec("DROP TABLE VT_BLOB");
    }
    r = run({"check", m_db});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "the table VT_BLOB is missing\n");
    EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();
    r = run({"albums", m_db});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("no such table: VT_BLOB")) << r.err.toStdString();
}

TEST_F(LumoraDbTest, AReadOnlyFileIsReadButNotWritten)
{
    const QString folder = m_dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/Mnemo.mdb";
    ASSERT_EQ(run({"create", path}).code, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = test::fileBytes(path);

    QString program;
    QByteArray out, err;
    QStringList args = test::unprivileged(tool(), {"add-album", path, "Holiday"}, &program);
    EXPECT_EQ(test::runProgram(program, args, &out, &err), 1);
    EXPECT_TRUE(
        QString::fromUtf8(err).contains("Database error:\nattempt to write a readonly database"))
        << err.toStdString();
    EXPECT_EQ(test::fileBytes(path), before);

    args = test::unprivileged(tool(), {"albums", path}, &program);
    EXPECT_EQ(test::runProgram(program, args, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(QString::fromUtf8(out), "000\tbbbbb\t2\tDeleted Pictures\n");
    EXPECT_EQ(test::fileBytes(path), before);
}

TEST_F(LumoraDbTest, AReadOnlyOpenLeavesNothingThatTurnsAWriterAway)
{
    // The engine gives the log and the index that a read makes the file's permissions: made for
    // a read-only file, they stayed read-only once the file was writable again.
    struct Reader
    {
        const char *who;
        bool unprivileged;
    };
    std::vector<Reader> readers = {{"owner", true}};
    if (test::runningAsRoot())
        readers.push_back({"root", false});
    setMode(m_dir.path(), 0755);
    for (const Reader &reader : readers) {
        const QString folder = m_dir.filePath(reader.who);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/Mnemo.mdb";
        ASSERT_EQ(run({"create", path}).code, 0);
        giveToUnprivileged(folder);
        giveToUnprivileged(path);
        setMode(path, 0444);

        const Result read =
            reader.unprivileged ? runUnprivileged({"albums", path}) : run({"albums", path});
        ASSERT_EQ(read.code, 0) << reader.who << ": " << read.err.toStdString();
        EXPECT_EQ(read.out, "000\tbbbbb\t2\tDeleted Pictures\n");
        for (const char *suffix : {"-wal", "-shm"}) {
            struct stat st = {};
            if (::stat(QFile::encodeName(path + suffix).constData(), &st) == 0) {
                EXPECT_TRUE(st.st_mode & S_IWUSR)
                    << reader.who << ": " << suffix << " has mode " << std::oct << st.st_mode;
            }
        }

        setMode(path, 0644);
        const Result write = runUnprivileged({"add-album", path, "Holiday"});
        EXPECT_EQ(write.code, 0) << reader.who << ": " << write.err.toStdString();
        const Result after = runUnprivileged({"albums", path});
        EXPECT_TRUE(after.out.contains("\tHoliday\n"))
            << reader.who << ": " << after.err.toStdString();
    }
}

TEST_F(LumoraDbTest, ADatabaseInAFolderThatCannotBeWrittenIsRead)
{
    // Three states of a file as they are found on read-only media or in a folder without write
    // permission: closed; copied while a program had changes in its log (log and index); and
    // a log with changes but no index, which the engine cannot read without making one.
    setMode(m_dir.path(), 0755);
    const QString made = m_dir.filePath("made/Mnemo.mdb");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("made")));
    ASSERT_EQ(run({"create", made}).code, 0);
    ASSERT_EQ(run({"add-album", made, "Trip"}).code, 0);
    const auto copyInto = [](const QString &folder, const QString &from,
                             const QStringList &suffixes) {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &suffix : suffixes)
            ASSERT_TRUE(QFile::copy(from + suffix, folder + "/Mnemo.mdb" + suffix));
    };
    copyInto(m_dir.filePath("closed"), made, {""});
    {
        // A program that has written and not yet checkpointed.
        Database writer;
        writer.open(made);
        writer.exec("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX) "
                    "VALUES ('pend', 'Pending', 0, 'bbbbz')");
        ASSERT_GT(QFileInfo(made + "-wal").size(), 0);
        copyInto(m_dir.filePath("log"), made, {"", "-wal", "-shm"});
        copyInto(m_dir.filePath("log without index"), made, {"", "-wal"});
    }
    struct State
    {
        const char *name;
        int code;
        const char *shows; // on standard output, or on standard error when it fails
    };
    const State states[] = {
        {"closed", 0, "\tTrip\n"},
        {"log", 0, "pend\tbbbbz\t0\tPending\n"},
        {"log without index", 1, "log without index/Mnemo.mdb-wal holds changes"},
    };
    for (const State &state : states) {
        const QString source = m_dir.filePath(state.name);
        const QStringList files = QDir(source).entryList(QDir::Files, QDir::Name);
        const auto expect = [&](const Result &r, const char *where) {
            EXPECT_EQ(r.code, state.code)
                << where << ", " << state.name << ": " << r.err.toStdString();
            EXPECT_TRUE((state.code == 0 ? r.out : r.err).contains(state.shows))
                << where << ", " << state.name << ": " << r.out.toStdString()
                << r.err.toStdString();
        };

        // A folder without write permission, for a user to whom permissions apply.
        const QString folder = m_dir.filePath(QStringLiteral("folder %1").arg(state.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &f : files)
            ASSERT_TRUE(QFile::copy(source + "/" + f, folder + "/" + f));
        const QByteArray before = test::fileBytes(folder + "/Mnemo.mdb");
        setMode(folder, 0555);
        const Result inFolder = runUnprivileged({"albums", folder + "/Mnemo.mdb"});
        expect(inFolder, "folder");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), files) << state.name;
        EXPECT_EQ(test::fileBytes(folder + "/Mnemo.mdb"), before) << state.name;
        setMode(folder, 0755);

        // Read-only media, where not even root can write.
        const QString media = m_dir.filePath(QStringLiteral("media %1").arg(state.name));
        QStringList left;
        const Result onMedia =
            runOnScratch(media, 1024, -1, true, source, {"albums", media + "/Mnemo.mdb"}, &left);
        if (onMedia.code == 77) {
            std::cout << "[  SKIPPED ] read-only media: " << onMedia.err.toStdString();
            continue;
        }
        if (state.code != 0) {
            // The message names the log on the media.
            EXPECT_TRUE(onMedia.err.contains(media + "/Mnemo.mdb-wal holds changes"))
                << onMedia.err.toStdString();
        }
        EXPECT_EQ(onMedia.code, state.code) << state.name << ": " << onMedia.err.toStdString();
        if (state.code == 0) {
            EXPECT_TRUE(onMedia.out.contains(state.shows)) << state.name;
        }
        EXPECT_EQ(left, files) << state.name;
    }
}

TEST_F(LumoraDbTest, AFullDiskIsSaidToBeFull)
{
    // The engine calls a full disk "disk I/O error" when the index of the log cannot grow.
    const QString source = m_dir.filePath("made");
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_EQ(run({"create", source + "/Mnemo.mdb"}).code, 0);
    const struct
    {
        const char *verb;
        int freeKb;
    } cases[] = {
        {"create", 0}, {"create", 12}, {"create", 24}, {"add-album", 0}, {"add-album", 12}};
    for (const auto &c : cases) {
        const bool create = QLatin1String(c.verb) == QLatin1String("create");
        const QString disk = m_dir.filePath(QStringLiteral("disk %1 %2").arg(c.verb).arg(c.freeKb));
        QStringList args = {c.verb, disk + "/Mnemo.mdb"};
        if (!create)
            args << "Holiday";
        QStringList left;
        const Result r =
            runOnScratch(disk, 512, c.freeKb, false, create ? QString() : source, args, &left);
        if (r.code == 77)
            GTEST_SKIP() << "no file system of its own: " << r.err.toStdString();
        const std::string what =
            QStringLiteral("%1 with %2 KB free: ").arg(c.verb).arg(c.freeKb).toStdString() +
            r.err.toStdString();
        EXPECT_EQ(r.code, 1) << what;
        EXPECT_TRUE(r.err.contains("Database error:\ndatabase or disk is full")) << what;
        EXPECT_FALSE(r.err.contains("I/O")) << what;
        if (create) {
            EXPECT_EQ(left, QStringList()) << what; // no half-made database
        }
    }
}

TEST_F(LumoraDbTest, CheckNamesEveryBrokenRule)
{
    // A sound database as the tool makes it: two pictures, stored with thumbnails, the first
    // in several segments.
    ASSERT_EQ(run({"create", m_db}).code, 0);
    const QString album = run({"add-album", m_db, "Trip"}).out.trimmed();
    const QString files = m_dir.filePath("files");
    ASSERT_TRUE(QDir().mkpath(files));
    {
        QImage noise(320, 240, QImage::Format_RGB32);
        quint32 seed = 1;
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                noise.setPixel(x, y, seed >> 8);
            }
        }
        ASSERT_TRUE(noise.save(files + "/a-noise.png"));
        QImage plain(40, 30, QImage::Format_RGB32);
        plain.fill(Qt::darkCyan);
        ASSERT_TRUE(plain.save(files + "/b-plain.png"));
    }
    Result r = run({"add-files", m_db, album, "--copy", "--thumbnails", files});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList ids = test::rowsOf(
        m_db, "SELECT l.PICID FROM VT_ALBUMPICS l JOIN VT_PICINFO p ON p.PICID = l.PICID "
              "ORDER BY p.NAME");
    ASSERT_EQ(ids.size(), 2);
    const QString big = ids[0], small = ids[1];
    const QStringList segments =
        test::rowsOf(m_db,
                     "SELECT BLOB_SEGMENT_NO FROM VT_BLOB WHERE BLOB_PERSON_ID = ? AND "
                     "BLOB_IMAGE_ID = '0' ORDER BY CAST(BLOB_SEGMENT_NO AS INTEGER)",
                     {big});
    ASSERT_GE(segments.size(), 3);
    const QString lastSegment = segments.last();
    const QString total = test::rowsOf(m_db,
                                       "SELECT BLOB_TOTAL_SIZE FROM VT_BLOB WHERE "
                                       "BLOB_PERSON_ID = ? AND BLOB_IMAGE_ID = '0' LIMIT 1",
                                       {big})
                              .value(0);
    r = run({"check", m_db});
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out, "ok\n");
    const QByteArray sound = test::fileBytes(m_db);

    struct Case
    {
        const char *what;
        QStringList sql; // ? is the big picture, the small one, the album, as far as used
        QStringList problems;
    };
    const QString segment1 = "BLOB_PERSON_ID = ?1 AND BLOB_IMAGE_ID = '0' AND "
                             "BLOB_SEGMENT_NO = '1'";
    const QString image0 = QStringLiteral("damaged image: %1 image 0: ").arg(big);
    const std::vector<Case> cases = {
        {"no Deleted Pictures",
         {"DELETE FROM VT_ALBUMS WHERE ALBUMID = '000'"},
         {"Deleted Pictures missing: no album 000"}},
        {"two albums with one identifier",
         {"INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX) "
          "VALUES (?3, 'Again', 0, 'bbbbz')"},
         {QStringLiteral("duplicate album identifier: %1 (2 albums)").arg(album)}},
        {"two picture records with one identifier",
         {"INSERT INTO VT_PICINFO (PICID, NAME) VALUES (?2, 'Again')"},
         {QStringLiteral("duplicate picture identifier: %1 (2 records)").arg(small)}},
        {"a segment missing in the middle",
         {"DELETE FROM VT_BLOB WHERE " + segment1},
         {image0 + QStringLiteral("segment 1 is missing (the image has %1 bytes, the segments "
                                  "before it 65536)")
                       .arg(total)}},
        {"the last segment missing",
         {QStringLiteral("DELETE FROM VT_BLOB WHERE BLOB_PERSON_ID = ?1 AND BLOB_IMAGE_ID = '0' "
                         "AND BLOB_SEGMENT_NO = '%1'")
              .arg(lastSegment)},
         {image0 + QStringLiteral("segment %1 is missing (the image has %2 bytes, the segments "
                                  "before it %3)")
                       .arg(lastSegment, total)
                       .arg(lastSegment.toLongLong() * 65536)}},
        {"an empty segment",
         {"UPDATE VT_BLOB SET BLOB_SEGMENT = zeroblob(0) WHERE " + segment1},
         {image0 + "segment 1 is empty"}},
        {"a segment at the wrong place",
         {"UPDATE VT_BLOB SET BLOB_SEG_OFFSET = '100' WHERE " + segment1},
         {image0 + "segment 1 starts at byte \"100\", not at byte 65536"}},
        {"segments reaching past the size",
         {"UPDATE VT_BLOB SET BLOB_TOTAL_SIZE = '70000' WHERE BLOB_PERSON_ID = ?1 AND "
          "BLOB_IMAGE_ID = '0'"},
         {image0 + "segment 1 reaches past the image's 70000 bytes"}},
        {"a link to a missing album",
         {"UPDATE VT_ALBUMPICS SET ALBUMID = 'zzzz' WHERE PICID = ?2"},
         {QStringLiteral("link to a missing album: picture %1 in album zzzz").arg(small)}},
        {"a link to a missing picture",
         {"DELETE FROM VT_PICINFO WHERE PICID = ?2", "DELETE FROM VT_BLOB WHERE "
                                                     "BLOB_PERSON_ID = ?2"},
         {QStringLiteral("link to a missing picture: picture %1 in album %2").arg(small, album)}},
        {"a picture record without its image",
         {"DELETE FROM VT_BLOB WHERE BLOB_PERSON_ID = ?2 AND BLOB_IMAGE_ID = '0'"},
         {QStringLiteral("picture without its image: %1 has no stored image 0").arg(small)}},
        {"a picture in no album",
         {"DELETE FROM VT_ALBUMPICS WHERE PICID = ?2"},
         {QStringLiteral("picture in no album: %1").arg(small)}},
        {"a picture in two albums",
         {"INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES ('000', ?2, 'bbbbb')"},
         {QStringLiteral("picture linked 2 times: %1 (albums 000, %2)").arg(small, album)}},
        {"an image without its picture",
         {"INSERT INTO VT_BLOB (BLOB_PERSON_ID, BLOB_IMAGE_ID, BLOB_SEGMENT_NO, BLOB_FORMAT, "
          "BLOB_SEGMENT, BLOB_SEG_OFFSET, BLOB_TOTAL_SIZE) "
          "VALUES ('qqqqq', '2', '0', char(3), x'ffd8', '0', '2')"},
         {"image without its picture: qqqqq image 2"}},
    };
    for (const Case &c : cases) {
        {
            QFile f(m_db);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(sound);
        }
        {
            Database db;
            db.open(m_db);
            for (const QString &sql : c.sql) {
                Statement s(db, sql);
                const QVariantList all = {big, small, album};
                for (int i = 1; i <= s.parameterCount(); ++i)
                    s.bindText(i, all[i - 1].toString());
                s.run();
            }
        }
        r = run({"check", m_db});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), c.problems) << c.what;
        EXPECT_TRUE(r.err.contains("damaged")) << c.what << ": " << r.err.toStdString();
    }
}

// bin/lumora-db answers listings and exports of stored JPEGs itself and hands everything else
// to libexec/lumora/lumora-db. Whichever answers, the answer is the same.
class LumoraDbAnswersTest : public LumoraDbTest
{
protected:
    static QString everyVerb() { return test::binDir() + "/../libexec/lumora/lumora-db"; }

    struct Answer
    {
        int code;
        QByteArray out, err, written;
        bool exists;
    };

    // One program's answer to the command line; `target` is the file it may write, removed
    // first.
    static Answer answer(const QString &program, const QStringList &args, const QString &target)
    {
        QFile::remove(target);
        Answer a;
        a.code = test::runProgram(program, args, &a.out, &a.err);
        a.exists = QFile::exists(target);
        a.written = a.exists ? test::fileBytes(target) : QByteArray();
        return a;
    }

    // A database with an album holding a stored baseline JPEG (with a thumbnail), a stored PNG,
    // a referenced JPEG, a stored JPEG whose header is damaged and a picture with a name in
    // many scripts; the identifiers by file name.
    std::map<QString, QString> makeAlbum(QString *album)
    {
        EXPECT_EQ(run({"create", m_db}).code, 0);
        *album = run({"add-album", m_db, "Mixed"}).out.trimmed();
        const QString files = m_dir.filePath("files");
        EXPECT_TRUE(QDir().mkpath(files));
        QImage image(320, 200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
        const QStringList stored = {"photo.jpg", "flat.png", "damaged.jpg",
                                    "Grüße, Ελλάδα, 日本.jpg"};
        for (const QString &name : stored)
            EXPECT_TRUE(image.save(files + "/" + name));
        EXPECT_TRUE(image.save(files + "/referenced.jpg"));
        QStringList paths;
        for (const QString &name : stored)
            paths << files + "/" + name;
        Result r = run(QStringList{"add-files", m_db, *album, "--copy", "--thumbnails"} + paths);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        r = run({"add-files", m_db, *album, files + "/referenced.jpg"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        std::map<QString, QString> ids;
        for (const QString &line :
             run({"pictures", m_db, *album}).out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split('\t');
            ids[QFileInfo(f[4]).fileName()] = f[0];
        }
        // A frame header of 12-bit samples, which the engine cannot read.
        Database db;
        db.open(m_db);
        db.exec("UPDATE VT_BLOB SET BLOB_SEGMENT = CAST(X'FFD8FFC000110C' || "
                "substr(BLOB_SEGMENT, 8) AS BLOB) WHERE BLOB_PERSON_ID = ? AND "
                "BLOB_IMAGE_ID = '0' AND BLOB_SEGMENT_NO = '0'",
                {ids["damaged.jpg"]});
        return ids;
    }
};

TEST_F(LumoraDbAnswersTest, EitherProgramGivesTheSameAnswer)
{
    QString album;
    std::map<QString, QString> ids = makeAlbum(&album);
    ASSERT_EQ(ids.size(), 5u);
    const QString out = m_dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const QString jpg = out + "/x.jpg";
    const struct
    {
        const char *what;
        QStringList args;
        QString target;
    } cases[] = {
        {"the listing", {"pictures", m_db, album}, {}},
        {"an unknown album", {"pictures", m_db, "none"}, {}},
        {"an extra argument", {"pictures", m_db, album, "x"}, {}},
        {"an option", {"pictures", m_db, "--", album}, {}},
        {"a missing database", {"pictures", m_dir.filePath("missing.mdb"), album}, {}},
        {"a stored JPEG", {"export", m_db, ids["photo.jpg"], jpg}, jpg},
        {"its thumbnail", {"export", m_db, ids["photo.jpg"], "--image", "2", jpg}, jpg},
        {"upper-case extension",
         {"export", m_db, ids["photo.jpg"], out + "/X.JPEG"},
         out + "/X.JPEG"},
        {"a name in many scripts", {"export", m_db, ids["Grüße, Ελλάδα, 日本.jpg"], jpg}, jpg},
        {"a stored PNG as JPEG", {"export", m_db, ids["flat.png"], jpg}, jpg},
        {"a stored JPEG as PNG",
         {"export", m_db, ids["photo.jpg"], out + "/x.png"},
         out + "/x.png"},
        {"a referenced JPEG", {"export", m_db, ids["referenced.jpg"], jpg}, jpg},
        {"a damaged header", {"export", m_db, ids["damaged.jpg"], jpg}, jpg},
        {"no such image", {"export", m_db, ids["photo.jpg"], "--image", "5", jpg}, jpg},
        {"no such picture", {"export", m_db, "zzzzz", jpg}, jpg},
        {"a bad image number", {"export", m_db, ids["photo.jpg"], "--image", "-1", jpg}, jpg},
        {"no folder to write to",
         {"export", m_db, ids["photo.jpg"], out + "/no/x.jpg"},
         out + "/no/x.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer quick = answer(tool(), c.args, c.target);
        const Answer full = answer(everyVerb(), c.args, c.target);
        EXPECT_EQ(quick.code, full.code);
        EXPECT_EQ(quick.out, full.out);
        EXPECT_EQ(quick.err, full.err);
        EXPECT_EQ(quick.exists, full.exists);
        EXPECT_TRUE(quick.written == full.written);
    }

    // A link to a file: the file it names gets the picture, and the link stays.
    const QString linked = out + "/linked.jpg", link = out + "/link.jpg";
    for (const QString &program : {tool(), everyVerb()}) {
        SCOPED_TRACE(program.toStdString());
        QFile::remove(link);
        QFile::remove(linked);
        {
            QFile f(linked);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        ASSERT_TRUE(QFile::link(linked, link));
        QByteArray stdOut, stdErr;
        EXPECT_EQ(
            test::runProgram(program, {"export", m_db, ids["photo.jpg"], link}, &stdOut, &stdErr),
            0)
            << stdErr.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(test::fileBytes(linked) == test::fileBytes(m_dir.filePath("files/photo.jpg")));
    }

    // A file that cannot be written is left as it is, as an ordinary user finds it.
    const QString locked = out + "/locked.jpg";
    for (const QString &program : {tool(), everyVerb()}) {
        SCOPED_TRACE(program.toStdString());
        QFile::remove(locked);
        {
            QFile f(locked);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        setMode(m_dir.path(), 0755);
        setMode(out, 0777);
        setMode(locked, 0444);
        giveToUnprivileged(locked);
        QString runner;
        const QStringList args =
            test::unprivileged(program, {"export", m_db, ids["photo.jpg"], locked}, &runner);
        QByteArray stdOut, stdErr;
        EXPECT_EQ(test::runProgram(runner, args, &stdOut, &stdErr), 1) << stdErr.toStdString();
        EXPECT_TRUE(stdErr.contains("locked.jpg")) << stdErr.toStdString();
        EXPECT_EQ(test::fileBytes(locked), QByteArray("old"));
    }

    // The listing and the stored bytes, as they are.
    const Answer listing = answer(tool(), {"pictures", m_db, album}, QString());
    EXPECT_EQ(listing.out.count('\n'), 5);
    EXPECT_TRUE(listing.out.contains("\tGrüße, Ελλάδα, 日本\t")) << listing.out.toStdString();
    EXPECT_TRUE(answer(tool(), {"export", m_db, ids["photo.jpg"], jpg}, jpg).written ==
                test::fileBytes(m_dir.filePath("files/photo.jpg")));
    EXPECT_NE(answer(everyVerb(), {"export", m_db, ids["damaged.jpg"], jpg}, jpg).code, 0);

    // The verbs' program finds the imaging engine's coder module from libexec/ too: a Sun
    // raster file is written by GraphicsMagick.
    const QString ras = out + "/x.ras";
    const Answer written = answer(tool(), {"export", m_db, ids["photo.jpg"], ras}, ras);
    EXPECT_EQ(written.code, 0) << written.err.toStdString();
    EXPECT_TRUE(written.written.startsWith("\x59\xa6\x6a\x95"))
        << written.written.left(4).toHex().toStdString();
}

// The quick answers need nothing beside the program: a copy of it alone lists and exports, and
// says where the rest of its verbs should be.
TEST_F(LumoraDbAnswersTest, TheQuickAnswersNeedNothingElse)
{
    QString album;
    std::map<QString, QString> ids = makeAlbum(&album);
    const QString alone = m_dir.filePath("alone/bin/lumora-db");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("alone/bin")));
    ASSERT_TRUE(QFile::copy(tool(), alone));
    const QString jpg = m_dir.filePath("x.jpg");

    Answer a = answer(alone, {"--version"}, QString());
    EXPECT_EQ(a.code, 0);
    EXPECT_TRUE(a.out.startsWith("lumora-db (")) << a.out.toStdString();
    a = answer(alone, {"pictures", m_db, album}, QString());
    EXPECT_EQ(a.code, 0) << a.err.toStdString();
    EXPECT_TRUE(a.out == answer(tool(), {"pictures", m_db, album}, QString()).out);
    a = answer(alone, {"export", m_db, ids["photo.jpg"], jpg}, jpg);
    EXPECT_EQ(a.code, 0) << a.err.toStdString();
    EXPECT_TRUE(a.written == test::fileBytes(m_dir.filePath("files/photo.jpg")));

    a = answer(alone, {"albums", m_db}, QString());
    EXPECT_EQ(a.code, 1);
    EXPECT_TRUE(a.err.contains("alone/bin/../libexec/lumora/lumora-db: No such file"))
        << a.err.toStdString();
}
