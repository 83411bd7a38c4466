#include "imaging/display.h"
#include "imaging/engine.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using namespace lumora;

struct DepthOverride
{
    explicit DepthOverride(int bits) { overrideScreenDepth(bits); }
    ~DepthOverride() { overrideScreenDepth(0); }
};

TEST(ScreenDepth, DeviceDepthsRoundUpToTheFiveScreenDepths)
{
    const struct
    {
        int device, rounded;
    } cases[] = {{1, 4},   {2, 4},   {4, 4},   {5, 8},   {8, 8},   {9, 16},  {15, 16},
                 {16, 16}, {17, 24}, {24, 24}, {25, 32}, {30, 32}, {32, 32}, {48, 32}};
    for (const auto &c : cases)
        EXPECT_EQ(roundScreenDepth(c.device), c.rounded) << "device depth " << c.device;
}

TEST(ScreenDepth, ComesFromThePrimaryScreenUnlessOverridden)
{
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    const int real = roundScreenDepth(QGuiApplication::primaryScreen()->depth());
    EXPECT_EQ(screenDepth(), real);
    {
        DepthOverride low(6);
        EXPECT_EQ(screenDepth(), 8);
    }
    EXPECT_EQ(screenDepth(), real);
}

TEST(ScreenDepth, PaletteHandlingOnlyOnScreensOfEightBitsOrFewer)
{
    const struct
    {
        int device;
        bool palette;
    } cases[] = {{1, true},   {4, true},   {8, true},  {15, false},
                 {16, false}, {24, false}, {32, false}};
    for (const auto &c : cases) {
        DepthOverride screen(c.device);
        EXPECT_EQ(paletteNeeded(), c.palette) << "device depth " << c.device;
    }
    EXPECT_TRUE(paletteNeeded(8));
    EXPECT_FALSE(paletteNeeded(16));
}

TEST(SharedPalette, IsTheEnginesFixedPaletteAsOpaqueEntries)
{
    const QVector<QRgb> &fixed = engine::fixedPalette();
    ASSERT_EQ(fixed.size(), 256);
    QVector<QRgb> palette = sharedPalette();
    ASSERT_EQ(palette.size(), 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(qRed(palette[i]), qRed(fixed[i])) << i;
        EXPECT_EQ(qGreen(palette[i]), qGreen(fixed[i])) << i;
        EXPECT_EQ(qBlue(palette[i]), qBlue(fixed[i])) << i;
        EXPECT_EQ(qAlpha(palette[i]), 255) << i;
    }
    // Each call makes a palette of its own: changing one leaves the next untouched.
    palette[0] = qRgb(1, 2, 3);
    EXPECT_EQ(sharedPalette()[0], qRgb(qRed(fixed[0]), qGreen(fixed[0]), qBlue(fixed[0])));
}

} // namespace
