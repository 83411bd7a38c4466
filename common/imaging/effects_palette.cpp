// A palette for the filters that work on palette indices (watercolor): median cut over an even
// sample of the picture, and the mapping of every pixel to its nearest entry through a table
// of 32 × 32 × 32 colour cells. Both take milliseconds on a photograph of many megapixels.

#include "imaging/effects_p.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace lumora::effects::detail {

namespace {

struct Colour
{
    uchar c[3];
};

struct Box
{
    size_t first, last; // [first, last) of the sample
    int channel = 0;    // the channel with the widest range
    int range = 0;
};

Box measure(const std::vector<Colour> &colours, size_t first, size_t last)
{
    Box box{first, last};
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = first; i < last; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min<int>(lo[k], colours[i].c[k]);
            hi[k] = std::max<int>(hi[k], colours[i].c[k]);
        }
    for (int k = 0; k < 3; ++k) {
        if (hi[k] - lo[k] > box.range) {
            box.range = hi[k] - lo[k];
            box.channel = k;
        }
    }
    return box;
}

} // namespace

QVector<QRgb> medianCutPalette(const QImage &rgb888, int count)
{
    const int w = rgb888.width(), h = rgb888.height();
    // About 64k pixels on an even grid are plenty to place 256 colours.
    int step = 1;
    while (qint64((w + step - 1) / step) * ((h + step - 1) / step) > 65536)
        ++step;
    std::vector<Colour> sample;
    sample.reserve(size_t((w + step - 1) / step) * size_t((h + step - 1) / step));
    for (int y = 0; y < h; y += step) {
        const uchar *p = rgb888.constScanLine(y);
        for (int x = 0; x < w; x += step)
            sample.push_back({{p[3 * x], p[3 * x + 1], p[3 * x + 2]}});
    }
    std::vector<Box> boxes;
    if (!sample.empty())
        boxes.push_back(measure(sample, 0, sample.size()));
    while (int(boxes.size()) < count) {
        // Split the box whose widest channel weighs most (range times pixels).
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) {
            return qint64(a.range) * qint64(a.last - a.first) <
                   qint64(b.range) * qint64(b.last - b.first);
        });
        if (widest == boxes.end() || widest->range == 0 || widest->last - widest->first < 2)
            break;
        const Box box = *widest;
        const size_t middle = box.first + (box.last - box.first) / 2;
        std::nth_element(
            sample.begin() + qsizetype(box.first), sample.begin() + qsizetype(middle),
            sample.begin() + qsizetype(box.last),
            [k = box.channel](const Colour &a, const Colour &b) { return a.c[k] < b.c[k]; });
        *widest = measure(sample, box.first, middle);
        boxes.push_back(measure(sample, middle, box.last));
    }
    QVector<QRgb> palette;
    for (const Box &box : boxes) {
        qint64 sum[3] = {0, 0, 0};
        for (size_t i = box.first; i < box.last; ++i)
            for (int k = 0; k < 3; ++k)
                sum[k] += sample[i].c[k];
        const qint64 n = qint64(box.last - box.first);
        palette << qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n),
                        int((sum[2] + n / 2) / n));
    }
    if (palette.isEmpty())
        palette << qRgb(0, 0, 0);
    return palette;
}

QImage mapToPaletteNearest(const QImage &rgb888, const QVector<QRgb> &palette, Progress *progress)
{
    // The nearest entry for the middle of every cell of 8 × 8 × 8 values.
    std::vector<uchar> cell(32 * 32 * 32);
    forEachRowBand(32, [&](int first, int last) {
        for (int r = first; r < last; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b) {
                    const int cr = r * 8 + 4, cg = g * 8 + 4, cb = b * 8 + 4;
                    int best = 0;
                    int bestDistance = INT_MAX;
                    for (int i = 0; i < palette.size(); ++i) {
                        const int dr = qRed(palette[i]) - cr, dg = qGreen(palette[i]) - cg,
                                  db = qBlue(palette[i]) - cb;
                        const int d = dr * dr + dg * dg + db * db;
                        if (d < bestDistance) {
                            bestDistance = d;
                            best = i;
                        }
                    }
                    cell[size_t((r << 10) | (g << 5) | b)] = uchar(best);
                }
    });
    QImage out(rgb888.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return out;
    out.setColorTable(palette);
    const int w = rgb888.width();
    forEachRowBand(
        rgb888.height(),
        [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const uchar *s = rgb888.constScanLine(y);
                uchar *d = out.scanLine(y);
                for (int x = 0; x < w; ++x, s += 3)
                    d[x] = cell[size_t(((s[0] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[2] >> 3))];
            }
        },
        progress);
    return out;
}

} // namespace lumora::effects::detail
