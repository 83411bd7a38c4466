// Smooth shrinking of 24-bit pictures: sizes, fidelity to the mean of the covered area, flat
// areas, and the pictures the shrink hands on to the general path.
#include "engine_testutil.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace lumora::test {
namespace {

// Every target pixel the exact mean of the source area it covers (partly covered pixels by
// their share), computed in floating point.
EngineBitmap areaMean(const EngineBitmap &source, int width, int height)
{
    const QImage &src = source.image();
    QImage out(width, height, QImage::Format_RGB888);
    const double sx = double(src.width()) / width;
    const double sy = double(src.height()) / height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            const double top = y * sy, bottom = (y + 1) * sy;
            const double left = x * sx, right = (x + 1) * sx;
            for (int j = int(top); j < std::min(src.height(), int(std::ceil(bottom))); ++j) {
                const double cy = std::min(bottom, j + 1.0) - std::max(top, double(j));
                for (int i = int(left); i < std::min(src.width(), int(std::ceil(right))); ++i) {
                    const double cx = std::min(right, i + 1.0) - std::max(left, double(i));
                    const uchar *p = src.constScanLine(j) + 3 * i;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c] * cx * cy;
                }
            }
            for (int c = 0; c < 3; ++c)
                out.scanLine(y)[3 * x + c] = uchar(std::lround(sum[c] / (sx * sy)));
        }
    }
    EngineBitmap result;
    result.adopt(out, 24);
    return result;
}

// Sharp detail in every direction: stripes, a diagonal ramp and a checker.
EngineBitmap detailed(int width, int height)
{
    EngineBitmap b;
    EXPECT_EQ(b.initialize(width, height, 24), EngineSuccess);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = (x % 3 == 0) ? 250 : 10;
            const int g = (x * 5 + y * 3) & 255;
            const int blue = ((x / 2 + y / 2) % 2) ? 200 : 40;
            b.image().setPixel(x, y, qRgb(r, g, blue));
        }
    }
    return b;
}

TEST(EngineResample, ShrinksToTheMeanOfTheCoveredArea)
{
    struct Case
    {
        QSize from;
        QSize to;
    };
    const Case cases[] = {
        {{125, 90}, {105, 75}},  // a thumbnail decoded at 5/8 for the Small view
        {{200, 143}, {105, 75}}, // nearly half
        {{400, 300}, {101, 77}}, // four times, odd target
        {{37, 23}, {36, 22}},    // one pixel less: almost a copy
        {{17, 3}, {5, 1}},       // to a single row
        {{1, 50}, {1, 7}},       // one pixel wide
        {{7, 1}, {3, 1}},        // one pixel high
        {{3, 2}, {1, 1}},        // to a single pixel
        {{1, 1}, {1, 1}},        // nothing to do
        {{33, 9}, {33, 4}},      // only down
        {{33, 9}, {12, 9}},      // only across
        {{997, 13}, {251, 4}},   // long rows, uneven factors
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 to %3x%4")
                         .arg(c.from.width())
                         .arg(c.from.height())
                         .arg(c.to.width())
                         .arg(c.to.height())
                         .toStdString());
        const EngineBitmap source = detailed(c.from.width(), c.from.height());
        EngineBitmap shrunk = source;
        ASSERT_EQ(engine::resample(&shrunk, c.to.width(), c.to.height()), EngineSuccess);
        EXPECT_EQ(shrunk.size(), c.to);
        EXPECT_EQ(shrunk.bitsPerPixel(), 24);
        EXPECT_EQ(shrunk.image().format(), QImage::Format_RGB888);
        const EngineBitmap reference = areaMean(source, c.to.width(), c.to.height());
        EXPECT_LE(maxChannelDifference(shrunk, reference), 2);
        EXPECT_GE(psnr(shrunk, reference), 45.0);
        // The source is left as it was (it may share its pixels with others).
        EXPECT_EQ(maxChannelDifference(source, detailed(c.from.width(), c.from.height())), 0);
    }
}

TEST(EngineResample, FlatAreasStayExact)
{
    for (const QRgb colour : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(1, 128, 254)}) {
        EngineBitmap flat;
        ASSERT_EQ(flat.initialize(131, 97, 24), EngineSuccess);
        flat.image().fill(colour);
        ASSERT_EQ(engine::resample(&flat, 110, 41), EngineSuccess);
        bool same = true;
        for (int y = 0; y < flat.height(); ++y)
            for (int x = 0; x < flat.width(); ++x)
                same = same && flat.pixel(x, y) == colour;
        EXPECT_TRUE(same) << std::hex << colour;
    }
}

TEST(EngineResample, LargeFactorsEnlargementsAndOtherDepths)
{
    // Beyond four times, when one side grows, and at 32 bits the general filter works; the
    // result has the requested size and keeps the depth.
    struct Case
    {
        int bits;
        QSize from;
        QSize to;
    };
    const Case cases[] = {
        {24, {400, 40}, {20, 20}}, // twenty times across
        {24, {40, 30}, {80, 15}},  // wider, lower
        {24, {20, 15}, {41, 31}},  // enlarged
        {32, {125, 90}, {105, 75}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        EngineBitmap b = makeTestBitmap(c.bits, c.from.width(), c.from.height());
        ASSERT_EQ(engine::resample(&b, c.to.width(), c.to.height()), EngineSuccess);
        EXPECT_EQ(b.size(), c.to);
        EXPECT_EQ(b.bitsPerPixel(), c.bits);
    }
}

TEST(EngineResample, ShrinkFromAnyDepthIsTheAreaMeanOfItsColours)
{
    struct Case
    {
        int bits;
        QSize from;
        QSize to;
    };
    const Case cases[] = {
        {1, {203, 61}, {20, 6}},  {4, {125, 90}, {105, 75}}, {8, {400, 40}, {20, 20}},
        {16, {37, 23}, {5, 1}},   {24, {997, 13}, {251, 4}}, {32, {125, 90}, {13, 90}},
        {8, {1000, 2}, {200, 1}}, {1, {2, 333}, {1, 143}},   {32, {3, 2}, {1, 1}},
        {4, {64, 64}, {64, 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 bits, %2x%3 to %4x%5")
                         .arg(c.bits)
                         .arg(c.from.width())
                         .arg(c.from.height())
                         .arg(c.to.width())
                         .arg(c.to.height())
                         .toStdString());
        const EngineBitmap source = makeTestBitmap(c.bits, c.from.width(), c.from.height());
        EngineBitmap shrunk;
        ASSERT_EQ(engine::shrinkTo24(source, c.to.width(), c.to.height(), &shrunk), EngineSuccess);
        EXPECT_EQ(shrunk.size(), c.to);
        EXPECT_EQ(shrunk.bitsPerPixel(), 24);
        EXPECT_EQ(shrunk.image().format(), QImage::Format_RGB888);
        EngineBitmap colours = source;
        ASSERT_EQ(engine::changeBitsPerPixel(&colours, 24), EngineSuccess);
        EXPECT_LE(maxChannelDifference(shrunk, areaMean(colours, c.to.width(), c.to.height())), 1);
    }
    EngineBitmap source = makeTestBitmap(8, 10, 10), target;
    EXPECT_EQ(engine::shrinkTo24(source, 11, 10, &target), EngineErrorInvalidParameter);
    EXPECT_EQ(engine::shrinkTo24(source, 0, 10, &target), EngineErrorInvalidParameter);
    EXPECT_EQ(engine::shrinkTo24(source, 5, 5, &source), EngineErrorInvalidParameter);
    EXPECT_EQ(engine::shrinkTo24(EngineBitmap(), 5, 5, &target), EngineErrorNoBitmap);
}

} // namespace
} // namespace lumora::test
