#include "imaging/display.h"

#include "imaging/engine.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace lumora {

namespace {

std::atomic<int> g_depthOverride{0};

} // namespace

int roundScreenDepth(int bits)
{
    if (bits <= 4)
        return 4;
    if (bits <= 8)
        return 8;
    if (bits <= 16)
        return 16;
    if (bits < 25)
        return 24;
    return 32;
}

int screenDepth()
{
    if (const int forced = g_depthOverride.load(); forced > 0)
        return roundScreenDepth(forced);
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return roundScreenDepth(screen ? screen->depth() : 24);
}

void overrideScreenDepth(int bits)
{
    g_depthOverride.store(bits > 0 ? bits : 0);
}

bool paletteNeeded(int depth)
{
    return depth <= 8;
}

bool paletteNeeded()
{
    return paletteNeeded(screenDepth());
}

QVector<QRgb> sharedPalette()
{
    const QVector<QRgb> &fixed = engine::fixedPalette();
    QVector<QRgb> palette(256, qRgb(0, 0, 0));
    for (int i = 0; i < 256 && i < fixed.size(); ++i)
        palette[i] = qRgb(qRed(fixed[i]), qGreen(fixed[i]), qBlue(fixed[i]));
    return palette;
}

} // namespace lumora
