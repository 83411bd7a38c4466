// The command-line tool, run as a real process on real files.
#include "store/albumpicset.h"
#include "store/database.h"
#include "store/picinfoset.h"

#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        CDatabase db;
        db.open(m_db);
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
    EXPECT_EQ(run({"pictures", m_db, "none"}).out, "");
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
        CDatabase db;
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
