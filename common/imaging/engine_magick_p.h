#pragma once

// Inside the engine: what GraphicsMagick does for the other parts.

#include <QImage>
#include <QVector>

namespace lumora::detail {

// Up to `colours` colours chosen for a 24-bit picture (colour quantisation).
int optimizedPalette(const QImage &rgb888, int colours, QVector<QRgb> *palette);

// Filters on a 24-bit picture, in place. sigma > 0.
int magickSharpen(QImage *rgb888, double sigma);
int magickBlur(QImage *rgb888, double sigma);

} // namespace lumora::detail
