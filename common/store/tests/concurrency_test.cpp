// Two programs adding albums to the same file at the same time.
#include "store/database.h"

#include "storetest.h"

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
        CDatabase db;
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
