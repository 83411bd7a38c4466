// Files that cannot serve as the picture database: each gives the database report with the
// engine's message and the operation's own message, the caller keeps running, and the file is
// left exactly as it was.
#include "database/database.h"
#include "store/albumset.h"
#include "store/dbreport.h"

#include "imaging/usermessage.h"

#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumora;
using lumora::test::MessageCapture;

namespace {

constexpr int kMsgOpenFailed = 103; // Failed to open the picture album

// The library's open: the database, then "Deleted Pictures" when it is missing.
bool openLibrary(Database &db, const QString &path)
{
    return runReported(
        [&] {
            db.open(path);
            CAlbumSet albums(&db);
            albums.doEnsureDeletedAlbum();
            return true;
        },
        kMsgOpenFailed);
}

class FailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useLibraryStrings();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    void expectReport(const std::vector<MessageCapture::Box> &boxes, const QString &engineMessage)
    {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains("Database error:\n" + engineMessage))
            << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains("Failed to open the picture album"))
            << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[0].severity, lumora::Severity::Warning);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FailureTest, FilesThatAreNoPictureDatabase)
{
    QByteArray emptyDatabase;
    {
        const QString other = m_dir.filePath("other.sqlite");
        Database raw;
        raw.create(other);
        raw.exec("DROP TABLE VT_ALBUMS");
        raw.exec("DROP TABLE VT_ALBUMPICS");
        raw.exec("DROP TABLE VT_PICINFO");
        raw.exec("DROP TABLE VT_BLOB");
        raw.exec("CREATE TABLE notes (text TEXT)");
        raw.exec("PRAGMA journal_mode = DELETE"); // as a file from elsewhere would be
        raw.close();
        emptyDatabase = test::fileBytes(other);
    }
    struct Case
    {
        const char *what;
        QString path;
        QString message;
    };
    const std::vector<Case> cases = {
        {"not a database", writeFile("text.mdb", QByteArray(10000, 't')), "file is not a database"},
        {"a database without the tables", writeFile("tables.mdb", emptyDatabase),
         "no such table: VT_ALBUMS, VT_ALBUMPICS, VT_PICINFO, VT_BLOB"},
        {"an empty file", writeFile("empty.mdb", QByteArray()), "no such table: VT_ALBUMS"},
        {"a missing folder", m_dir.filePath("no/such/folder/Mnemo.mdb"),
         "unable to open database file"},
        {"a missing file", m_dir.filePath("Mnemo.mdb"), "unable to open database file"},
        {"a folder", m_dir.path(), "unable to open database file"},
    };
    for (const Case &c : cases) {
        const QByteArray before = test::fileBytes(c.path);
        const bool existed = QFileInfo::exists(c.path);
        MessageCapture capture;
        Database db;
        EXPECT_FALSE(openLibrary(db, c.path)) << c.what;
        EXPECT_FALSE(db.isOpen()) << c.what;
        expectReport(capture.take(), c.message);
        EXPECT_EQ(test::fileBytes(c.path), before) << c.what;
        EXPECT_EQ(QFileInfo::exists(c.path), existed) << c.what;
        EXPECT_FALSE(QFile::exists(c.path + "-wal")) << c.what;
        EXPECT_FALSE(QFile::exists(c.path + "-shm")) << c.what;
    }
}

TEST_F(FailureTest, AReadOnlyFile)
{
    // Readable but not writable for whoever runs the open: with root rights the open runs in a
    // child process of an ordinary user, because permissions do not hold for root.
    const QString folder = m_dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/Mnemo.mdb";
    {
        Database db;
        db.create(path);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = test::fileBytes(path);

    QString program;
    const QStringList args =
        test::unprivileged(test::childProgram(), {"open-add", path, "Holiday"}, &program);
    QByteArray out, err;
    EXPECT_EQ(test::runProgram(program, args, &out, &err), 1) << err.toStdString();
    const QString shown = QString::fromUtf8(err);
    EXPECT_TRUE(shown.contains("Database error:\nattempt to write a readonly database"))
        << err.toStdString();
    EXPECT_TRUE(shown.contains("Failed to open the picture album")) << err.toStdString();
    EXPECT_EQ(test::fileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + "-wal"));
}

TEST_F(FailureTest, AFileLockedByAnotherWriterPastTheTimeOut)
{
    const QString path = m_dir.filePath("Mnemo.mdb");
    {
        Database db;
        db.create(path); // without "Deleted Pictures": opening it writes
    }
    QProcess holder;
    holder.start(test::childProgram(), {"hold", path, "1500"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "holding");
    const QByteArray before = test::fileBytes(path);

    MessageCapture capture;
    Database db;
    db.setBusyTimeout(300);
    EXPECT_FALSE(openLibrary(db, path));
    expectReport(capture.take(), "database is locked");
    // The program goes on: once the other writer is done, the same open succeeds.
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(test::fileBytes(path), before);
    Database again;
    EXPECT_TRUE(openLibrary(again, path));
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(FailureTest, AWriterThatFinishesWithinTheTimeOutIsWaitedFor)
{
    const QString path = m_dir.filePath("Mnemo.mdb");
    {
        Database db;
        db.create(path);
    }
    QProcess holder;
    holder.start(test::childProgram(), {"hold", path, "800"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    MessageCapture capture;
    Database db; // the default time-out of 5 seconds
    EXPECT_TRUE(openLibrary(db, path));
    EXPECT_TRUE(capture.take().empty());
    EXPECT_EQ(test::rowsOf(path, "SELECT ALBUMID FROM VT_ALBUMS"), QStringList{"000"});
    holder.waitForFinished(10000);
}
