// The shelf with real programs on the test's private bus and a real X server: album windows
// started, found again and closed through the shelf's document; the typical request (a new
// album for a file search of a folder of photographs, searched in its album window); and the
// shelf program itself (a second start, the first start's default database, bad files).

#include "shelftest.h"

#include "database/database.h"
#include "platform/automation.h"
#include "platform/automationserver.h"
#include "store/dblocation.h"
#include "store/picturestore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

template <class Condition> bool waitFor(Condition condition, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The visible windows of a process whose title matches.
QStringList windowsOf(qint64 pid, const QString &titleRegex)
{
    const QString out =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid), QStringLiteral("--name"), titleRegex});
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A window that stands for another (a dialog or a message box), not a main window.
bool isTransient(const QString &window)
{
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), window, QStringLiteral("WM_TRANSIENT_FOR")});
    process.waitForFinished(10000);
    return process.readAllStandardOutput().contains("window id");
}

// Types keys into a window of another program (focus first: there is no window manager).
void keysTo(const QString &window, const QString &keys)
{
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QTest::qWait(200);
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

qint64 pidOfName(const QString &busName)
{
    const AutomationReply reply =
        callBusDaemon(QStringLiteral("GetConnectionUnixProcessID"), {busName});
    return reply.delivered() ? reply.value(0).toLongLong() : 0;
}

QList<AutomationRef> albumWindows()
{
    return runningObjects(AutomationClasses::portfolio()).objects;
}

class ShelfPrograms : public ShelfFixture
{
protected:
    void SetUp() override
    {
        ShelfFixture::SetUp();
        // The album windows are the built program.
        setProgramFolder(binDir());
    }
    void TearDown() override
    {
        m_doc.reset();
        for (QProcess *p : m_processes) {
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        // Album windows left from a failed test.
        for (const AutomationRef &ref : albumWindows())
            AutomationObject(ref, AutomationClasses::portfolio()).call(QStringLiteral("Close"));
        ShelfFixture::TearDown();
    }
    QProcess *startShelf(const QStringList &arguments)
    {
        auto *process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(binDir() + QStringLiteral("/shelf"), arguments);
        m_processes << process;
        return process;
    }
    static bool libraryRuns()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            AutomationClasses::library().busName);
    }

    QList<QProcess *> m_processes;
};

} // namespace

TEST_F(ShelfPrograms, AnAlbumShownIsBroughtForwardAndDeletingItClosesItsWindow)
{
    CAlbumItem *trip = addAlbum(QStringLiteral("Trip"));
    CAlbumItem *home = addAlbum(QStringLiteral("Home"));
    ASSERT_TRUE(m_doc->openAlbumWindow(trip));
    ASSERT_EQ(albumWindows().size(), 1);
    const AutomationRef first = trip->window().reference();
    EXPECT_EQ(trip->window().property(QStringLiteral("AlbumID")).text(0), trip->id());
    // Again: the same window, no second program.
    ASSERT_TRUE(m_doc->openAlbumWindow(trip));
    EXPECT_EQ(albumWindows().size(), 1);
    EXPECT_EQ(trip->window().reference(), first);
    // A second shelf finds the running window by its album.
    {
        CShelfDoc other;
        ASSERT_TRUE(other.open(m_dbPath));
        CAlbumItem *same = other.findById(trip->id());
        ASSERT_TRUE(other.openAlbumWindow(same));
        EXPECT_EQ(same->window().reference(), first);
        EXPECT_EQ(albumWindows().size(), 1);
        // Let go without closing it (the user closes that shelf's connection only).
        const_cast<AutomationObject &>(same->window()).release();
    }
    ASSERT_TRUE(m_doc->openAlbumWindow(home));
    ASSERT_EQ(albumWindows().size(), 2);
    const qint64 tripPid = pidOfName(first.busName);
    ASSERT_GT(tripPid, 0);
    // A new name reaches the window that shows the album.
    ASSERT_TRUE(m_doc->setAlbumProperties(trip, QStringLiteral("Voyage"), QString()));
    EXPECT_TRUE(waitFor([&] { return !windowsOf(tripPid, QStringLiteral("^Voyage")).isEmpty(); }))
        << "the album window's title";
    EXPECT_EQ(m_doc->deleteAlbum(trip, true), CShelfDoc::DeleteResult::Deleted);
    EXPECT_TRUE(waitFor([&] { return processHasEnded(tripPid); })) << "its window closed";
    EXPECT_EQ(albumWindows().size(), 1);
    // A window this shelf never opened goes too when its album is deleted.
    const AutomationRef homeWindow = home->window().reference();
    const_cast<AutomationObject &>(home->window()).release();
    const qint64 homePid = pidOfName(homeWindow.busName);
    EXPECT_EQ(m_doc->deleteAlbum(home, true), CShelfDoc::DeleteResult::Deleted);
    EXPECT_TRUE(waitFor([&] { return processHasEnded(homePid); }));
}

TEST_F(ShelfPrograms, TypicalRequestLoadsAFolderOfPhotographsIntoANewAlbum)
{
    const QString folder = QStringLiteral("/usr/share/backgrounds/mate/nature");
    int photographs = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        photographs += hasPictureExtension(name) ? 1 : 0;
    ASSERT_GT(photographs, 3);

    QString name;
    ASSERT_TRUE(m_doc->makeUniqueAlbumName(QStringLiteral("File Search Results"), name));
    CAlbumItem *album = m_doc->albumForFileSearch(folder, name, true);
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(m_doc->indexOf(album), m_doc->count() - 1) << "after the last album";
    EXPECT_EQ(album->type(), AlbumTypeSearch);
    EXPECT_EQ(album->record().description, QStringLiteral("Picture files found in %1").arg(folder));
    FileSearchRequest request;
    request.folder = folder;
    request.includeSubfolders = true;
    request.referToFiles = false;
    request.storeThumbnails = true;
    ASSERT_EQ(m_doc->startFileSearch(album, request), S_OK);
    EXPECT_EQ(album->window().property(QStringLiteral("AlbumID")).text(0), album->id());
    const qint64 pid = pidOfName(album->window().reference().busName);
    ASSERT_GT(pid, 0);

    // The album asks about each picture; the user answers "Yes" (the default button) every
    // time. At the end it tells how many pictures it added, in a message box of its own.
    QStringList box;
    QStringList seenDuringSearch; // the search's own progress window has the program's title
    int answers = 0;
    int countAnswered = -1; // the album's count when the last answer was given
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    ASSERT_TRUE(waitFor(
        [&] {
            const int count = m_doc->countPictures(album);
            const QStringList questions = windowsOf(pid, QStringLiteral("^Load Picture$"));
            // A new question once the last answer has been taken (the count grew); the same
            // again when an answer was lost on its way.
            if (count < photographs && !questions.isEmpty() &&
                (count > countAnswered || sinceAnswer.elapsed() > 3000)) {
                seenDuringSearch += windowsOf(pid, QStringLiteral("^Lumora Portfolio$"));
                QTest::qWait(300);
                keysTo(questions.last(), QStringLiteral("Return"));
                ++answers;
                countAnswered = count;
                sinceAnswer.restart();
                return false;
            }
            if (count < photographs)
                return false;
            box.clear();
            for (const QString &w : windowsOf(pid, QStringLiteral("^Lumora Portfolio$"))) {
                if (!seenDuringSearch.contains(w) && isTransient(w))
                    box << w;
            }
            return !box.isEmpty();
        },
        180000))
        << "message 16007 after " << answers << " answers, " << m_doc->countPictures(album)
        << " pictures";
    // No keyboard modifiers reach the programs on this server (the box's Ctrl+C would copy its
    // text), so the screen with the album and the message is kept as a picture to look at.
    QTest::qWait(1000); // painted
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       artifactPath(QStringLiteral("shelf-typical-request-16007.png"))});
    keysTo(box.first(), QStringLiteral("Return"));
    EXPECT_TRUE(waitFor([&] {
        return !windowsOf(pid, QStringLiteral("^Lumora Portfolio$")).contains(box.first());
    }));

    // Every photograph is stored with its thumbnail, in the album the shelf made.
    EXPECT_EQ(m_doc->countPictures(album), photographs);
    EXPECT_EQ(queryCount(m_dbPath,
                         QStringLiteral("SELECT COUNT(DISTINCT b.BLOB_PERSON_ID) FROM VT_BLOB b "
                                        "JOIN VT_ALBUMPICS p ON b.BLOB_PERSON_ID = p.PICID "
                                        "WHERE p.ALBUMID = ? AND b.BLOB_IMAGE_ID = '2'"),
                         {album->id()}),
              photographs);
    Database db;
    db.open(m_dbPath);
    Snapshot thumbnails(&db);
    thumbnails.open(QStringLiteral("SELECT BLOB_SEGMENT FROM VT_BLOB WHERE BLOB_IMAGE_ID = '2' "
                                   "AND BLOB_SEGMENT_NO = '0'"));
    int decoded = 0;
    for (thumbnails.moveFirst(); !thumbnails.isEOF(); thumbnails.moveNext()) {
        const QImage small = QImage::fromData(thumbnails.field(0).toByteArray());
        EXPECT_FALSE(small.isNull());
        EXPECT_LE(small.width(), 200);
        EXPECT_LE(small.height(), 143);
        decoded += small.isNull() ? 0 : 1;
    }
    EXPECT_EQ(decoded, photographs);
}

TEST_F(ShelfPrograms, ASecondStartBringsTheFirstForwardAndEnds)
{
    QProcess *first = startShelf({m_dbPath});
    ASSERT_TRUE(waitFor([] { return libraryRuns(); }))
        << "the shelf on the bus: " << first->state() << " " << first->exitCode() << " "
        << first->errorString().toStdString();
    const AutomationObject library(AutomationRef(AutomationClasses::library().busName,
                                                 AutomationClasses::library().objectPath),
                                   AutomationClasses::library());
    // The database named on the command line is open: a search is accepted.
    EXPECT_EQ(
        library.call(QStringLiteral("SearchAlbums"), {QStringLiteral("nothing"), false, QString()})
            .status(),
        S_OK);
    QProcess *second = startShelf({m_dbPath});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(library.call(QStringLiteral("Activate")).status(), S_OK);
    const QStringList shown = windowsOf(first->processId(), QStringLiteral("Mnemo.mdb"));
    EXPECT_FALSE(shown.isEmpty());
}

TEST_F(ShelfPrograms, FirstStartMakesTheDefaultDatabaseAndBadFilesAreRefused)
{
    const QString defaultPath = defaultDatabasePath();
    ASSERT_FALSE(QFile::exists(defaultPath));
    rememberDatabasePath(QString()); // a first start: nothing remembered
    ASSERT_TRUE(rememberedDatabasePath().isEmpty());
    QProcess *shelf = startShelf({});
    ASSERT_TRUE(waitFor([] { return libraryRuns(); }));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(defaultPath); }));
    // The file appears before its tables do: read it once the shelf has made them.
    QStringList albums;
    EXPECT_TRUE(waitFor([&] {
        try {
            albums =
                rowsOf(defaultPath, QStringLiteral("SELECT ALBUMID, ALBUMNAME FROM VT_ALBUMS"));
        } catch (const std::exception &) {
            return false;
        }
        return !albums.isEmpty();
    }));
    EXPECT_EQ(albums, QStringList{QStringLiteral("000\tDeleted Pictures")});
    EXPECT_TRUE(waitFor([&] { return rememberedDatabasePath() == defaultPath; }, 10000));
    shelf->terminate();
    ASSERT_TRUE(shelf->waitForFinished(10000));
    ASSERT_TRUE(waitFor([] { return !libraryRuns(); }));

    // Files named on the command line that are no picture database: the reason is shown,
    // the shelf stays empty, nothing is written and the remembered file stays.
    const QString missing = m_dir.filePath(QStringLiteral("missing.mdb"));
    QFile junk(m_dir.filePath(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    for (const QString &path : {missing, m_dir.path(), junk.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        QProcess *bad = startShelf({path});
        ASSERT_TRUE(waitFor([] { return libraryRuns(); }));
        QStringList box;
        EXPECT_TRUE(waitFor([&] {
            box = windowsOf(bad->processId(), QStringLiteral("^Lumora Library$"));
            return !box.isEmpty();
        })) << "the message";
        EXPECT_EQ(bad->state(), QProcess::Running) << "no crash";
        bad->terminate();
        ASSERT_TRUE(bad->waitForFinished(10000));
        ASSERT_TRUE(waitFor([] { return !libraryRuns(); }));
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QFile(junk.fileName()).size(), 4096);
    EXPECT_EQ(rememberedDatabasePath(), defaultPath);
}
