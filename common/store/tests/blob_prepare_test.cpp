// Preparing an image for storage: kinds, the size limit, the JPEG quality search, thumbnails and
// the engine's error report.
#include "store/picdata.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include "blob_test_util.h"
#include "picdata_fixtures.h"
#include "storetest.h"
#include "testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <random>

using namespace lumora;
using namespace lumora::test;

namespace {

// A picture with fine detail, so that every JPEG factor gives a smaller result than the last.
QImage detailedImage(int width, int height)
{
    QImage image = gradientImage(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = uchar(std::clamp(int(row[x]) + int(random() % 61) - 30, 0, 255));
    }
    return image;
}

CPicData bitmapData(const QImage &image, int bits = 0)
{
    CPicData data;
    data.setBitmap(bitmapOf(image, bits));
    return data;
}

struct Attempt
{
    int kind;
    int factor;
    qsizetype bytes;
};

std::vector<Attempt> prepare(CPicData &data, const StoreOptions &options, bool *ok)
{
    std::vector<Attempt> attempts;
    *ok = prepareForStorage(data, options, [&](int kind, int factor, qsizetype bytes) {
        attempts.push_back({kind, factor, bytes});
    });
    return attempts;
}

std::vector<int> factorsOf(const std::vector<Attempt> &attempts)
{
    std::vector<int> factors;
    for (const Attempt &a : attempts)
        factors.push_back(a.factor);
    return factors;
}

qsizetype jpegSize(const QImage &image, int factor)
{
    QByteArray out;
    EXPECT_EQ(engine::saveMemory(bitmapOf(image), &out, FormatJpeg, 24, factor), EngineSuccess);
    return out.size();
}

// The sampling factors of a JPEG's first component (0x11 for 4:4:4, 0x21 for 4:2:2, 0x22 for
// 4:2:0).
int lumaSampling(const QByteArray &jpeg)
{
    for (qsizetype i = 2; i + 11 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2))
            return uchar(jpeg[i + 11]);
    }
    return -1;
}

TEST(BlobPrepareTest, QualitySearchRaisesTheFactorUntilTheResultFits)
{
    const QImage image = detailedImage(320, 240);
    std::vector<int> all;
    for (int f = 20; f <= 240; f += 20)
        all.push_back(f);
    all.push_back(255);
    const qsizetype at100 = jpegSize(image, 100);

    struct Case
    {
        const char *name;
        qint64 maxBytes;
        std::vector<int> factors;
    };
    const std::vector<Case> cases = {
        {"no maximum", 0, {20}},
        {"fits at once", 100'000'000, {20}},
        {"fits at 100", at100, {20, 40, 60, 80, 100}},
        {"never fits: 255 is taken", 1, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData data = bitmapData(image);
        StoreOptions options;
        options.wantedKind = PicKindJpeg;
        options.qualityFactor = 20;
        options.maxBytes = c.maxBytes;
        bool ok = false;
        const std::vector<Attempt> attempts = prepare(data, options, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(factorsOf(attempts), c.factors);
        for (size_t i = 1; i < attempts.size(); ++i)
            EXPECT_LT(attempts[i].bytes, attempts[i - 1].bytes);
        // The last attempt is what is stored.
        EXPECT_EQ(data.kind(), PicKindJpeg);
        EXPECT_EQ(data.byteSize(), attempts.back().bytes);
        EXPECT_EQ(data.size(), QSize(320, 240));
    }
}

TEST(BlobPrepareTest, LimitSizeTurnsLargeUncompressedImagesIntoJpeg)
{
    const QImage image = detailedImage(200, 150);
    const qsizetype dibSize = qsizetype(dibOf(image).size());
    struct Case
    {
        const char *name;
        bool limit;
        qint64 maxBytes;
        int kind;
        std::vector<int> factors;
    };
    std::vector<int> fromTwo;
    for (int f = 2; f <= 242; f += 20)
        fromTwo.push_back(f);
    fromTwo.push_back(255);
    const std::vector<Case> cases = {
        {"limit and above the maximum: JPEG from factor 2", true, dibSize - 1, PicKindJpeg, {2}},
        {"a maximum nothing fits: factors from 2 in steps of 20", true, 1, PicKindJpeg, fromTwo},
        {"above the maximum without the limit: stays", false, dibSize / 4, PicKindDib, {}},
        {"limit without a maximum: stays", true, 0, PicKindDib, {}},
        {"limit, below the maximum: stays", true, dibSize + 1, PicKindDib, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData data;
        ASSERT_TRUE(data.setDib(dibOf(image)));
        StoreOptions options;
        options.limitSize = c.limit;
        options.maxBytes = c.maxBytes;
        options.qualityFactor = 100; // not used: the wanted kind is not 3
        bool ok = false;
        const std::vector<Attempt> attempts = prepare(data, options, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(data.kind(), c.kind);
        EXPECT_EQ(factorsOf(attempts), c.factors);
    }
}

TEST(BlobPrepareTest, SubsamplingChoiceSelectsTheJpegVariant)
{
    const QImage image = detailedImage(64, 64);
    for (const auto &[choice, sampling] :
         std::vector<std::pair<int, int>>{{0, 0x11}, {1, 0x11}, {2, 0x22}, {3, 0x21}}) {
        SCOPED_TRACE(choice);
        CPicData data = bitmapData(image);
        StoreOptions options;
        options.wantedKind = PicKindJpeg;
        options.subsampling = choice;
        ASSERT_TRUE(prepareForStorage(data, options));
        EXPECT_EQ(lumaSampling(data.memory()), sampling);
    }
}

TEST(BlobPrepareTest, ThumbnailOptionsCompressOnceAtFactor20)
{
    const StoreOptions thumbnail = StoreOptions::thumbnail();
    EXPECT_EQ(thumbnail.mode, 2);
    EXPECT_EQ(thumbnail.wantedKind, PicKindJpeg);
    EXPECT_EQ(thumbnail.qualityFactor, 20);
    EXPECT_EQ(thumbnail.maxBytes, 0);
    EXPECT_EQ(StoreOptions().mode, -1);

    CPicData data = bitmapData(detailedImage(400, 300));
    bool ok = false;
    const std::vector<Attempt> attempts = prepare(data, thumbnail, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].kind, PicKindJpeg);
    EXPECT_EQ(attempts[0].factor, 20);
    EXPECT_EQ(data.kind(), PicKindJpeg);
}

TEST(BlobPrepareTest, KindsEachTargetBecomes)
{
    const QImage colour = detailedImage(90, 60);
    const QByteArray jpeg = encodeImage(colour, "JPEG", 90);
    struct Case
    {
        const char *name;
        std::function<CPicData()> make;
        StoreOptions options;
        bool ok;
        int kind;
        int bits;
        QString compression = {};
    };
    auto options = [](int wanted, bool mono = false) {
        StoreOptions o;
        o.wantedKind = wanted;
        o.reduceToMono = mono;
        return o;
    };
    auto fromJpeg = [&] {
        CPicData d;
        EXPECT_TRUE(d.setMemory(jpeg, PicKindJpeg));
        return d;
    };
    auto fromBitmap = [&] { return bitmapData(colour); };
    auto fromMono = [&] { return bitmapData(quadrantImage(64, 32), 1); };
    auto fromIndexed = [&] { return bitmapData(indexedImage(40, 30), 8); };
    const std::vector<Case> cases = {
        {"fresh options keep a JPEG as it is", fromJpeg, options(0), true, PicKindJpeg, 24},
        {"target 2 is stored as 1", fromJpeg, options(2), true, PicKindDib, 24},
        {"target 10 is stored as 1", fromJpeg, options(10), true, PicKindDib, 24},
        {"a bitmap is stored as 1", fromBitmap, options(0), true, PicKindDib, 24},
        {"reduce to one bit first", fromBitmap, options(0, true), true, PicKindDib, 1},
        {"one bit, then JPEG", fromJpeg, options(3, true), true, PicKindJpeg, 24, "JPEG"},
        {"kind 5: the engine's 1-bit format", fromMono, options(5), true, PicKindMono, 1, "LEAD"},
        {"kind 7: LZW TIFF at the own depth", fromIndexed, options(7), true, PicKindCompressed, 8,
         "LZW"},
        {"kind 4 is never made", fromBitmap, options(4), false, 0, 0},
        {"kind 6 is never made", fromBitmap, options(6), false, 0, 0},
        {"kind 8 is never made", fromBitmap, options(8), false, 0, 0},
        {"kind 9 is never made", fromBitmap, options(9), false, 0, 0},
        {"kind 11 does not exist", fromBitmap, options(11), false, 0, 0},
        {"kind -1 does not exist", fromBitmap, options(-1), false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture messages;
        CPicData data = c.make();
        const bool ok = prepareForStorage(data, c.options);
        EXPECT_EQ(ok, c.ok);
        if (!ok)
            continue;
        EXPECT_EQ(data.kind(), c.kind);
        EXPECT_EQ(data.bitsPerPixel(), c.bits);
        if (!c.compression.isEmpty()) {
            FileInfo info;
            ASSERT_EQ(engine::fileInfo(data.memory(), &info, DataSource::Outside), EngineSuccess);
            EXPECT_EQ(info.compression, c.compression);
        }
        // Whatever was made decodes to a picture of the same size.
        CPicData decoded;
        ASSERT_TRUE(decoded.copyFrom(data));
        ASSERT_TRUE(decoded.decompress());
        EXPECT_EQ(decoded.size(), c.make().size());
        EXPECT_TRUE(messages.take().empty());
    }
    // Kinds 5 and 7 keep the pixels exactly.
    CPicData mono = fromMono();
    ASSERT_TRUE(prepareForStorage(mono, options(5)));
    ASSERT_TRUE(mono.decompress());
    EXPECT_EQ(mono.bitmap().image().convertToFormat(QImage::Format_RGB32),
              fromMono().bitmap().image().convertToFormat(QImage::Format_RGB32));
    CPicData indexed = fromIndexed();
    ASSERT_TRUE(prepareForStorage(indexed, options(7)));
    ASSERT_TRUE(indexed.decompress());
    EXPECT_EQ(indexed.bitmap().image().convertToFormat(QImage::Format_RGB32),
              fromIndexed().bitmap().image().convertToFormat(QImage::Format_RGB32));
}

class BlobPrepareWriteTest : public BlobDatabaseTest
{
protected:
    CVTPicSet m_set{&m_db};
};

// A preparation that fails stores nothing and says why: the engine's report, then the
// compression or decompression message, then "Unable to save image.".
TEST_F(BlobPrepareWriteTest, PreparationFailuresAreReportedAndStoreNothing)
{
    CPicData old;
    ASSERT_TRUE(old.setMemory(noiseBytes(1000, 1), PicKindCompressed));
    ASSERT_TRUE(m_set.write("abcde", 0, StoreOptions(), old));

    struct Case
    {
        const char *name;
        std::function<CPicData()> make;
        int wanted;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"1-bit format from 24 bits",
         [] { return bitmapData(detailedImage(30, 20)); },
         PicKindMono,
         {"The image file format is not supported, or incorrect options were specified for this "
          "format.",
          "Error compressing image data.", "Unable to save image."}},
        {"JPEG bytes that do not decode",
         [] {
             CPicData d;
             QByteArray bytes = encodeImage(detailedImage(64, 64), "JPEG", 90);
             bytes.truncate(bytes.size() / 2);
             EXPECT_TRUE(d.setMemory(bytes, PicKindJpeg));
             return d;
         },
         PicKindDib,
         {"Error -7", "Error decompressing image data.", "Unable to save image."}},
        {"a kind nothing makes",
         [] { return bitmapData(detailedImage(30, 20)); },
         PicKindUnused6,
         {"Unable to save image."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture messages;
        StoreOptions options;
        options.wantedKind = c.wanted;
        EXPECT_FALSE(m_set.write("abcde", 0, options, c.make()));
        const auto boxes = messages.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, shownTogether(c.messages));
        CPicData back;
        ASSERT_TRUE(m_set.read("abcde", 0, back));
        EXPECT_EQ(back.memory(), old.memory());
    }
}

TEST(BlobThumbnailTest, ThumbnailsFitTheBoxAndSmallPicturesStayAsTheyAre)
{
    struct Case
    {
        const char *name;
        QImage image;
        bool asJpeg;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {"wide JPEG", detailedImage(1600, 600), true, QSize(200, 75)},
        {"tall bitmap", detailedImage(300, 900), false, QSize(48, 143)},
        {"exactly the box", detailedImage(200, 143), false, QSize(200, 143)},
        {"smaller than the box", detailedImage(120, 40), true, QSize(120, 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData picture;
        if (c.asJpeg)
            ASSERT_TRUE(picture.setMemory(encodeImage(c.image, "JPEG", 90), PicKindJpeg));
        else
            picture = bitmapData(c.image);
        CPicData thumbnail;
        ASSERT_TRUE(makeThumbnail(picture, thumbnail));
        EXPECT_EQ(thumbnail.kind(), PicKindJpeg);
        EXPECT_EQ(thumbnail.size(), c.expected);
        EXPECT_EQ(picture.kind(), c.asJpeg ? PicKindJpeg : PicKindBitmap);
    }
}

} // namespace
