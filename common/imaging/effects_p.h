#pragma once

// Helpers shared by the effect files.

#include "imaging/effects.h"

namespace lumora::effects::detail {

// Runs op on a 24-bit form of the bitmap (QImage::Format_RGB888) and brings the result back to
// the bitmap's depth. op returns EngineSuccess or a code; the bitmap changes only on success.
int on24(EngineBitmap *bitmap, const std::function<int(QImage &)> &op);

// A palette of at most `count` colours for the picture (median cut over an even sample).
QVector<QRgb> medianCutPalette(const QImage &rgb888, int count);
// Every pixel as the index of its nearest palette entry (through 32 × 32 × 32 colour cells).
QImage mapToPaletteNearest(const QImage &rgb888, const QVector<QRgb> &palette,
                           Progress *progress = nullptr);

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace lumora::effects::detail
