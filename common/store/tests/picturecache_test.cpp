// The picture cache over real stored images: which image is read, eviction, the budget, the
// nearly-full rule, display modes and the placeholder.

#include "platform/settings.h"
#include "store/database.h"
#include "store/picdata.h"
#include "store/picturecache.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"
#include "testsupport.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

CPicData picture(int width, int height, int seed = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(seed * 40 % 256, 120, 200));
    CEngineBitmap bitmap;
    EXPECT_EQ(bitmap.setImage(image, 24), EngineSuccess);
    CPicData data;
    data.setBitmap(std::move(bitmap));
    return data;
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
            test::sourceDir() + QStringLiteral("/resources/album/11000-placeholder-132x132.png");
        m_cache = std::make_unique<CPictureCache>(&m_db, m_images.get(), m_placeholder);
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

    QTemporaryDir m_dir;
    CDatabase m_db;
    std::unique_ptr<CVTPicSet> m_images;
    std::unique_ptr<CPictureCache> m_cache;
    QString m_placeholder;
    qint64 m_now = 0;
};

} // namespace

TEST_F(PictureCacheTest, DefaultBudgetAndASettingThatMayOnlyRaiseIt)
{
    EXPECT_EQ(m_cache->budget(), 1000000);
    const QString section = QStringLiteral("Settings"), key = QStringLiteral("PictureCacheBytes");
    Settings::setValue(section, key, 8000000);
    EXPECT_EQ(CPictureCache::configuredBudget(), 8000000);
    EXPECT_EQ(CPictureCache(&m_db, m_images.get()).budget(), 8000000);
    Settings::setValue(section, key, 1000);
    EXPECT_EQ(CPictureCache::configuredBudget(), 1000000);
    Settings::setValue(section, key, QStringLiteral("lots"));
    EXPECT_EQ(CPictureCache::configuredBudget(), 1000000);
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
    // Bytes that claim to be a JPEG but are not.
    CPicData garbage;
    ASSERT_TRUE(
        garbage.setMemory(QByteArray("\xff\xd8\xff\xe0 not a picture at all", 26), PicKindJpeg));
    ASSERT_TRUE(m_images->write(QStringLiteral("fffff"), kStoredPicture, StoreOptions(), garbage));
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
    CPictureCache cache(&m_db, m_images.get(), QStringLiteral(":/no/such/picture.png"));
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
            return CPictureCache::ReadResult::Failed;
        return m_images->read(id, image, out) ? CPictureCache::ReadResult::Read
                                              : CPictureCache::ReadResult::Failed;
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
        return CPictureCache::ReadResult::Invalid;
    });
    const int before = reads;
    EXPECT_EQ(m_cache->lookup(QStringLiteral("ddddd")), m_cache->placeholder());
    EXPECT_TRUE(m_cache->contains(QStringLiteral("ddddd")));
    EXPECT_FALSE(m_cache->isSourceUnavailable());
    m_cache->lookup(QStringLiteral("ddddd"));
    EXPECT_EQ(reads, before + 1);
}
