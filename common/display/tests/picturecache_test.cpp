// The picture cache over real stored images: which image is read, eviction, the budget, the
// nearly-full rule, display modes and the placeholder; loads decoded on other threads and the
// decoder that runs them.

#include "database/database.h"
#include "display/picturecache.h"
#include "display/picturedecoder.h"
#include "picdata_fixtures.h"
#include "platform/settings.h"
#include "store/picdata.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"
#include "testsupport.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

CPicData picture(int width, int height, int seed = 0)
{
    return test::solidPicture(width, height, seed);
}

class PictureCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.create(m_dir.filePath(QStringLiteral("Mnemo.mdb")));
        m_images = std::make_unique<CVTPicSet>(&m_db);
        m_placeholder =
            test::sourceDir() + QStringLiteral("/resources/common/11000-placeholder-132x132.png");
        m_cache = std::make_unique<PictureCache>(&m_db, m_images.get(), m_placeholder);
        m_cache->setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        m_cache.reset();
        m_images.reset();
        m_db.close();
    }

    // Stores image 0 of w x h (kind 1, uncompressed) and, when given, a thumbnail.
    void store(const QString &id, QSize size, QSize thumbnail = QSize())
    {
        ASSERT_TRUE(m_images->write(id, kStoredPicture, StoreOptions(),
                                    picture(size.width(), size.height(), id.size())));
        if (thumbnail.isValid()) {
            ASSERT_TRUE(m_images->write(id, kStoredThumbnail, StoreOptions::thumbnail(),
                                        picture(thumbnail.width(), thumbnail.height())));
        }
    }

    // Stores as image 0 bytes that claim to be a JPEG but are not.
    void storeGarbage(const QString &id)
    {
        CPicData garbage;
        ASSERT_TRUE(garbage.setMemory(QByteArray("\xff\xd8\xff\xe0 not a picture at all", 26),
                                      PicKindJpeg));
        ASSERT_TRUE(m_images->write(id, kStoredPicture, StoreOptions(), garbage));
    }

    QTemporaryDir m_dir;
    Database m_db;
    std::unique_ptr<CVTPicSet> m_images;
    std::unique_ptr<PictureCache> m_cache;
    QString m_placeholder;
    qint64 m_now = 0;
};

} // namespace

TEST_F(PictureCacheTest, DefaultBudgetAndASettingThatMayOnlyRaiseIt)
{
    EXPECT_EQ(m_cache->budget(), 1000000);
    const QString section = QStringLiteral("Settings"), key = QStringLiteral("PictureCacheBytes");
    Settings::setValue(section, key, 8000000);
    EXPECT_EQ(PictureCache::configuredBudget(), 8000000);
    EXPECT_EQ(PictureCache(&m_db, m_images.get()).budget(), 8000000);
    Settings::setValue(section, key, 1000);
    EXPECT_EQ(PictureCache::configuredBudget(), 1000000);
    Settings::setValue(section, key, QStringLiteral("lots"));
    EXPECT_EQ(PictureCache::configuredBudget(), 1000000);
}

TEST_F(PictureCacheTest, StoredSegmentsThatDoNotFitGiveThePlaceholderWithOneMessage)
{
    store(QStringLiteral("aaaaa"), QSize(40, 30));
    m_db.exec(QStringLiteral("UPDATE VT_BLOB SET BLOB_TOTAL_SIZE = '10'"));
    test::MessageCapture messages;
    m_cache->setDisplayMode(0, 0, 0);
    EXPECT_EQ(m_cache->lookup(QStringLiteral("aaaaa")), m_cache->placeholder());
    EXPECT_EQ(m_cache->lookup(QStringLiteral("aaaaa")), m_cache->placeholder());
    EXPECT_FALSE(m_cache->isSourceUnavailable());
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Image data is invalid"));
}

struct ThumbnailCase
{
    int targetWidth;
    int targetHeight;
    bool thumbnailUsed;
};

class ThumbnailRuleTest : public PictureCacheTest,
                          public ::testing::WithParamInterface<ThumbnailCase>
{
};

TEST_P(ThumbnailRuleTest, ThumbnailIsUsedUnlessItFallsShortOfNineTenthsBothWays)
{
    const ThumbnailCase &c = GetParam();
    store(QStringLiteral("aaaaa"), QSize(800, 600), QSize(200, 143));
    m_cache->setDisplayMode(DisplayUseThumbnail, c.targetWidth, c.targetHeight);
    const CPicData *p = m_cache->lookup(QStringLiteral("aaaaa"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size(), c.thumbnailUsed ? QSize(200, 143) : QSize(800, 600));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailRuleTest,
    ::testing::Values(ThumbnailCase{0, 0, true},      // no target size
                      ThumbnailCase{200, 143, true},  // as large as the target
                      ThumbnailCase{222, 158, true},  // 200 >= 199.8: wide enough
                      ThumbnailCase{223, 159, false}, // short in both directions
                      ThumbnailCase{400, 150, true},  // narrow but tall enough
                      ThumbnailCase{210, 400, true},  // low but wide enough
                      ThumbnailCase{640, 480, false}));

TEST_F(PictureCacheTest, WithoutThumbnailThePictureItselfIsRead)
{
    store(QStringLiteral("bbbbb"), QSize(300, 200));
    m_cache->setDisplayMode(DisplayUseThumbnail, 100, 100);
    ASSERT_NE(m_cache->lookup(QStringLiteral("bbbbb")), nullptr);
    EXPECT_EQ(m_cache->lookup(QStringLiteral("bbbbb"))->size(), QSize(300, 200));
}

TEST_F(PictureCacheTest, ShrinkFitsTheTargetAndPlaceholderFollowsTheMode)
{
    store(QStringLiteral("ccccc"), QSize(400, 100));
    m_cache->setDisplayMode(DisplayShrink | DisplayShrinkQuality | DisplayPrepare, 100, 100);
    const CPicData *p = m_cache->lookup(QStringLiteral("ccccc"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size(), QSize(100, 25));
    EXPECT_FALSE(p->isCompressed());
    ASSERT_NE(m_cache->placeholder(), nullptr);
    EXPECT_EQ(m_cache->placeholder()->size(), QSize(100, 100)); // 132 x 132 shrunk

    // A smaller picture is not enlarged.
    store(QStringLiteral("ddddd"), QSize(40, 30));
    EXPECT_EQ(m_cache->lookup(QStringLiteral("ddddd"))->size(), QSize(40, 30));

    // A different mode empties the cache.
    m_cache->setDisplayMode(DisplayShrink, 50, 50);
    EXPECT_EQ(m_cache->count(), 0);
    EXPECT_EQ(m_cache->used(), 0);
    EXPECT_EQ(m_cache->placeholder()->size(), QSize(50, 50));
    // The same mode again keeps it.
    m_cache->lookup(QStringLiteral("ccccc"));
    m_cache->setDisplayMode(DisplayShrink, 50, 50);
    EXPECT_EQ(m_cache->count(), 1);
}

TEST_F(PictureCacheTest, CompressedThumbnailIsDecodedForDrawing)
{
    store(QStringLiteral("eeeee"), QSize(640, 480), QSize(200, 150));
    m_cache->setDisplayMode(DisplayUseThumbnail | DisplayShrink, 115, 80);
    CPicData *p = m_cache->lookup(QStringLiteral("eeeee"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind(), PicKindBitmap);
    // Decoded reduced first, then shrunk: 107 x 80 give or take the rounding of the two steps.
    EXPECT_EQ(p->height(), 80);
    EXPECT_NEAR(p->width(), 107, 1);
    EXPECT_EQ(m_cache->used(), p->byteSize());
}

TEST_F(PictureCacheTest, UnreadableImageGivesThePlaceholderAndIsNotReadAgain)
{
    storeGarbage(QStringLiteral("fffff"));
    test::MessageCapture messages;
    m_cache->setDisplayMode(DisplayShrink, 100, 100);
    CPicData *p = m_cache->lookup(QStringLiteral("fffff"));
    EXPECT_EQ(p, m_cache->placeholder());
    EXPECT_TRUE(m_cache->contains(QStringLiteral("fffff")));
    EXPECT_FALSE(m_cache->isLoaded(QStringLiteral("fffff")));
    EXPECT_FALSE(messages.take().empty()); // the decoding failure is reported
    EXPECT_EQ(m_cache->lookup(QStringLiteral("fffff")), m_cache->placeholder());
    EXPECT_TRUE(messages.take().empty()); // and only the first time

    // A picture without any stored image is a placeholder too; with flag 32 nothing.
    EXPECT_EQ(m_cache->lookup(QStringLiteral("ggggg")), m_cache->placeholder());
    m_cache->setDisplayMode(DisplayShrink | DisplayNoPlaceholder, 100, 100);
    EXPECT_EQ(m_cache->placeholder(), nullptr);
    EXPECT_EQ(m_cache->lookup(QStringLiteral("ggggg")), nullptr);
}

TEST_F(PictureCacheTest, LeastRecentlyUsedIsEvictedFirst)
{
    for (const char *id : {"aaaaa", "bbbbb", "ccccc", "ddddd"})
        store(QString::fromLatin1(id), QSize(100, 100));
    m_cache->lookup(QStringLiteral("aaaaa"));
    const qsizetype one = m_cache->used();
    ASSERT_GE(one, 30000); // 100 x 100 at 24 bits, and its header
    m_cache->setBudget(3 * one + one / 2);
    m_cache->lookup(QStringLiteral("bbbbb"));
    m_cache->lookup(QStringLiteral("ccccc"));
    m_cache->lookup(QStringLiteral("aaaaa")); // a is now the most recent
    m_cache->lookup(QStringLiteral("ddddd"));
    EXPECT_EQ(m_cache->count(), 3);
    EXPECT_TRUE(m_cache->contains(QStringLiteral("aaaaa")));
    EXPECT_FALSE(m_cache->contains(QStringLiteral("bbbbb")));
    EXPECT_TRUE(m_cache->contains(QStringLiteral("ccccc")));
    EXPECT_TRUE(m_cache->contains(QStringLiteral("ddddd")));
    EXPECT_EQ(m_cache->used(), 3 * one);
    EXPECT_EQ(m_cache->useCounter(), 5u);
}

TEST_F(PictureCacheTest, PictureLargerThanTheBudgetEmptiesTheWholeCache)
{
    store(QStringLiteral("aaaaa"), QSize(50, 50));
    store(QStringLiteral("bbbbb"), QSize(50, 50));
    store(QStringLiteral("large"), QSize(400, 300));
    m_cache->lookup(QStringLiteral("large"));
    const qsizetype large = m_cache->used();
    m_cache->empty();
    m_cache->setBudget(large - 1);
    m_cache->lookup(QStringLiteral("aaaaa"));
    const qsizetype small = m_cache->used();
    m_cache->lookup(QStringLiteral("bbbbb"));
    ASSERT_EQ(m_cache->count(), 2);
    ASSERT_LT(2 * small, large - 1); // both fit beside each other, not beside the large one
    CPicData *p = m_cache->lookup(QStringLiteral("large"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size(), QSize(400, 300));
    EXPECT_EQ(m_cache->count(), 1);
    EXPECT_EQ(m_cache->used(), large);
    EXPECT_TRUE(m_cache->isNearlyFull());
    // The next picture makes room by evicting it.
    m_cache->lookup(QStringLiteral("aaaaa"));
    EXPECT_EQ(m_cache->count(), 1);
    EXPECT_EQ(m_cache->used(), small);
}

TEST_F(PictureCacheTest, NearlyFullWhenLessThanThreeAverageEntriesOfRoomAreLeft)
{
    EXPECT_FALSE(m_cache->isNearlyFull()); // empty
    for (int i = 0; i < 4; ++i)
        store(QStringLiteral("pic%1a").arg(i), QSize(100, 100));
    m_cache->lookup(QStringLiteral("pic0a"));
    const qsizetype s = m_cache->used();
    struct Case
    {
        qsizetype budget;
        int entries;
        bool nearlyFull;
    };
    const Case cases[] = {
        {10 * s, 1, false},   {4 * s, 1, false}, // three entries of room: not less than three
        {4 * s - 1, 1, true}, {6 * s, 3, false}, {6 * s - 1, 3, true},
    };
    for (const Case &c : cases) {
        m_cache->empty();
        m_cache->setBudget(c.budget);
        for (int i = 0; i < c.entries; ++i)
            m_cache->lookup(QStringLiteral("pic%1a").arg(i));
        ASSERT_EQ(m_cache->count(), c.entries);
        EXPECT_EQ(m_cache->isNearlyFull(), c.nearlyFull) << c.budget << " " << c.entries;
    }
}

TEST_F(PictureCacheTest, RemoveDropsOneEntryAndItsSize)
{
    store(QStringLiteral("aaaaa"), QSize(10, 10));
    store(QStringLiteral("bbbbb"), QSize(20, 10));
    m_cache->lookup(QStringLiteral("aaaaa"));
    const qsizetype a = m_cache->used();
    m_cache->lookup(QStringLiteral("bbbbb"));
    m_cache->remove(QStringLiteral("bbbbb"));
    EXPECT_EQ(m_cache->count(), 1);
    EXPECT_EQ(m_cache->used(), a);
    m_cache->remove(QStringLiteral("nosuch"));
    EXPECT_EQ(m_cache->used(), a);
}

TEST_F(PictureCacheTest, MissingPlaceholderPictureMeansNoPlaceholderWithoutAMessage)
{
    test::MessageCapture messages;
    PictureCache cache(&m_db, m_images.get(), QStringLiteral(":/no/such/picture.png"));
    EXPECT_EQ(cache.placeholder(), nullptr);
    EXPECT_EQ(cache.lookup(QStringLiteral("zzzzz")), nullptr);
    EXPECT_TRUE(messages.take().empty());
}

TEST_F(PictureCacheTest, DatabaseThatDoesNotAnswerIsAskedOnceASecondAndNothingIsCached)
{
    store(QStringLiteral("aaaaa"), QSize(30, 20));
    bool down = true;
    int reads = 0, restored = 0;
    m_cache->setImageReader([&](const QString &id, int image, CPicData &out) {
        ++reads;
        if (down)
            return PictureCache::ReadResult::Failed;
        return m_images->read(id, image, out) ? PictureCache::ReadResult::Read
                                              : PictureCache::ReadResult::Failed;
    });
    m_cache->setAvailabilityProbe([&] { return !down; });
    m_cache->setSourceRestoredCallback([&] { ++restored; });
    m_cache->setDisplayMode(0, 0, 0);

    EXPECT_EQ(m_cache->lookup(QStringLiteral("aaaaa")), m_cache->placeholder());
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(m_cache->isSourceUnavailable());
    for (const char *id : {"aaaaa", "bbbbb", "ccccc"})
        EXPECT_EQ(m_cache->lookup(QString::fromLatin1(id)), m_cache->placeholder());
    EXPECT_FALSE(m_cache->load(QStringLiteral("bbbbb")));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(m_cache->count(), 0);

    m_now = 999;
    down = false;
    m_cache->lookup(QStringLiteral("aaaaa"));
    EXPECT_EQ(reads, 1); // not asked again yet
    m_now = 1000;
    CPicData *p = m_cache->lookup(QStringLiteral("aaaaa"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size(), QSize(30, 20));
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(m_cache->isSourceUnavailable());

    // Stored data that does not fit together is the picture's own fault: cached as unreadable.
    m_cache->setImageReader([&](const QString &, int, CPicData &) {
        ++reads;
        return PictureCache::ReadResult::Invalid;
    });
    const int before = reads;
    EXPECT_EQ(m_cache->lookup(QStringLiteral("ddddd")), m_cache->placeholder());
    EXPECT_TRUE(m_cache->contains(QStringLiteral("ddddd")));
    EXPECT_FALSE(m_cache->isSourceUnavailable());
    m_cache->lookup(QStringLiteral("ddddd"));
    EXPECT_EQ(reads, before + 1);
}

// ---------------------------------------------------------------------------------------------
// Loads decoded on another thread

namespace {

struct ChangeInFlight
{
    const char *name;
    std::function<void(PictureCache &)> change;
};

} // namespace

TEST_F(PictureCacheTest, LoadDecodedElsewhereIsCachedUnlessTheCacheChangedMeanwhile)
{
    const QString id = QStringLiteral("aaaaa");
    store(id, QSize(640, 480), QSize(200, 150));
    const int mode = DisplayUseThumbnail | DisplayShrink;
    m_cache->setDisplayMode(mode, 100, 75);

    // Untouched: cached as a lookup would have cached it, and read no more.
    PictureCache::PendingLoad load;
    ASSERT_TRUE(m_cache->beginLoad(id, load));
    EXPECT_FALSE(load.needsThisThread());
    std::thread([&load] { PictureCache::finishLoad(load); }).join();
    ASSERT_TRUE(m_cache->completeLoad(load));
    ASSERT_TRUE(m_cache->isLoaded(id));
    const CPicData *p = m_cache->lookup(id);
    EXPECT_EQ(p->size(), QSize(100, 75));
    EXPECT_EQ(m_cache->used(), p->byteSize());
    EXPECT_FALSE(m_cache->beginLoad(id, load)); // cached: nothing to load

    const ChangeInFlight changes[] = {
        {"emptied", [](PictureCache &c) { c.empty(); }},
        {"another display mode", [mode](PictureCache &c) { c.setDisplayMode(mode, 50, 40); }},
        {"the picture removed (changed)", [&id](PictureCache &c) { c.remove(id); }},
        // Cached by a lookup of its own: the load must not count its size twice.
        {"cached meanwhile", [&id](PictureCache &c) { c.lookup(id); }},
    };
    for (const ChangeInFlight &change : changes) {
        SCOPED_TRACE(change.name);
        m_cache->setDisplayMode(mode, 100, 75);
        m_cache->empty();
        ASSERT_TRUE(m_cache->beginLoad(id, load));
        std::thread([&load] { PictureCache::finishLoad(load); }).join();
        change.change(*m_cache);
        EXPECT_FALSE(m_cache->completeLoad(load));
        qsizetype expected = 0;
        if (m_cache->contains(id))
            expected = m_cache->lookup(id)->byteSize();
        EXPECT_EQ(m_cache->used(), expected);
        EXPECT_LE(m_cache->count(), 1);
    }
}

TEST_F(PictureCacheTest, MessagesOfADecodeElsewhereAreQueuedWhenTheLoadCompletes)
{
    storeGarbage(QStringLiteral("fffff"));
    test::MessageCapture messages;
    m_cache->setDisplayMode(DisplayShrink, 100, 100);

    PictureCache::PendingLoad load;
    ASSERT_TRUE(m_cache->beginLoad(QStringLiteral("fffff"), load));
    std::thread([&load] { PictureCache::finishLoad(load); }).join();
    // Nothing reached the window's queue from the other thread.
    EXPECT_EQ(UserMessage::waitingCount(), 0);
    EXPECT_TRUE(m_cache->completeLoad(load));
    EXPECT_FALSE(messages.take().empty()); // the decoding failure, as a lookup reports it
    // Unreadable: the placeholder, and not read again.
    EXPECT_FALSE(m_cache->isLoaded(QStringLiteral("fffff")));
    EXPECT_EQ(m_cache->lookup(QStringLiteral("fffff")), m_cache->placeholder());
    EXPECT_TRUE(messages.take().empty());
}

TEST_F(PictureCacheTest, AFileReferenceIsDecodedOnTheWindowsThread)
{
    // Its file may lie on a disk that must be asked for, which only the window can do.
    const QString path = m_dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(QImage(64, 48, QImage::Format_RGB32).save(path));
    CPicData reference;
    ASSERT_TRUE(reference.referToFile(path));
    ASSERT_TRUE(
        m_images->write(QStringLiteral("rrrrr"), kStoredPicture, StoreOptions(), reference));
    m_cache->setDisplayMode(DisplayShrink, 100, 100);
    PictureCache::PendingLoad load;
    ASSERT_TRUE(m_cache->beginLoad(QStringLiteral("rrrrr"), load));
    EXPECT_TRUE(load.needsThisThread());

    PictureDecoder decoder(m_cache.get());
    EXPECT_EQ(decoder.request(QStringLiteral("rrrrr")), PictureDecoder::Request::LookUp);
    EXPECT_EQ(decoder.inFlight(), 0);
    ASSERT_TRUE(m_cache->isLoaded(QStringLiteral("rrrrr")));
    EXPECT_EQ(m_cache->lookup(QStringLiteral("rrrrr"))->size(), QSize(64, 48));
}

TEST_F(PictureCacheTest, DecoderCachesEachPictureAndSaysSoAsItArrives)
{
    PictureDecoder::setThreadCount(2);
    PictureDecoder decoder(m_cache.get());
    PictureDecoder::setThreadCount(0);
    const int n = decoder.capacity() + 1;
    QStringList ids;
    for (int i = 0; i < n; ++i) {
        ids << QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0'));
        store(ids.back(), QSize(320, 240), QSize(160, 120));
    }
    m_cache->setBudget(100000000);
    m_cache->setDisplayMode(DisplayUseThumbnail | DisplayShrink, 80, 60);
    const QString cached = QStringLiteral("ccccc");
    store(cached, QSize(320, 240), QSize(160, 120));
    m_cache->lookup(cached);

    QSignalSpy arrived(&decoder, &PictureDecoder::decoded);
    std::vector<QString> seen;
    QObject::connect(&decoder, &PictureDecoder::decoded, [&](const QString &picId) {
        // Cached when it is named (the next arrival may evict it).
        EXPECT_TRUE(m_cache->isLoaded(picId));
        seen.push_back(picId);
    });
    for (int i = 0; i < n - 1; ++i)
        EXPECT_EQ(decoder.request(ids[i]), PictureDecoder::Request::Queued);
    EXPECT_EQ(decoder.request(ids[0]), PictureDecoder::Request::Queued); // asked twice: once
    EXPECT_EQ(decoder.request(ids[n - 1]), PictureDecoder::Request::Full);
    EXPECT_EQ(decoder.request(cached), PictureDecoder::Request::LookUp);
    EXPECT_EQ(decoder.inFlight(), n - 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return decoder.inFlight() == 0; }, 10000));
    EXPECT_EQ(arrived.count(), n - 1);
    std::sort(seen.begin(), seen.end());
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
    for (int i = 0; i < n - 1; ++i)
        EXPECT_EQ(m_cache->lookup(ids[i])->size(), QSize(80, 60));

    // Room again.
    EXPECT_EQ(decoder.request(ids[n - 1]), PictureDecoder::Request::Queued);
    decoder.finishAll();
    EXPECT_TRUE(m_cache->isLoaded(ids[n - 1]));
}

TEST_F(PictureCacheTest, DecoderDropsWhatArrivesAfterTheCacheChangedOrWhenItGoes)
{
    for (const char *id : {"aaaaa", "bbbbb", "ccccc"})
        store(QLatin1String(id), QSize(320, 240), QSize(160, 120));
    m_cache->setDisplayMode(DisplayUseThumbnail | DisplayShrink, 80, 60);
    {
        PictureDecoder decoder(m_cache.get());
        QSignalSpy arrived(&decoder, &PictureDecoder::decoded);
        ASSERT_EQ(decoder.request(QStringLiteral("aaaaa")), PictureDecoder::Request::Queued);
        // Arrivals are taken on this thread only: whatever the worker has done by now, the
        // emptied cache does not get the picture decoded before.
        m_cache->empty();
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() == 1; }, 10000));
        EXPECT_FALSE(m_cache->contains(QStringLiteral("aaaaa")));
        EXPECT_EQ(m_cache->used(), 0);

        // Gone with pictures in flight: nothing arrives, nothing is left running.
        ASSERT_EQ(decoder.request(QStringLiteral("bbbbb")), PictureDecoder::Request::Queued);
        ASSERT_EQ(decoder.request(QStringLiteral("ccccc")), PictureDecoder::Request::Queued);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(m_cache->count(), 0);
}
