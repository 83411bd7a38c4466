// The editor's written-out effects, pixel by pixel against fixtures computed independently
// from the algorithms' descriptions (effects_fixtures.py), at odd and even sizes; and what the
// rows in parallel must not change: the result, and a copy that shares the pixels.

#include "effects_fixtures.h"
#include "imaging/effects.h"

#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace lumora;

namespace {

// The fixtures' source picture (effects_fixtures.py, source()).
EngineBitmap sourcePicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = uchar((x * 37 + y * 91) % 256);
            p[3 * x + 1] = uchar((x * 53 + y * 29 + 80) % 256);
            p[3 * x + 2] = uchar((x * 17 + y * 71 + 160) % 256);
        }
    }
    EngineBitmap b;
    EXPECT_EQ(b.setImage(image, 24), EngineSuccess);
    return b;
}

// Every pixel against the fixture; the first few differences are listed.
void expectPixels(const EngineBitmap &b, const fixtures::Fixture &f)
{
    ASSERT_EQ(b.bitsPerPixel(), 24);
    ASSERT_EQ(b.width(), f.width);
    ASSERT_EQ(b.height(), f.height);
    int wrong = 0;
    for (int y = 0; y < f.height; ++y) {
        const uchar *p = b.constScanLine(y);
        for (int x = 0; x < f.width; ++x) {
            const unsigned got =
                (unsigned(p[3 * x]) << 16) | (unsigned(p[3 * x + 1]) << 8) | unsigned(p[3 * x + 2]);
            const unsigned want = f.rgb[size_t(y * f.width + x)];
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got
                              << " instead of " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct Case
{
    const char *name;
    int width, height;
    std::function<int(EngineBitmap *)> effect;
    const fixtures::Fixture *expected;
};

TEST(Effects, MatchTheIndependentFixturesPixelForPixel)
{
    const Case cases[] = {
        {"shift red +37", 9, 7, [](EngineBitmap *b) { return effects::channelShift(b, 0, 37); },
         &fixtures::kShiftRedPlus37},
        {"shift blue -60", 9, 7, [](EngineBitmap *b) { return effects::channelShift(b, 2, -60); },
         &fixtures::kShiftBlueMinus60},
        {"vignette 9x7", 9, 7, [](EngineBitmap *b) { return effects::vignette(b, 0, 35, 0); },
         &fixtures::kVignetteOdd},
        {"vignette 10x8", 10, 8, [](EngineBitmap *b) { return effects::vignette(b, 0, 35, 0); },
         &fixtures::kVignetteEven},
        {"vignette margin red", 10, 8,
         [](EngineBitmap *b) { return effects::vignette(b, 10, 30, qRgb(255, 0, 0)); },
         &fixtures::kVignetteMarginRed},
        {"cylinder 1", 9, 7, [](EngineBitmap *b) { return effects::mapToCylinder(b, 1); },
         &fixtures::kCylinderMode1},
        {"cylinder 2", 9, 7, [](EngineBitmap *b) { return effects::mapToCylinder(b, 2); },
         &fixtures::kCylinderMode2},
        {"cylinder 3", 9, 7, [](EngineBitmap *b) { return effects::mapToCylinder(b, 3); },
         &fixtures::kCylinderMode3},
        {"cylinder 1 even", 10, 8, [](EngineBitmap *b) { return effects::mapToCylinder(b, 1); },
         &fixtures::kCylinderEvenMode1},
        {"cylinder 2 even", 10, 8, [](EngineBitmap *b) { return effects::mapToCylinder(b, 2); },
         &fixtures::kCylinderEvenMode2},
        {"cylinder 3 even", 10, 8, [](EngineBitmap *b) { return effects::mapToCylinder(b, 3); },
         &fixtures::kCylinderEvenMode3},
        {"sphere 9x7", 9, 7, [](EngineBitmap *b) { return effects::mapToSphere(b); },
         &fixtures::kSphereOdd},
        {"sphere 10x8", 10, 8, [](EngineBitmap *b) { return effects::mapToSphere(b); },
         &fixtures::kSphereEven},
        {"sphere 7x9", 7, 9, [](EngineBitmap *b) { return effects::mapToSphere(b); },
         &fixtures::kSphereTall},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineBitmap b = sourcePicture(c.width, c.height);
        ASSERT_EQ(c.effect(&b), EngineSuccess);
        expectPixels(b, *c.expected);
    }
}

TEST(Effects, ShiftAPaletteByItsEntries)
{
    QImage image(4, 1, QImage::Format_Indexed8);
    image.setColorTable(
        {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 40, 90), qRgb(13, 250, 128)});
    for (int x = 0; x < 4; ++x)
        image.scanLine(0)[x] = uchar(x);
    EngineBitmap b;
    ASSERT_EQ(b.setImage(image, 8), EngineSuccess);
    ASSERT_EQ(effects::channelShift(&b, 1, 80), EngineSuccess);
    const QVector<QRgb> palette = b.palette();
    ASSERT_EQ(palette.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(qRed(palette[i]), fixtures::kPaletteShiftGreenPlus80[3 * i]);
        EXPECT_EQ(qGreen(palette[i]), fixtures::kPaletteShiftGreenPlus80[3 * i + 1]);
        EXPECT_EQ(qBlue(palette[i]), fixtures::kPaletteShiftGreenPlus80[3 * i + 2]);
    }
    // The indices stay; a 1-bit picture is refused and left alone.
    EXPECT_EQ(b.image().scanLine(0)[2], 2);
    EngineBitmap mono;
    ASSERT_EQ(mono.initialize(8, 8, 1), EngineSuccess);
    EXPECT_EQ(effects::channelShift(&mono, 0, 50), EngineErrorWrongDepth);
}

TEST(Effects, WatercolorTakesTheMostFrequentIndexTiesToTheSmallest)
{
    QVector<QRgb> palette;
    for (int i = 0; i < 5; ++i)
        palette << qRgb(i * 50, 255 - i * 50, 128);
    struct Window
    {
        int n;
        const int *expected;
    };
    const Window windows[] = {
        {2, fixtures::kWatercolor2}, {3, fixtures::kWatercolor3}, {4, fixtures::kWatercolor4}};
    for (const Window &w : windows) {
        SCOPED_TRACE(w.n);
        QImage image(7, 5, QImage::Format_Indexed8);
        image.setColorTable(palette);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                image.scanLine(y)[x] = uchar((x * x + 3 * y) % 5);
        EngineBitmap b;
        ASSERT_EQ(b.setImage(image, 8), EngineSuccess);
        ASSERT_EQ(effects::watercolor(&b, w.n), EngineSuccess);
        ASSERT_EQ(b.image().format(), QImage::Format_Indexed8);
        EXPECT_EQ(b.palette(), palette);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(b.image().scanLine(y)[x], w.expected[y * 7 + x])
                    << "at (" << x << ", " << y << ")";
    }
}

TEST(Effects, ImpressionistMovesPixelsAtMostTheRadiusAway)
{
    // Every source pixel is its own colour: where each output pixel came from can be read off.
    QImage image(40, 30, QImage::Format_RGB888);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uchar *p = image.scanLine(y) + 3 * x;
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = 7;
        }
    EngineBitmap b;
    ASSERT_EQ(b.setImage(image, 24), EngineSuccess);
    // A generator that always answers the same: offsets r * 2v / 32767 - v.
    int calls = 0;
    ASSERT_EQ(effects::impressionist(&b, 3, [&calls] { return ++calls % 2 ? 32767 : 0; }),
              EngineSuccess);
    EXPECT_EQ(calls, 2 * 40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uchar *p = b.constScanLine(y) + 3 * x;
            EXPECT_EQ(p[0], std::min(x + 3, 39)); // rx = +3
            EXPECT_EQ(p[1], std::max(y - 3, 0));  // ry = -3
        }
    // With the program's own generator: never further than the radius.
    ASSERT_EQ(effects::impressionist(&b, 2), EngineSuccess);
    ASSERT_EQ(b.setImage(image, 24), EngineSuccess);
    ASSERT_EQ(effects::impressionist(&b, 2), EngineSuccess);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uchar *p = b.constScanLine(y) + 3 * x;
            EXPECT_LE(std::abs(p[0] - x), 2);
            EXPECT_LE(std::abs(p[1] - y), 2);
        }
}

TEST(Effects, RowsInParallelGiveTheSameResultAndLeaveACopyAlone)
{
    const std::function<int(EngineBitmap *)> operations[] = {
        [](EngineBitmap *b) { return effects::vignette(b, 0, 35, 0); },
        [](EngineBitmap *b) { return effects::channelShift(b, 1, -45); },
        [](EngineBitmap *b) { return effects::mapToCylinder(b, 3); },
        [](EngineBitmap *b) { return effects::mapToSphere(b); },
        // The filter itself, on a palette picture (choosing a palette for the many colours of
        // the test picture is the engine's business, and slow).
        [](EngineBitmap *b) {
            EngineBitmap indexed;
            QImage image = b->image().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
            if (indexed.setImage(image, 8) != EngineSuccess)
                return int(EngineErrorNoMemory);
            *b = std::move(indexed);
            return effects::watercolor(b, 5);
        },
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    int index = 0;
    for (const auto &op : operations) {
        SCOPED_TRACE(index++);
        pool->setMaxThreadCount(1);
        EngineBitmap serial = sourcePicture(301, 203);
        ASSERT_EQ(op(&serial), EngineSuccess);
        pool->setMaxThreadCount(std::max(threads, 4));
        EngineBitmap parallel = sourcePicture(301, 203);
        // A copy that shares the pixels (as the undo image does) keeps them.
        const EngineBitmap before = parallel;
        const QImage original = before.image().copy();
        ASSERT_EQ(op(&parallel), EngineSuccess);
        EXPECT_EQ(parallel.image(), serial.image());
        EXPECT_EQ(before.image(), original);
    }
    pool->setMaxThreadCount(threads);
}

TEST(Effects, RefuseWhatTheyCannotDoAndLeaveThePictureAsItWas)
{
    EngineBitmap b = sourcePicture(9, 7);
    const QImage before = b.image().copy();
    EXPECT_EQ(effects::mapToCylinder(&b, 4), EngineErrorInvalidParameter);
    EXPECT_EQ(effects::vignette(&b, 60, 50, 0), EngineErrorInvalidParameter);
    EXPECT_EQ(effects::channelShift(&b, 0, 101), EngineErrorInvalidParameter);
    EXPECT_EQ(effects::watercolor(&b, 0), EngineErrorInvalidParameter);
    EXPECT_EQ(b.image(), before);
    EngineBitmap empty;
    EXPECT_EQ(effects::mapToSphere(&empty), EngineErrorNoBitmap);
}

TEST(Effects, SixteenBitPicturesComeBackAtTheirDepth)
{
    EngineBitmap b = sourcePicture(10, 8);
    ASSERT_EQ(engine::changeBitsPerPixel(&b, 16), EngineSuccess);
    ASSERT_EQ(effects::vignette(&b, 0, 35, 0), EngineSuccess);
    EXPECT_EQ(b.bitsPerPixel(), 16);
    EXPECT_EQ(qRgb(0, 0, 0), b.pixel(0, 0) | 0xff000000u);
    ASSERT_EQ(effects::mapToSphere(&b), EngineSuccess);
    EXPECT_EQ(b.bitsPerPixel(), 16);
    EXPECT_EQ(b.size(), QSize(8, 8));
}

} // namespace

namespace {

TEST(Effects, WatercolorOfAColourPictureKeepsItsColours)
{
    // A smooth picture of many colours: the filter's 256 colours follow the picture's own.
    QImage image(160, 120, QImage::Format_RGB888);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            uchar *p = image.scanLine(y) + 3 * x;
            p[0] = uchar(40 + x);
            p[1] = uchar(200 - y);
            p[2] = uchar((x + y) / 2);
        }
    EngineBitmap b;
    ASSERT_EQ(b.setImage(image, 24), EngineSuccess);
    ASSERT_EQ(effects::watercolor(&b, 3), EngineSuccess);
    ASSERT_EQ(b.bitsPerPixel(), 24);
    std::set<QRgb> colours;
    qint64 error = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const uchar *p = b.constScanLine(y) + 3 * x;
            const uchar *q = image.constScanLine(y) + 3 * x;
            colours.insert(qRgb(p[0], p[1], p[2]));
            for (int k = 0; k < 3; ++k)
                error += std::abs(p[k] - q[k]);
        }
    EXPECT_LE(colours.size(), 256u);
    EXPECT_GT(colours.size(), 64u);
    EXPECT_LT(double(error) / (160 * 120 * 3), 6.0); // mean difference per channel
}

} // namespace
