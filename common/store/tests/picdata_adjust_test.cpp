// Colour adjustment: the steps on single components, the palette and 24-bit paths, and
// CPicData::adjust on real bitmaps.
#include "picdata_fixtures.h"
#include "store/coloradjust.h"
#include "store/picdata.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumora;
using namespace lumora::test;

namespace {

QVector<QRgb> ramp()
{
    QVector<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(i, 255 - i, (i * 7) % 256));
    return palette;
}

} // namespace

TEST(ColorAdjustSteps, ComponentFormulas)
{
    struct Case
    {
        const char *name;
        int value;
        int brightness;
        int contrast;
        float gamma;
        int expected;
    };
    const Case cases[] = {
        {"gamma 2.0 maps 64 to 128", 64, 0, 0, 2.0f, 128},
        {"gamma keeps 0", 0, 0, 0, 2.0f, 0},
        {"gamma 0 counts as 1", 64, 0, 0, 0.0f, 64},
        {"gamma 0.5 darkens", 128, 0, 0, 0.5f, 64},
        {"brightness 50 adds 127", 100, 50, 0, 1.0f, 227},
        {"brightness -30 subtracts 76", 100, -30, 0, 1.0f, 24},
        {"brightness clamped to 100", 0, 300, 0, 1.0f, 255},
        {"brightness result clamped", 10, -100, 0, 1.0f, 0},
        {"contrast 100 by top bit, low", 127, 0, 100, 1.0f, 0},
        {"contrast 100 by top bit, high", 128, 0, 100, 1.0f, 255},
        {"contrast -100, low", 127, 0, -100, 1.0f, 127},
        {"contrast -100, high", 200, 0, -100, 1.0f, 128},
        {"contrast 50 stretches", 200, 0, 50, 1.0f, 255},
        {"contrast -50 flattens", 200, 0, -50, 1.0f, 157},
        {"contrast 0 leaves the top", 255, 0, 0, 1.0f, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int v = adjustBrightness(c.value, c.brightness);
        v = adjustContrast(v, c.contrast);
        v = adjustGamma(v, c.gamma);
        EXPECT_EQ(v, c.expected);
    }
    // tan(pi/4 * 1.5) = 2.414...: (200 - 127.5) * k + 127.5 = 302.5 -> 255; 50: -59.6 -> 0.
    EXPECT_EQ(adjustContrast(50, 50), 0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(adjustContrast(v, 0), v);
}

TEST(ColorAdjustPalette, Contrast100MakesEveryEntryBlackOrWhitePerChannel)
{
    QVector<QRgb> palette = ramp();
    ColorAdjust a;
    a.contrast = 100;
    adjustPalette(&palette, a);
    const QVector<QRgb> original = ramp();
    for (int i = 0; i < 256; ++i) {
        auto expect = [](int v) { return v >= 128 ? 255 : 0; };
        ASSERT_EQ(palette[i], qRgb(expect(qRed(original[i])), expect(qGreen(original[i])),
                                   expect(qBlue(original[i]))))
            << i;
    }
}

TEST(ColorAdjustPaths, MatrixRoundsDifferentlyOnPalettesAndPixels)
{
    ColorAdjust half;
    half.scaleRR = 0.5f;
    // Palette entries truncate 127.5; 24-bit pixels round (500 * 255 + 500) / 1000.
    QVector<QRgb> palette{qRgb(255, 10, 20)};
    adjustPalette(&palette, half);
    EXPECT_EQ(palette[0], qRgb(127, 10, 20));

    QImage image(1, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, qRgb(255, 10, 20));
    ASSERT_TRUE(adjustRgb888(&image, half));
    EXPECT_EQ(image.pixel(0, 0), qRgb(128, 10, 20));
}

TEST(ColorAdjustPaths, MatrixRowsUseTheValuesBeforeTheMatrix)
{
    ColorAdjust swap; // red and blue exchanged, green from red minus blue
    swap.scaleRR = 0.0f;
    swap.scaleRB = 1.0f;
    swap.scaleGG = 0.0f;
    swap.scaleGR = 1.0f;
    swap.scaleGB = -1.0f;
    swap.scaleBB = 0.0f;
    swap.scaleBR = 1.0f;
    const QRgb in = qRgb(200, 50, 30);
    const QRgb out = qRgb(30, 170, 200);

    QVector<QRgb> palette{in, qRgb(10, 0, 90)};
    adjustPalette(&palette, swap);
    EXPECT_EQ(palette[0], out);
    EXPECT_EQ(palette[1], qRgb(90, 0, 10)) << "a negative result becomes 0";

    QImage image(2, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, in);
    image.setPixel(1, 0, qRgb(10, 0, 90));
    ASSERT_TRUE(adjustRgb888(&image, swap));
    EXPECT_EQ(image.pixel(0, 0), out);
    EXPECT_EQ(image.pixel(1, 0), qRgb(90, 0, 10));
}

TEST(ColorAdjustPaths, GammaTablesPerChannel)
{
    ColorAdjust a;
    a.gammaG = 2.0f;
    const ColorAdjustTables t = buildColorAdjustTables(a);
    EXPECT_EQ(t.green[64], 128);
    EXPECT_EQ(t.red[64], 64);
    EXPECT_EQ(t.blue[64], 64);

    QImage image(1, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, qRgb(64, 64, 64));
    ASSERT_TRUE(adjustRgb888(&image, a));
    EXPECT_EQ(image.pixel(0, 0), qRgb(64, 128, 64));
}

TEST(ColorAdjustRecord, NeutralIncludesNegativeZero)
{
    ColorAdjust a;
    EXPECT_TRUE(a.isNeutral());
    a.scaleRG = -0.0f;
    a.scaleBG = -0.0f;
    EXPECT_TRUE(a.isNeutral());
    a.gammaB = 1.01f;
    EXPECT_FALSE(a.isNeutral());

    const QImage before = gradientImage(32, 8);
    QImage image = before;
    ColorAdjust neutral;
    neutral.scaleGB = -0.0f;
    ASSERT_TRUE(adjustRgb888(&image, neutral));
    EXPECT_EQ(image, before);
    QImage other(4, 4, QImage::Format_RGB32);
    EXPECT_FALSE(adjustRgb888(&other, ColorAdjust{.brightness = 5}));
}

TEST(PicDataAdjust, PaletteImagesChangeTheirPaletteOthersBecome24Bit)
{
    ColorAdjust a;
    a.brightness = 20; // +51

    CPicData palette;
    palette.setBitmap(bitmapOf(indexedImage(16, 4)));
    const QImage indices = palette.bitmap().image();
    ASSERT_TRUE(palette.adjust(a));
    EXPECT_EQ(palette.bitsPerPixel(), 8);
    EXPECT_EQ(palette.bitmap().palette().at(0), qRgb(51, 51, 255));
    for (int x = 0; x < 16; ++x)
        ASSERT_EQ(palette.bitmap().image().pixelIndex(x, 0), indices.pixelIndex(x, 0));

    CPicData deep;
    deep.setBitmap(bitmapOf(gradientImage(16, 4), 16));
    ASSERT_EQ(deep.bitsPerPixel(), 16);
    ASSERT_TRUE(deep.adjust(a));
    EXPECT_EQ(deep.bitsPerPixel(), 24);
    EXPECT_TRUE(near(deep.bitmap().pixel(0, 0), qRgb(51, 51, 96 + 51), 8));

    CPicData dib;
    ASSERT_TRUE(dib.setDib(dibOf(gradientImage(8, 8))));
    ASSERT_TRUE(dib.adjust(a)) << "a DIB is decoded for adjusting";
    EXPECT_EQ(dib.kind(), PicKindBitmap);
    EXPECT_EQ(dib.bitmap().pixel(0, 0), qRgb(51, 51, 147));
}
