// The maintenance actions on real database files: what each leaves in the database's place and
// in the backup folder, after success, failure and Stop.
#include "maintenance.h"

#include "database/database.h"
#include "dbrows.h"
#include "mendertest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace lumora;
using test::bytesOf;
using test::entriesOf;

namespace {

// Stops the action at its n-th report of progress, and records the steps it announced.
class StoppingFeedback : public MaintenanceFeedback
{
public:
    explicit StoppingFeedback(int stopAt = -1) : m_stopAt(stopAt) {}
    void step(const QString &text, qint64, bool canStop) override
    {
        steps << text;
        EXPECT_TRUE(canStop) << text.toStdString();
    }
    bool advance(qint64) override { return ++m_calls != m_stopAt; }

    QStringList steps;

private:
    int m_stopAt;
    int m_calls = 0;
};

class MaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Spaces and quotes in every path.
        m_folder = m_dir.filePath(QStringLiteral("it's \"my\" pictures"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_db = m_folder + QStringLiteral("/Mnemo.mdb");
        m_backup = m_folder + QStringLiteral("/Backup");
    }

    // Committed rows that are only in the write-ahead log beside the file, as a program that
    // ended without closing the database leaves them: the files are copied while it is open.
    void makeDatabaseWithLoggedRows(const QString &path, int inFile, int inLog)
    {
        const QString live = m_dir.filePath(QStringLiteral("live.mdb"));
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(live + suffix);
        test::makePictureDatabase(live, inFile);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < inLog; ++i) {
            const QByteArray sql = QStringLiteral("INSERT INTO VT_PICINFO (PICID, NAME) VALUES "
                                                  "('w%1', 'MARKw%1MARK')")
                                       .arg(i, 4, 10, QLatin1Char('0'))
                                       .toUtf8();
            ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ASSERT_GT(QFileInfo(live + "-wal").size(), 0);
        QFile::remove(path);
        QFile::remove(path + "-wal");
        ASSERT_TRUE(QFile::copy(live, path));
        ASSERT_TRUE(QFile::copy(live + "-wal", path + "-wal"));
        sqlite3_close(db);
    }

    QTemporaryDir m_dir;
    QString m_folder, m_db, m_backup;
};

} // namespace

TEST_F(MaintenanceTest, CompactingTwiceKeepsOnlyTheCopyFromBeforeTheSecond)
{
    test::makePictureDatabase(m_db, 400);
    // Deleted rows leave free pages that compacting gives back.
    {
        Database db;
        db.open(m_db);
        db.exec("DELETE FROM VT_PICINFO WHERE PICID >= 'p0200'");
    }
    const qint64 before = QFileInfo(m_db).size();
    MaintenanceResult r = compactDatabase(m_db, nullptr);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_LT(QFileInfo(m_db).size(), before);
    EXPECT_EQ(entriesOf(m_backup), QStringList{"Mnemo.mdb"});
    EXPECT_EQ(QFileInfo(m_backup + "/Mnemo.mdb").size(), before);

    test::addPictures(m_db, 50);
    const QByteArray beforeSecond = bytesOf(m_db);
    const QStringList names = test::pictureNames(m_db);
    ASSERT_EQ(names.size(), 250);
    StoppingFeedback progress;
    r = compactDatabase(m_db, &progress);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(progress.steps, QStringList{"Compressing Mnemo.mdb"});
    // The backup folder holds the file as it was just before, nothing else.
    EXPECT_EQ(entriesOf(m_backup), QStringList{"Mnemo.mdb"});
    EXPECT_EQ(bytesOf(m_backup + "/Mnemo.mdb"), beforeSecond);
    EXPECT_EQ(test::pictureNames(m_db), names);
    EXPECT_EQ(test::rowsOf(m_db, "PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(entriesOf(m_folder), (QStringList{"Backup", "Mnemo.mdb"}));
}

// Rows committed only to the log are part of the database: the compacted file, the copy from
// before, the repaired file, a backup and a restore all have them.
TEST_F(MaintenanceTest, EveryActionTakesTheCommittedRowsOfTheLogAlong)
{
    const QStringList expected = [&] {
        makeDatabaseWithLoggedRows(m_db, 100, 20);
        return test::pictureNames(m_dir.filePath("live.mdb"));
    }();
    ASSERT_EQ(expected.size(), 120);

    struct Case
    {
        const char *name;
        std::function<MaintenanceResult()> act;
        QString result;
    };
    const QString copy = m_dir.filePath("copies/Mnemo.mdb");
    const QString restored = m_dir.filePath("restored.mdb");
    const Case cases[] = {
        {"compact", [&] { return compactDatabase(m_db, nullptr); }, m_db},
        {"repair", [&] { return repairDatabase(m_db, nullptr); }, m_db},
        {"backup", [&] { return backupDatabase(m_db, copy, nullptr); }, copy},
        {"restore", [&] { return restoreDatabase(m_db, restored, true, nullptr); }, restored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeDatabaseWithLoggedRows(m_db, 100, 20);
        const MaintenanceResult r = c.act();
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(test::pictureNames(c.result), expected);
        EXPECT_FALSE(r.report.lostData()) << r.report.problems.join('\n').toStdString();
    }
    // The copy from before compacting has them too (and its log travelled with it).
    makeDatabaseWithLoggedRows(m_db, 100, 20);
    ASSERT_TRUE(compactDatabase(m_db, nullptr).ok());
    EXPECT_EQ(test::pictureNames(m_backup + "/Mnemo.mdb"), expected);
}

// A log left beside a file that is replaced belongs to the old content: replayed onto the new
// one it would damage it.
TEST_F(MaintenanceTest, RestoringOverADatabaseWithALogLeavesNoneOfTheOldContent)
{
    const QString backup = m_dir.filePath("backup.mdb");
    test::makePictureDatabase(backup, 30);
    makeDatabaseWithLoggedRows(m_db, 100, 20);
    const MaintenanceResult r = restoreDatabase(backup, m_db, true, nullptr);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(m_db + "-wal"));
    EXPECT_EQ(test::pictureNames(m_db), test::pictureNames(backup));
    EXPECT_EQ(test::rowsOf(m_db, "PRAGMA integrity_check"), QStringList{"ok"});
}

TEST_F(MaintenanceTest, RepairRecoversEveryReadableRowReportsTheLostOnesAndLeavesNoWorkingFiles)
{
    test::makePictureDatabase(m_db, 3000);
    const QStringList all = test::pictureNames(m_db);
    const QStringList lost = test::overwritePageHolding(m_db, "MARKp1500MARK");
    ASSERT_FALSE(lost.isEmpty());
    ASSERT_TRUE(lost.contains("MARKp1500MARK"));
    const QByteArray damaged = bytesOf(m_db);

    StoppingFeedback progress;
    const MaintenanceResult r = repairDatabase(m_db, &progress);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(progress.steps,
              (QStringList{"Copying Mnemo.mdb", "Rebuilding Mnemo.mdb from every readable row",
                           "Compressing Mnemo.mdb"}));
    // Every row of every other page is back, and exactly the damaged page's rows are missing.
    QStringList kept = all;
    for (const QString &name : lost)
        kept.removeAll(name);
    EXPECT_EQ(test::pictureNames(m_db), kept);
    EXPECT_EQ(test::rowsOf(m_db, "SELECT ALBUMNAME FROM VT_ALBUMS"), QStringList{"Trip"});
    EXPECT_EQ(test::rowsOf(m_db, "PRAGMA integrity_check"), QStringList{"ok"});

    ASSERT_TRUE(r.report.lostData());
    const QStringList summary = repairSummary(r.report);
    EXPECT_TRUE(summary.contains(
        QStringLiteral("VT_PICINFO: %1 rows kept, %2 lost").arg(kept.size()).arg(lost.size())))
        << summary.join('\n').toStdString();
    EXPECT_TRUE(summary.contains("VT_ALBUMS: 1 row kept")) << summary.join('\n').toStdString();

    // No working file is left; the damaged file is not kept either.
    EXPECT_EQ(entriesOf(m_backup), QStringList());
    EXPECT_EQ(entriesOf(m_folder), (QStringList{"Backup", "Mnemo.mdb"}));
    EXPECT_NE(bytesOf(m_db), damaged);
}

TEST_F(MaintenanceTest, AFailedCompactOrRepairPutsTheFileBackAsItWas)
{
    // Not a database at all: the engine refuses it.
    QFile f(m_db);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    const QByteArray original = bytesOf(m_db);
    for (const auto &act : {compactDatabase, repairDatabase}) {
        const MaintenanceResult r = act(m_db, nullptr);
        EXPECT_EQ(r.outcome, MaintenanceResult::Failed);
        EXPECT_TRUE(r.message.contains("not a database")) << r.message.toStdString();
        EXPECT_EQ(bytesOf(m_db), original);
        EXPECT_EQ(entriesOf(m_folder), (QStringList{"Backup", "Mnemo.mdb"}));
        EXPECT_EQ(entriesOf(m_backup), QStringList());
    }
}

TEST_F(MaintenanceTest, StoppingLeavesTheDatabaseAsItWasAndNoWorkingFiles)
{
    test::makePictureDatabase(m_db, 3000);
    const QByteArray original = bytesOf(m_db);
    const QString copy = m_dir.filePath("copy.mdb");
    struct Case
    {
        const char *name;
        int stopAt; // the report of progress that says Stop
        std::function<MaintenanceResult(MaintenanceFeedback *)> act;
    };
    const Case cases[] = {
        {"compact", 1, [&](MaintenanceFeedback *f) { return compactDatabase(m_db, f); }},
        {"repair while copying", 1,
         [&](MaintenanceFeedback *f) { return repairDatabase(m_db, f); }},
        {"repair while rebuilding", 2,
         [&](MaintenanceFeedback *f) { return repairDatabase(m_db, f); }},
        {"backup", 1, [&](MaintenanceFeedback *f) { return backupDatabase(m_db, copy, f); }},
        {"restore", 1,
         [&](MaintenanceFeedback *f) { return restoreDatabase(m_db, copy, true, f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoppingFeedback stop(c.stopAt);
        const MaintenanceResult r = c.act(&stop);
        EXPECT_EQ(r.outcome, MaintenanceResult::Stopped) << r.message.toStdString();
        EXPECT_EQ(bytesOf(m_db), original);
        EXPECT_EQ(entriesOf(m_folder), (QStringList{"Backup", "Mnemo.mdb"}));
        EXPECT_EQ(entriesOf(m_backup), QStringList());
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(entriesOf(m_dir.path()), (QStringList{"it's \"my\" pictures"}));
    }
}

TEST_F(MaintenanceTest, MissingFilesAndExistingDestinations)
{
    const QString missing = m_folder + "/none.mdb";
    EXPECT_EQ(compactDatabase(missing, nullptr).outcome, MaintenanceResult::Missing);
    EXPECT_EQ(repairDatabase(missing, nullptr).outcome, MaintenanceResult::Missing);
    EXPECT_EQ(backupDatabase(missing, m_backup + "/none.mdb", nullptr).outcome,
              MaintenanceResult::Missing);
    EXPECT_EQ(restoreDatabase(missing, m_db, true, nullptr).outcome, MaintenanceResult::Missing);
    // Nothing was made for them.
    EXPECT_EQ(entriesOf(m_folder), QStringList());

    // A folder is no database file.
    EXPECT_EQ(compactDatabase(m_folder, nullptr).outcome, MaintenanceResult::Missing);

    test::makePictureDatabase(m_db, 10);
    const QString other = m_dir.filePath("other.mdb");
    test::makePictureDatabase(other, 3);
    const QByteArray kept = bytesOf(other);
    const MaintenanceResult r = restoreDatabase(m_db, other, false, nullptr);
    EXPECT_EQ(r.outcome, MaintenanceResult::Failed);
    EXPECT_EQ(bytesOf(other), kept);
}

// A destination that cannot be written is a failure with the place named.
TEST_F(MaintenanceTest, ABackupToAPlaceThatCannotBeWrittenFails)
{
    test::makePictureDatabase(m_db, 10);
    // A destination whose folder cannot be made: a file stands in its way (root or not).
    const QString blocked = m_dir.filePath("file");
    QFile block(blocked);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    MaintenanceResult r = backupDatabase(m_db, blocked + "/Mnemo.mdb", nullptr);
    EXPECT_EQ(r.outcome, MaintenanceResult::Failed);
    EXPECT_TRUE(r.message.contains(blocked)) << r.message.toStdString();

    // A destination that is a folder.
    const QString older = m_dir.filePath("older.mdb");
    ASSERT_TRUE(QDir().mkpath(older));
    r = backupDatabase(m_db, older, nullptr);
    EXPECT_EQ(r.outcome, MaintenanceResult::Failed);
    EXPECT_TRUE(QFileInfo(older).isDir());
}

TEST_F(MaintenanceTest, TheRememberedDatabaseIsTheLibrarysRecentFileOfTextType)
{
    QSettings library(QCoreApplication::organizationName(), "Lumora Library");
    library.setValue("Recent File List/File1", m_db);
    library.sync();
    EXPECT_EQ(rememberedDatabase(), m_db);
    // Any other type of value is no path.
    library.setValue("Recent File List/File1", QStringList{"a", "b"});
    library.sync();
    EXPECT_EQ(rememberedDatabase(), QString());
    library.remove("Recent File List");
    library.sync();
    EXPECT_EQ(rememberedDatabase(), QString());

    ASSERT_TRUE(rememberDatabase(m_db));
    QSettings reread(QCoreApplication::organizationName(), "Lumora Library");
    EXPECT_EQ(reread.value("Recent File List/File1").toString(), m_db);
}

// Moving the file from under a program that has it open would leave it writing to the copy in
// the backup folder, and its changes would be lost with that copy.
TEST_F(MaintenanceTest, CompactAndRepairRefuseWhileAProgramHasTheDatabaseOpen)
{
    test::makePictureDatabase(m_db, 100);
    // Another program with the file open, reading and then waiting for its next command.
    QProcess other;
    other.start("sqlite3", {m_db});
    ASSERT_TRUE(other.waitForStarted());
    other.write("SELECT count(*) FROM VT_PICINFO;\n");
    ASSERT_TRUE(other.waitForReadyRead(10000));
    EXPECT_EQ(other.readAllStandardOutput().trimmed(), "100");
    for (const auto &act : {compactDatabase, repairDatabase}) {
        const MaintenanceResult r = act(m_db, nullptr);
        EXPECT_EQ(r.outcome, MaintenanceResult::Failed);
        EXPECT_EQ(r.message, "Another program is using the database " + m_db +
                                 ". Close every program that has it open, then try again.");
        EXPECT_TRUE(QFile::exists(m_db));
        EXPECT_FALSE(QFile::exists(m_backup));
    }
    // A backup copies without moving anything.
    EXPECT_TRUE(backupDatabase(m_db, m_dir.filePath("copy.mdb"), nullptr).ok());
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_TRUE(compactDatabase(m_db, nullptr).ok());
    EXPECT_TRUE(repairDatabase(m_db, nullptr).ok());
}
