// Two programs adding albums to the same file at the same time; a repair while another program
// has the file open.
#include "database/database.h"

#include "storetest.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;

TEST(Concurrency, TwoProgramsAddingFiveHundredAlbumsEachLoseNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Mnemo.mdb");
    {
        Database db;
        db.create(path);
    }
    QProcess first, second;
    first.start(test::childProgram(), {"add-albums", path, "First", "500", "Second"});
    second.start(test::childProgram(), {"add-albums", path, "Second", "500", "First"});
    for (QProcess *p : {&first, &second}) {
        while (!p->canReadLine() && p->waitForReadyRead(20000)) {
        }
        ASSERT_EQ(p->readLine(), "ready\n") << p->readAllStandardError().toStdString();
    }
    first.write("go\n");
    second.write("go\n");
    first.waitForBytesWritten(5000);
    second.waitForBytesWritten(5000);
    ASSERT_TRUE(first.waitForFinished(240000));
    ASSERT_TRUE(second.waitForFinished(240000));
    const QByteArray err1 = first.readAllStandardError(), err2 = second.readAllStandardError();
    EXPECT_EQ(first.exitCode(), 0) << err1.toStdString();
    EXPECT_EQ(second.exitCode(), 0) << err2.toStdString();
    EXPECT_FALSE(err1.contains("locked")) << err1.toStdString();
    EXPECT_FALSE(err2.contains("locked")) << err2.toStdString();

    const QStringList ids1 =
        QString::fromUtf8(first.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QStringList ids2 =
        QString::fromUtf8(second.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ids1.size(), 500);
    EXPECT_EQ(ids2.size(), 500);

    const QStringList rows =
        test::rowsOf(path, "SELECT ALBUMID, ALBUMNAME, ORDERINDEX FROM VT_ALBUMS");
    ASSERT_EQ(rows.size(), 1000);
    QSet<QString> ids, names, keys;
    for (const QString &row : rows) {
        const QStringList cols = row.split('\t');
        ids.insert(cols[0]);
        names.insert(cols[1]);
        keys.insert(cols[2]);
    }
    EXPECT_EQ(ids.size(), 1000);
    EXPECT_EQ(keys.size(), 1000); // appending under the write lock never repeats a key
    for (int i = 0; i < 500; ++i) {
        EXPECT_TRUE(names.contains(QStringLiteral("First %1").arg(i)));
        EXPECT_TRUE(names.contains(QStringLiteral("Second %1").arg(i)));
    }
    for (const QString &id : ids1 + ids2)
        EXPECT_TRUE(ids.contains(id));
    // Both really ran at once: their albums are interleaved on the shelf.
    const QStringList shelf =
        test::rowsOf(path, "SELECT substr(ALBUMNAME, 1, 1) FROM VT_ALBUMS ORDER BY ORDERINDEX");
    int switches = 0;
    for (int i = 1; i < shelf.size(); ++i)
        switches += shelf[i] != shelf[i - 1];
    EXPECT_GT(switches, 1);
}

// A repair must not rebuild the file under a program that has it open: that program would go on
// writing to the old file, and what it commits would vanish.
TEST(Concurrency, RepairRefusesWhileAnotherProgramHasTheFileOpenAndLosesNoCommittedRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Mnemo.mdb");
    {
        Database db;
        db.create(path);
        db.exec("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ORDERINDEX) VALUES ('aaaa', 'First', "
                "'bbbbb')");
    }
    QProcess other;
    other.start(test::childProgram(), {"open-wait-add", path, "Written later"});
    while (!other.canReadLine() && other.waitForReadyRead(20000)) {
    }
    ASSERT_EQ(other.readLine(), "open\n") << other.readAllStandardError().toStdString();

    const QByteArray before = test::fileBytes(path);
    try {
        Database::repair(path);
        ADD_FAILURE() << "repaired a file another program has open";
    } catch (const DbException &e) {
        EXPECT_TRUE(e.message().contains("Another program is using the database"))
            << e.message().toStdString();
    }
    EXPECT_EQ(test::fileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + ".rebuild"));

    // The other program's write is committed to the file everyone opens.
    other.write("go\n");
    other.waitForBytesWritten(5000);
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    const QString id = QString::fromUtf8(other.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(id.isEmpty());

    // Once it has closed the file, the repair runs and keeps every committed row.
    const RepairReport report = Database::repair(path);
    EXPECT_FALSE(report.lostData()) << report.problems.join('\n').toStdString();
    EXPECT_EQ(test::rowsOf(path, "SELECT ALBUMID, ALBUMNAME FROM VT_ALBUMS ORDER BY ALBUMNAME"),
              (QStringList{"aaaa\tFirst", id + "\tWritten later"}));
}

// The lock is the file's, not the process's: a connection of the repairing program itself is
// another user of the file too.
TEST(Concurrency, RepairRefusesWhileThisProgramHasAConnectionOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Mnemo.mdb");
    Database db;
    db.create(path);
    EXPECT_THROW(Database::repair(path), DbException);
    db.exec("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ORDERINDEX) VALUES ('aaaa', 'Kept', "
            "'bbbbb')");
    db.close();
    Database::repair(path);
    EXPECT_EQ(test::rowsOf(path, "SELECT ALBUMNAME FROM VT_ALBUMS"), QStringList{"Kept"});
}
