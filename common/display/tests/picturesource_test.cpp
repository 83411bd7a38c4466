// The picture source over a real picture database: opening and closing with its record sets
// and cache, the display mode kept across databases, the one request a page makes and the one
// arrival per picture, and prefetching on the decoder's threads.

#include "database/database.h"
#include "display/picturesource.h"
#include "picdata_fixtures.h"
#include "store/albumpicset.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <utility>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

CPicData picture(int width, int height, int seed = 0)
{
    return test::solidPicture(width, height, seed);
}

class PictureSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        Database db;
        db.create(m_path);
    }

    // Writes pictures (320 x 240 with a 160 x 120 thumbnail) on a connection of its own.
    QStringList store(int count, const QString &prefix = QStringLiteral("p"))
    {
        Database db;
        db.open(m_path);
        CVTPicSet images(&db);
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            EXPECT_TRUE(images.write(id, kStoredPicture, StoreOptions(), picture(320, 240, i)));
            EXPECT_TRUE(images.write(id, kStoredThumbnail, StoreOptions::thumbnail(),
                                     picture(160, 120, i)));
            ids << id;
        }
        return ids;
    }

    // Bytes that claim to be a JPEG but are not.
    void storeGarbage(const QString &id)
    {
        Database db;
        db.open(m_path);
        CVTPicSet images(&db);
        CPicData garbage;
        ASSERT_TRUE(garbage.setMemory(QByteArray("\xff\xd8\xff\xe0 not a picture at all", 26),
                                      PicKindJpeg));
        ASSERT_TRUE(images.write(id, kStoredPicture, StoreOptions(), garbage));
    }

    // How often each picture arrived.
    struct Arrivals
    {
        explicit Arrivals(PictureSource &source)
        {
            QObject::connect(&source, &PictureSource::pictureArrived, &source,
                             [this, &source](const QString &picId) {
                                 ++count[picId];
                                 // Arrived means: a lookup now reads nothing more.
                                 EXPECT_TRUE(source.cache()->contains(picId))
                                     << picId.toStdString();
                             });
        }
        int total() const
        {
            int n = 0;
            for (const auto &[id, times] : count)
                n += times;
            return n;
        }
        std::map<QString, int> count;
    };

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(PictureSourceTest, OpensTheDatabaseWithItsSetsAndCacheAndKeepsTheDisplayMode)
{
    PictureSource source;
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.getCachedPicture(QStringLiteral("aaaaa")), nullptr);
    source.setDisplayMode(DisplayUseThumbnail | DisplayShrink, 80, 60);
    ASSERT_TRUE(source.open(m_path));
    EXPECT_TRUE(source.isOpen());
    EXPECT_EQ(source.path(), m_path);
    ASSERT_NE(source.database(), nullptr);
    EXPECT_NE(source.picInfoSet(), nullptr);
    EXPECT_NE(source.albumPicSet(), nullptr);
    EXPECT_NE(source.vtPicSet(), nullptr);
    ASSERT_NE(source.cache(), nullptr);
    EXPECT_EQ(source.cache()->displayMode(),
              (DisplayMode{DisplayUseThumbnail | DisplayShrink, 80, 60}));

    const QString id = store(1).front();
    CPicData *shown = source.getCachedPicture(id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(80, 60));

    // A file that is not there: reported, and nothing stays open.
    test::MessageCapture messages;
    EXPECT_FALSE(source.open(m_dir.filePath(QStringLiteral("Missing.mdb"))));
    EXPECT_EQ(messages.take().size(), 1u);
    EXPECT_FALSE(source.isOpen());
    EXPECT_TRUE(source.path().isEmpty());
    EXPECT_EQ(source.database(), nullptr);
    EXPECT_EQ(source.cache(), nullptr);

    // The mode outlives the database it was set with.
    source.setDisplayMode(0, 0, 0);
    ASSERT_TRUE(source.open(m_path));
    EXPECT_EQ(source.cache()->displayMode(), DisplayMode{});
    EXPECT_EQ(source.getCachedPicture(id)->size(), QSize(320, 240));
    source.close();
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.vtPicSet(), nullptr);
}

TEST_F(PictureSourceTest, EveryPictureAPageAsksForArrivesOnceAndIsCachedThen)
{
    // More than the decoder takes at a time, one cached already, one that cannot be read and
    // one asked for twice.
    PictureSource source;
    ASSERT_TRUE(source.open(m_path));
    source.setDisplayMode(DisplayUseThumbnail | DisplayShrink, 80, 60);
    source.cache()->setBudget(100000000);
    QStringList ids = store(80);
    storeGarbage(QStringLiteral("broken"));
    ASSERT_NE(source.getCachedPicture(ids[3]), nullptr);
    QStringList asked = ids;
    asked << QStringLiteral("broken") << ids[0];

    Arrivals arrivals(source);
    source.requestPictures(asked);
    // Nothing arrives inside the call: the view is still drawing its page.
    EXPECT_EQ(arrivals.total(), 0);
    EXPECT_TRUE(source.isPictureWanted(ids[5]));
    EXPECT_EQ(source.wantedCount(), 81);

    ASSERT_TRUE(QTest::qWaitFor([&] { return source.wantedCount() == 0; }, 20000));
    EXPECT_EQ(arrivals.total(), 81);
    for (const QString &id : asked)
        EXPECT_EQ(arrivals.count[id], 1) << id.toStdString();
    for (const QString &id : ids)
        EXPECT_EQ(source.getCachedPicture(id)->size(), QSize(80, 60)) << id.toStdString();
    EXPECT_FALSE(source.cache()->isLoaded(QStringLiteral("broken")));
    EXPECT_FALSE(source.isPictureWanted(ids[5]));
}

TEST_F(PictureSourceTest, ANewRequestReplacesTheOldOneAndWhatTheCacheLostIsDecodedAgain)
{
    PictureSource source;
    ASSERT_TRUE(source.open(m_path));
    source.setDisplayMode(DisplayUseThumbnail | DisplayShrink, 80, 60);
    source.cache()->setBudget(100000000);
    const QStringList first = store(6, QStringLiteral("a"));
    const QStringList second = store(6, QStringLiteral("b"));
    Arrivals arrivals(source);

    // The page turned before the loop came back: only the new page's pictures come.
    source.requestPictures(first);
    source.requestPictures(second);
    source.finishDecoding();
    EXPECT_EQ(arrivals.total(), 6);
    for (const QString &id : second)
        EXPECT_EQ(arrivals.count[id], 1) << id.toStdString();
    for (const QString &id : first)
        EXPECT_FALSE(source.cache()->contains(id)) << id.toStdString();

    // The cache is emptied as the first picture is delivered, with the others on the workers:
    // none is lost, each is decoded again and arrives once, cached.
    arrivals.count.clear();
    bool emptied = false;
    QObject::connect(&source, &PictureSource::pictureDecoded, &source, [&] {
        if (!std::exchange(emptied, true))
            source.emptyCache();
    });
    source.requestPictures(first);
    source.finishDecoding();
    EXPECT_TRUE(emptied);
    EXPECT_EQ(source.wantedCount(), 0);
    EXPECT_EQ(arrivals.total(), 6);
    for (const QString &id : first) {
        EXPECT_EQ(arrivals.count[id], 1) << id.toStdString();
        EXPECT_TRUE(source.cache()->isLoaded(id)) << id.toStdString();
    }

    // A request for nothing ends the wait, and closing drops what was asked.
    source.requestPictures(second);
    source.requestPictures({});
    EXPECT_EQ(source.wantedCount(), 0);
    source.requestPictures(first);
    source.close();
    EXPECT_EQ(source.wantedCount(), 0);
    QCoreApplication::processEvents();
}

TEST_F(PictureSourceTest, PrefetchDecodesOnTheWorkersOneAtATimeAfterWhatThePageWants)
{
    PictureSource source;
    ASSERT_TRUE(source.open(m_path));
    source.setDisplayMode(DisplayUseThumbnail | DisplayShrink, 80, 60);
    const QStringList ids = store(4);

    EXPECT_EQ(source.prefetchPicture(ids[0]), PictureDecoder::Prefetch::Started);
    // Not decoded on this thread: it is on its way, not in the cache yet.
    EXPECT_TRUE(source.isPrefetching());
    EXPECT_FALSE(source.cache()->contains(ids[0]));
    EXPECT_EQ(source.prefetchPicture(ids[1]), PictureDecoder::Prefetch::Busy);
    source.finishDecoding();
    EXPECT_FALSE(source.isPrefetching());
    EXPECT_TRUE(source.cache()->isLoaded(ids[0]));
    EXPECT_FALSE(source.cache()->contains(ids[1]));

    // What a page waits for goes first.
    source.requestPictures({ids[2]});
    EXPECT_EQ(source.prefetchPicture(ids[1]), PictureDecoder::Prefetch::Busy);
    source.finishDecoding();
    EXPECT_EQ(source.prefetchPicture(ids[1]), PictureDecoder::Prefetch::Started);
    source.finishDecoding();
    EXPECT_TRUE(source.cache()->isLoaded(ids[1]));

    // Without a database nothing can be fetched.
    source.close();
    EXPECT_EQ(source.prefetchPicture(ids[3]), PictureDecoder::Prefetch::Stopped);
}
