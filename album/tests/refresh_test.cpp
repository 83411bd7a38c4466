// Refreshing pictures that another program changed, prefetching, and a database that stops
// answering while the album is open.

#include "albumtest.h"

#include "database/identifiers.h"
#include "display/picturecache.h"
#include "display/picturesource.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"
#include "testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <zlib.h>

using namespace lumora;
using namespace lumora::test;

namespace {

quint32 crcOf(const QByteArray &bytes)
{
    return quint32(crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                           size_t(bytes.size())));
}

class RefreshTest : public AlbumFixture
{
protected:
    // Another program writes a new image 0 (and thumbnail) of the picture; its CRCs.
    std::pair<quint32, quint32> rewrite(const QString &picId, int width, int height)
    {
        Database db;
        db.open(m_dbPath);
        CVTPicSet images(&db);
        CPicData picture = makePicture(width, height, 99);
        EXPECT_TRUE(images.write(picId, CVTPicSet::ImagePicture, StoreOptions(), picture));
        CPicData small = makePicture(width / 4, height / 4, 98);
        EXPECT_TRUE(
            images.write(picId, CVTPicSet::ImageThumbnail, StoreOptions::thumbnail(), small));
        CPicData stored0, stored2;
        EXPECT_TRUE(images.read(picId, CVTPicSet::ImagePicture, stored0));
        EXPECT_TRUE(images.read(picId, CVTPicSet::ImageThumbnail, stored2));
        return {crcOf(stored0.memory()), crcOf(stored2.memory())};
    }

    // One prefetch step, waiting for the picture it sent to the decoder.
    bool prefetchAndWait(int firstIndex, int count)
    {
        const bool more = m_doc->prefetch(firstIndex, count);
        m_doc->pictureSource().finishDecoding();
        return more;
    }

    void renameRecord(const QString &picId, const QString &name)
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("UPDATE VT_PICINFO SET NAME = ? WHERE PICID = ?"), {name, picId});
    }
};

} // namespace

TEST_F(RefreshTest, MatchingCrcRefreshesImageAndRecordAtOnce)
{
    CPicItem *item = addNew(QStringLiteral("before"), 320, 240);
    m_doc->setDisplayMode(0, 0, 0);
    ASSERT_EQ(m_doc->getCachedPicture(item->picId())->size(), QSize(320, 240));
    const auto crcs = rewrite(item->picId(), 160, 120);
    renameRecord(item->picId(), QStringLiteral("after"));

    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->notify(3, item->picId(), crcs.first, crcs.second)), S_OK);
    EXPECT_EQ(m_doc->pendingRefreshCount(), 1);
    EXPECT_FALSE(m_doc->processRefreshQueue());
    EXPECT_EQ(m_doc->pendingRefreshCount(), 0);
    EXPECT_EQ(log.hints,
              (std::vector<std::pair<UpdateHint, CPicItem *>>{{UpdateHint::Changed, item}}));
    EXPECT_EQ(item->cachedRecord()->name, QStringLiteral("after"));
    EXPECT_FALSE(m_doc->pictureCache()->contains(item->picId()));
    EXPECT_EQ(m_doc->getCachedPicture(item->picId())->size(), QSize(160, 120));
}

TEST_F(RefreshTest, ThumbnailModeWaitsForTheThumbnailsCrc)
{
    CPicItem *item = addNew(QStringLiteral("p"), 320, 240);
    m_doc->setDisplayMode(DisplayUseThumbnail, 0, 0);
    const auto crcs = rewrite(item->picId(), 160, 120);
    // Only image 2's CRC is compared in a thumbnail view: a wrong image 0 CRC does not matter.
    m_doc->queueRefresh(item->picId(), crcs.first ^ 1u, crcs.second, false);
    EXPECT_FALSE(m_doc->processRefreshQueue());
    EXPECT_EQ(m_doc->pendingRefreshCount(), 0);

    m_doc->queueRefresh(item->picId(), crcs.first, crcs.second ^ 1u, false);
    EXPECT_TRUE(m_doc->processRefreshQueue());
    EXPECT_EQ(m_doc->pendingRefreshCount(), 1);
}

TEST_F(RefreshTest, WrongCrcIsRetriedEveryQuarterSecondAndDroppedAfterTenKeepingTheOldPicture)
{
    CPicItem *item = addNew(QStringLiteral("p"), 320, 240);
    m_doc->setDisplayMode(0, 0, 0);
    ASSERT_NE(m_doc->getCachedPicture(item->picId()), nullptr);
    const auto crcs = rewrite(item->picId(), 160, 120);

    MessageCapture messages;
    HintLog log(m_doc.get());
    m_now = 1000;
    m_doc->queueRefresh(item->picId(), crcs.first ^ 0xffu, 0, false);
    EXPECT_TRUE(m_doc->processRefreshQueue()); // first try at 1000: gives up at 11000
    // The record was read at once (hint 4); the image keeps waiting.
    EXPECT_EQ(log.numbers(), std::vector<UpdateHint>{UpdateHint::Changed});
    int tries = 1;
    for (m_now = 1001; m_now < 11000; ++m_now) {
        const int before = int(log.hints.size());
        m_doc->processRefreshQueue();
        ASSERT_EQ(m_doc->pendingRefreshCount(), 1) << m_now;
        if (m_now % 250 == 0)
            ++tries;
        EXPECT_EQ(int(log.hints.size()), before); // nothing refreshed, nothing repainted
    }
    EXPECT_EQ(tries, 40);
    // The old picture stays cached until the refresh gives up.
    EXPECT_TRUE(m_doc->pictureCache()->isLoaded(item->picId()));
    EXPECT_EQ(m_doc->getCachedPicture(item->picId())->size(), QSize(320, 240));
    m_now = 11000;
    EXPECT_FALSE(m_doc->processRefreshQueue());
    EXPECT_EQ(m_doc->pendingRefreshCount(), 0);
    EXPECT_EQ(m_doc->getCachedPicture(item->picId())->size(), QSize(320, 240));
    EXPECT_TRUE(messages.take().empty()); // given up silently
}

TEST_F(RefreshTest, RefreshWaitsForAnImageThatArrivesLater)
{
    // Told before the other program's image is visible: nothing is stored yet.
    CPicItem *item = addNew(QStringLiteral("p"), 64, 48);
    {
        Database db;
        db.open(m_dbPath);
        CVTPicSet images(&db);
        ASSERT_TRUE(images.deletePicture(item->picId()));
    }
    m_doc->queueRefresh(item->picId(), 0, 0, false);
    EXPECT_TRUE(m_doc->processRefreshQueue());
    m_now += 250;
    EXPECT_TRUE(m_doc->processRefreshQueue());
    const auto crcs = rewrite(item->picId(), 80, 60);
    Q_UNUSED(crcs);
    m_now += 250;
    EXPECT_FALSE(m_doc->processRefreshQueue());
    EXPECT_EQ(m_doc->pendingRefreshCount(), 0);
}

TEST_F(RefreshTest, TheDocumentsTimerDrivesTheQueue)
{
    // A real clock: the queue is worked off from the event loop without anyone calling it.
    m_doc->setClock({});
    CPicItem *item = addNew(QStringLiteral("p"), 64, 48);
    const auto crcs = rewrite(item->picId(), 80, 60);
    HintLog changed(m_doc.get());
    m_doc->queueRefresh(item->picId(), crcs.first, crcs.second, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.hints.empty(); }, 2000));
    ASSERT_FALSE(changed.hints.empty());
    EXPECT_EQ(changed.hints.front().first, UpdateHint::Changed);
    EXPECT_EQ(m_doc->pendingRefreshCount(), 0);
}

TEST_F(RefreshTest, RemovingAnItemDropsItsPendingRefresh)
{
    CPicItem *item = addNew(QStringLiteral("p"), 64, 48);
    m_doc->queueRefresh(item->picId(), 1, 1, false);
    EXPECT_TRUE(m_doc->processRefreshQueue());
    EXPECT_EQ(statusOf(m_doc->notify(2, item->picId(), 0, 0)), S_OK);
    EXPECT_EQ(m_doc->pendingRefreshCount(), 0);
    m_now += 250;
    EXPECT_FALSE(m_doc->processRefreshQueue());
}

// ---------------------------------------------------------------------------------------------
// Prefetching

TEST_F(RefreshTest, PrefetchLoadsOnePicturePerCallUntilAllAreCached)
{
    for (int i = 0; i < 5; ++i)
        addNew(QStringLiteral("p%1").arg(i), 64, 48);
    openDocument(m_albumId);
    m_doc->setDisplayMode(DisplayUseThumbnail | DisplayShrink, 100, 80);
    PictureCache *cache = m_doc->pictureCache();
    EXPECT_TRUE(prefetchAndWait(1, 3));
    EXPECT_EQ(cache->count(), 1);
    EXPECT_TRUE(cache->contains(m_doc->itemAt(1)->picId()));
    const quint32 uses = cache->useCounter();
    EXPECT_TRUE(prefetchAndWait(1, 3));
    EXPECT_TRUE(prefetchAndWait(1, 3));
    EXPECT_EQ(cache->count(), 3);
    EXPECT_FALSE(prefetchAndWait(1, 3)); // the three are cached
    EXPECT_FALSE(cache->contains(m_doc->itemAt(0)->picId()));
    EXPECT_FALSE(cache->contains(m_doc->itemAt(4)->picId()));
    EXPECT_EQ(cache->useCounter(), uses + 2); // only the two loads count as uses
}

TEST_F(RefreshTest, PrefetchStopsWhenTheCacheIsNearlyFull)
{
    for (int i = 0; i < 8; ++i)
        addNew(QStringLiteral("p%1").arg(i), 100, 100, nullptr, false);
    openDocument(m_albumId);
    m_doc->setDisplayMode(0, 0, 0);
    PictureCache *cache = m_doc->pictureCache();
    // Each picture is 100 x 100 x 3 bytes: four fill the budget nearly.
    cache->setBudget(4 * 30000 + 50000);
    int loaded = 0;
    while (prefetchAndWait(0, 2) || prefetchAndWait(2, 6))
        ++loaded;
    EXPECT_TRUE(cache->isNearlyFull());
    EXPECT_LT(cache->count(), 8);
    EXPECT_EQ(loaded, cache->count());
}

TEST_F(RefreshTest, PrefetchDecodesOnTheDecoderThreadsOneAtATime)
{
    for (int i = 0; i < 3; ++i)
        addNew(QStringLiteral("p%1").arg(i), 640, 480);
    openDocument(m_albumId);
    // The Large view's mode: whole pictures, shrunk and prepared.
    m_doc->setDisplayMode(DisplayPrepare | DisplayShrink | DisplayShrinkQuality, 400, 300);
    PictureCache *cache = m_doc->pictureCache();
    const QString first = m_doc->itemAt(0)->picId();
    EXPECT_TRUE(m_doc->prefetch(0, 3));
    // Sent to the decoder, not decoded here: the window's thread goes on at once.
    EXPECT_TRUE(m_doc->pictureSource().isPictureRequested(first));
    EXPECT_FALSE(cache->contains(first));
    // While it is on its way nothing else is started.
    EXPECT_TRUE(m_doc->prefetch(0, 3));
    EXPECT_FALSE(m_doc->pictureSource().isPictureRequested(m_doc->itemAt(1)->picId()));
    QSignalSpy decoded(&m_doc->pictureSource(), &PictureSource::pictureDecoded);
    m_doc->pictureSource().finishDecoding();
    EXPECT_EQ(decoded.count(), 1);
    ASSERT_TRUE(cache->isLoaded(first));
    EXPECT_EQ(m_doc->getCachedPicture(first)->size(), QSize(400, 300));
}

// ---------------------------------------------------------------------------------------------
// A database that stops answering

namespace {

// Another program is in the middle of a long write: nobody else can write until it ends.
class WriteLock
{
public:
    explicit WriteLock(const QString &path)
    {
        m_db.open(path);
        m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_db.exec(QStringLiteral("UPDATE VT_ALBUMS SET ALBUMNAME = ALBUMNAME"));
    }
    ~WriteLock() { release(); }
    void release()
    {
        if (m_db.isOpen()) {
            m_db.exec(QStringLiteral("COMMIT"));
            m_db.close();
        }
    }

private:
    Database m_db;
};

int count(const QString &text, const QString &part)
{
    return int(text.count(part));
}

} // namespace

TEST_F(RefreshTest, LockedDatabaseIsReportedOncePerChangeAndTheAlbumStaysUsable)
{
    for (int i = 0; i < 4; ++i)
        addNew(QStringLiteral("p%1").arg(i), 64, 48);
    openDocument(m_albumId);
    m_doc->setDisplayMode(DisplayUseThumbnail, 100, 80);
    m_doc->database()->setBusyTimeout(50);

    MessageCapture messages;
    WriteLock lock(m_dbPath);
    // Painting, captions and prefetching only read: they go on while another program writes.
    for (CPicItem *item : m_doc->items()) {
        CPicData *p = m_doc->getCachedPicture(item->picId());
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, m_doc->pictureCache()->placeholder());
        EXPECT_NE(item->record(), nullptr);
    }
    EXPECT_TRUE(messages.take().empty());
    // A change waits for the lock, then fails with one report.
    CPicData picture = makePicture(16, 16);
    PictureRecord record;
    EXPECT_EQ(statusOf(m_doc->addNewPicture(picture, record, true, nullptr)), E_FAIL);
    auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(count(boxes[0].text, QStringLiteral("Database error")), 1)
        << boxes[0].text.toStdString();
    EXPECT_EQ(m_doc->count(), 4);

    lock.release();
    EXPECT_NE(addNew(QStringLiteral("after")), nullptr);
    EXPECT_EQ(m_doc->count(), 5);
    EXPECT_EQ(linkRows(m_albumId), orderOfItems());
    EXPECT_TRUE(messages.take().empty());
}

TEST_F(RefreshTest, DeleteAllStopsAfterOneReportWhenTheDatabaseIsLocked)
{
    for (int i = 0; i < 5; ++i)
        addNew(QStringLiteral("p%1").arg(i), 32, 24, nullptr, false);
    openDocument(m_albumId);
    m_doc->database()->setBusyTimeout(50);
    MessageCapture messages;
    WriteLock lock(m_dbPath);
    EXPECT_FALSE(m_doc->deleteAllPictures(false));
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(count(boxes[0].text, QStringLiteral("Database error")), 1)
        << boxes[0].text.toStdString();
    lock.release();
    // The list shows what the file holds: the picture whose removal failed is not shown, the
    // ones the run did not reach are.
    EXPECT_EQ(linkRows(m_albumId).size(), m_doc->count() + 1);
    EXPECT_EQ(m_doc->count(), 4);
}

TEST_F(RefreshTest, DatabaseThatCannotBeReadAnyMoreIsReportedOnce)
{
    for (int i = 0; i < 4; ++i)
        addNew(QStringLiteral("p%1").arg(i), 64, 48);
    openDocument(m_albumId);
    m_doc->setDisplayMode(DisplayUseThumbnail, 100, 80);
    m_doc->database()->setBusyTimeout(50);
    MessageCapture messages;
    // The disk the file is on goes away: what is left of the file cannot be read.
    for (const char *suffix : {"", "-wal"}) {
        QFile f(m_dbPath + QLatin1String(suffix));
        ASSERT_TRUE(f.resize(0));
    }
    for (int round = 0; round < 3; ++round) {
        for (CPicItem *item : m_doc->items()) {
            m_doc->getCachedPicture(item->picId());
            item->record();
        }
        m_doc->prefetch(0, 4);
        m_now += 400;
    }
    m_doc->queueRefresh(m_doc->itemAt(0)->picId(), 0, 0, false);
    for (int i = 0; i < 8; ++i) {
        m_doc->processRefreshQueue();
        m_now += 250;
    }
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(count(boxes[0].text, QStringLiteral("Database error")), 1)
        << boxes[0].text.toStdString();
    // The document itself goes on: another album can be opened.
    messages.take();
    createDatabase(m_dir.filePath(QStringLiteral("Other.mdb")));
    EXPECT_EQ(
        statusOf(m_doc->openAlbum(m_dir.filePath(QStringLiteral("Other.mdb")), deletedAlbumId())),
        S_OK);
    EXPECT_FALSE(m_doc->pictureCache()->isSourceUnavailable());
}

TEST_F(RefreshTest, DatabaseFileRemovedWhileOpenRefusesChangesWithOneReport)
{
    CPicItem *item = addNew(QStringLiteral("p"), 64, 48);
    const QString id = item->picId();
    MessageCapture messages;
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(m_dbPath + QLatin1String(suffix));
    PictureRecord record;
    record.name = QStringLiteral("lost");
    CPicData picture = makePicture(16, 16);
    CPicItem *added = nullptr;
    EXPECT_EQ(statusOf(m_doc->addNewPicture(picture, record, true, nullptr, &added)), E_FAIL);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(m_doc->count(), 1);
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(count(boxes[0].text, QStringLiteral("Database error")), 1)
        << boxes[0].text.toStdString();
    // What was read before stays on screen; the document goes on working.
    m_doc->setDisplayMode(0, 0, 0);
    EXPECT_NE(m_doc->getCachedPicture(id), nullptr);
    EXPECT_EQ(statusOf(m_doc->removePicture(m_doc->itemAt(0), true, true)), S_OK);
    EXPECT_TRUE(m_doc->isEmpty());
    messages.take();
    createDatabase(m_dbPath);
    EXPECT_EQ(statusOf(m_doc->openAlbum(m_dbPath, deletedAlbumId())), S_OK);
}
