// Where the library finds its database at start.
#include "store/albumset.h"
#include "store/dblocation.h"

#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::MessageCapture;

namespace {

class LocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useLibraryStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        forgetRememberedPath();
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedData);
        forgetRememberedPath();
    }

    static void forgetRememberedPath()
    {
        QSettings library(QStringLiteral("Vantre"), libraryProgramTitle());
        library.remove(QStringLiteral("Recent File List"));
    }

    // A callback that records being asked and answers `answer`.
    LocateDatabaseCallback asker(const QString &answer)
    {
        return [this, answer](const QString &initial) {
            m_asked << initial;
            return answer;
        };
    }

    QTemporaryDir m_dir;
    QByteArray m_savedData;
    QStringList m_asked;
};

} // namespace

TEST_F(LocationTest, TheFirstStartCreatesTheDefaultDatabaseInsteadOfAsking)
{
    const QString expected = m_dir.filePath("data/Vantre/Lumora Library/Mnemo.mdb");
    EXPECT_EQ(defaultDatabasePath(), expected);
    EXPECT_EQ(locateDatabase(QString(), asker("never")), expected);
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_EQ(test::rowsOf(expected, "SELECT ALBUMID, ALBUMNAME, ALBUMTYPE FROM VT_ALBUMS"),
              QStringList{"000\tDeleted Pictures\t2"});

    // The next start finds it and keeps what it holds.
    {
        Database db;
        db.open(expected);
        CAlbumSet albums(&db);
        AlbumRecord record;
        record.name = "Kept";
        QString id;
        ASSERT_TRUE(albums.appendAlbum(record, id));
    }
    EXPECT_EQ(locateDatabase(QString(), asker("never")), expected);
    EXPECT_EQ(test::rowsOf(expected, "SELECT count(*) FROM VT_ALBUMS"), QStringList{"2"});
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(LocationTest, TheRememberedPathTheCommandLineAndTheLocateQuestion)
{
    const QString known = m_dir.filePath("albums/Mnemo.mdb");
    ASSERT_TRUE(createPictureDatabase(known));
    rememberDatabasePath(known);
    EXPECT_EQ(rememberedDatabasePath(), known);
    // Kept where the library's settings are, for the maintenance program to read.
    QSettings library(QStringLiteral("Vantre"), libraryProgramTitle());
    EXPECT_TRUE(library.fileName().endsWith("/Vantre/Lumora Library.conf"))
        << library.fileName().toStdString();
    EXPECT_EQ(library.value("Recent File List/File1").toString(), known);

    EXPECT_EQ(locateDatabase(QString(), asker("never")), known);
    EXPECT_EQ(locateDatabase("/given/on/the/command/line.mdb", asker("never")),
              "/given/on/the/command/line.mdb");
    EXPECT_TRUE(m_asked.isEmpty());

    // A remembered file that has gone: the user is asked, starting from it.
    QFile::remove(known);
    EXPECT_EQ(locateDatabase(QString(), asker("/chosen.mdb")), "/chosen.mdb");
    EXPECT_EQ(m_asked, QStringList{known});
    EXPECT_EQ(locateDatabase(QString(), asker(QString())), QString()); // cancelled
    EXPECT_FALSE(QFile::exists(defaultDatabasePath())); // nothing was created meanwhile
}

TEST_F(LocationTest, ADefaultDatabaseThatCannotBeCreatedIsReportedAndTheUserAsked)
{
    // The data folder lies below a plain file, so no folder can be made there.
    QFile blocker(m_dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("blocker/data")));
    MessageCapture capture;
    EXPECT_EQ(locateDatabase(QString(), asker(QString())), QString());
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_TRUE(m_asked[0].endsWith("/Vantre/Lumora Library/Mnemo.mdb"));
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("Database error:\ncannot create the folder"))
        << boxes[0].text.toStdString();
}
