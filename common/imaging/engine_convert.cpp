// Colour resolution: the fixed palette, reduction to 1, 4 and 8 bits (fixed or optimised
// palette, with or without error diffusion) and expansion to 16, 24 and 32 bits.
#include "imaging/engine_magick_p.h"
#include "imaging/engine_p.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace lumora {

namespace {

int luminance255(int r, int g, int b)
{
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// Source pixels as 8-bit R, G, B rows whatever the depth, converted a strip of rows at a time:
// a large picture is never copied whole only to be read as 24 bits.
class RgbRows
{
public:
    explicit RgbRows(const QImage &image) : m_image(image) {}

    // Row y (rows are asked for mostly in order); nullptr when memory runs out.
    const uchar *row(int y)
    {
        if (m_image.format() == QImage::Format_RGB888)
            return m_image.constScanLine(y);
        if (m_strip.isNull() || y < m_first || y >= m_first + m_strip.height()) {
            m_first = y - y % StripRows;
            const int n = std::min(StripRows, m_image.height() - m_first);
            m_strip =
                m_image.copy(0, m_first, m_image.width(), n).convertToFormat(QImage::Format_RGB888);
            if (m_strip.isNull())
                return nullptr;
        }
        return m_strip.constScanLine(y - m_first);
    }

private:
    static constexpr int StripRows = 64;
    const QImage &m_image;
    QImage m_strip;
    int m_first = 0;
};

// The pixels an optimised palette is chosen from: the whole picture up to about a million
// pixels, else an even grid of its rows and columns of about that many. The colours of a
// larger picture need no more, and the quantiser keeps several bytes for every pixel it sees.
QImage paletteSample(const QImage &image)
{
    constexpr qint64 MaxPixels = qint64(1) << 20;
    const int w = image.width(), h = image.height();
    int step = 1;
    while (qint64((w + step - 1) / step) * ((h + step - 1) / step) > MaxPixels)
        ++step;
    if (step == 1 && image.format() == QImage::Format_RGB888)
        return image;
    QImage sample((w + step - 1) / step, (h + step - 1) / step, QImage::Format_RGB888);
    if (sample.isNull())
        return sample;
    RgbRows rows(image);
    for (int j = 0; j < sample.height(); ++j) {
        const uchar *s = rows.row(j * step);
        if (!s)
            return QImage();
        uchar *d = sample.scanLine(j);
        for (int i = 0; i < sample.width(); ++i)
            std::memcpy(d + 3 * i, s + 3 * qsizetype(i) * step, 3);
    }
    return sample;
}

// Nearest palette entry for every colour of a 32 × 32 × 32 cube.
class NearestColour
{
public:
    explicit NearestColour(const QVector<QRgb> &palette) : m_palette(palette)
    {
        m_lookup.resize(32 * 32 * 32);
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b)
                    m_lookup[size_t((r << 10) | (g << 5) | b)] =
                        search((r << 3) | 4, (g << 3) | 4, (b << 3) | 4);
    }
    // Exact entries win over the cube's approximation.
    uchar find(int r, int g, int b) const
    {
        const uchar i = m_lookup[size_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
        const QRgb c = m_palette[i];
        if (qRed(c) == r && qGreen(c) == g && qBlue(c) == b)
            return i;
        return refine(r, g, b, i);
    }

private:
    uchar search(int r, int g, int b) const
    {
        int best = 0, bestD = INT_MAX;
        for (int i = 0; i < m_palette.size(); ++i) {
            const QRgb c = m_palette[i];
            const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
            const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return uchar(best);
    }
    // The cube cell's entry is close; check the entries near it for the true nearest only
    // when the palette is small enough to make that cheap.
    uchar refine(int r, int g, int b, uchar guess) const
    {
        if (m_palette.size() > 64)
            return guess;
        return search(r, g, b);
    }

    QVector<QRgb> m_palette;
    std::vector<uchar> m_lookup;
};

// Maps the pixels to a palette, optionally diffusing the error (Floyd-Steinberg). A null image
// when memory runs out.
QImage mapToPalette(const QImage &source, const QVector<QRgb> &palette, bool dither)
{
    const int w = source.width(), h = source.height();
    RgbRows rows(source);
    QImage out(w, h, QImage::Format_Indexed8);
    if (out.isNull())
        return out;
    out.setColorTable(palette);
    const NearestColour nearest(palette);
    std::vector<int> err(dither ? size_t(w + 2) * 3 * 2 : 0, 0);
    for (int y = 0; y < h; ++y) {
        const uchar *s = rows.row(y);
        if (!s)
            return QImage();
        uchar *d = out.scanLine(y);
        if (!dither) {
            for (int x = 0; x < w; ++x)
                d[x] = nearest.find(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
            continue;
        }
        int *cur = err.data() + size_t(y & 1) * size_t(w + 2) * 3;
        int *next = err.data() + size_t((y + 1) & 1) * size_t(w + 2) * 3;
        std::fill(next, next + size_t(w + 2) * 3, 0);
        for (int x = 0; x < w; ++x) {
            int v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(s[3 * x + c] + cur[3 * (x + 1) + c] / 16, 0, 255);
            const uchar i = nearest.find(v[0], v[1], v[2]);
            d[x] = i;
            const QRgb p = palette[i];
            const int e[3] = {v[0] - qRed(p), v[1] - qGreen(p), v[2] - qBlue(p)};
            for (int c = 0; c < 3; ++c) {
                cur[3 * (x + 2) + c] += e[c] * 7;
                next[3 * x + c] += e[c] * 3;
                next[3 * (x + 1) + c] += e[c] * 5;
                next[3 * (x + 2) + c] += e[c];
            }
        }
    }
    return out;
}

// 1 bit: black and white by luminance.
QImage toMono(const QImage &source, bool dither)
{
    const int w = source.width(), h = source.height();
    RgbRows rows(source);
    QImage out(w, h, QImage::Format_Mono);
    if (out.isNull())
        return out;
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    std::vector<int> err(dither ? size_t(w + 2) * 2 : 0, 0);
    for (int y = 0; y < h; ++y) {
        const uchar *s = rows.row(y);
        if (!s)
            return QImage();
        uchar *d = out.scanLine(y);
        std::memset(d, 0, size_t((w + 7) / 8));
        int *cur = dither ? err.data() + size_t(y & 1) * size_t(w + 2) : nullptr;
        int *next = dither ? err.data() + size_t((y + 1) & 1) * size_t(w + 2) : nullptr;
        if (dither)
            std::fill(next, next + (w + 2), 0);
        for (int x = 0; x < w; ++x) {
            int v = luminance255(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
            if (dither)
                v = std::clamp(v + cur[x + 1] / 16, 0, 255);
            const bool white = v >= 128;
            if (white)
                d[x >> 3] |= uchar(0x80 >> (x & 7));
            if (dither) {
                const int e = v - (white ? 255 : 0);
                cur[x + 2] += e * 7;
                next[x] += e * 3;
                next[x + 1] += e * 5;
                next[x + 2] += e;
            }
        }
    }
    return out;
}

// Indexed pictures that already fit keep their colours; unused entries are dropped so that
// e.g. an 8-bit picture of 12 colours becomes a 4-bit one without any change of colour.
bool compactIndexed(const EngineBitmap &bitmap, int limit, QImage *out)
{
    const QImage &img = bitmap.image();
    if (img.format() != QImage::Format_Indexed8 && img.format() != QImage::Format_Mono)
        return false;
    const QImage src =
        img.format() == QImage::Format_Mono ? img.convertToFormat(QImage::Format_Indexed8) : img;
    std::array<int, 256> map;
    map.fill(-1);
    QVector<QRgb> table;
    const QVector<QRgb> old = src.colorTable();
    for (int y = 0; y < src.height(); ++y) {
        const uchar *s = src.constScanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            if (map[s[x]] >= 0)
                continue;
            if (table.size() >= limit)
                return false;
            map[s[x]] = int(table.size());
            table << old.value(s[x], 0);
        }
    }
    if (table.size() == old.size() && img.format() == QImage::Format_Indexed8) {
        bool identity = true;
        for (int i = 0; i < table.size() && identity; ++i)
            identity = map[size_t(i)] == i;
        if (identity) {
            *out = img;
            return true;
        }
    }
    QImage r(src.width(), src.height(), QImage::Format_Indexed8);
    if (r.isNull())
        return false;
    if (table.isEmpty())
        table << qRgb(0, 0, 0);
    r.setColorTable(table);
    for (int y = 0; y < src.height(); ++y) {
        const uchar *s = src.constScanLine(y);
        uchar *d = r.scanLine(y);
        for (int x = 0; x < src.width(); ++x)
            d[x] = uchar(std::max(0, map[s[x]]));
    }
    *out = r;
    return true;
}

QImage monoFromIndexed(const QImage &indexed)
{
    QImage out(indexed.width(), indexed.height(), QImage::Format_Mono);
    if (out.isNull())
        return out;
    QVector<QRgb> table = indexed.colorTable();
    while (table.size() < 2)
        table << qRgb(255, 255, 255);
    table.resize(2);
    out.setColorTable(table);
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *s = indexed.constScanLine(y);
        uchar *d = out.scanLine(y);
        std::memset(d, 0, size_t((indexed.width() + 7) / 8));
        for (int x = 0; x < indexed.width(); ++x) {
            if (s[x])
                d[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return out;
}

} // namespace

namespace engine {

const QVector<QRgb> &fixedPalette()
{
    static const QVector<QRgb> palette = [] {
        QVector<QRgb> p;
        // The 16 standard colours first: the 4-bit fixed palette is this part.
        const QRgb standard[16] = {
            qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
        for (QRgb c : standard)
            p << c;
        // A 6 × 6 × 6 colour cube, then a grey ramp, 256 entries in all.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p << qRgb(r * 51, g * 51, b * 51);
        for (int i = 1; p.size() < 256; ++i) {
            const int v = i * 256 / 25;
            p << qRgb(v, v, v);
        }
        return p;
    }();
    return palette;
}

int changeBitsPerPixel(EngineBitmap *bitmap, int bitsPerPixel, Dither dither, PaletteChoice palette)
{
    if (!bitmap)
        return EngineErrorInvalidParameter;
    if (!bitmap->isAllocated())
        return EngineErrorNoBitmap;
    const bool diffuse = dither == Dither::FloydSteinberg;
    QImage result;
    switch (bitsPerPixel) {
    case 16:
        result = bitmap->image().convertToFormat(QImage::Format_RGB555);
        break;
    case 24:
        result = bitmap->image().convertToFormat(QImage::Format_RGB888);
        break;
    case 32:
        result = bitmap->image().convertToFormat(QImage::Format_ARGB32);
        break;
    case 1: {
        if (bitmap->bitsPerPixel() == 1) {
            return EngineSuccess;
        }
        QImage compact;
        if (palette == PaletteChoice::Optimized && !diffuse &&
            compactIndexed(*bitmap, 2, &compact)) {
            result = monoFromIndexed(compact);
            break;
        }
        result = toMono(bitmap->image(), diffuse);
        break;
    }
    case 4:
    case 8: {
        const int limit = bitsPerPixel == 4 ? 16 : 256;
        if (bitmap->bitsPerPixel() == bitsPerPixel && bitmap->image().colorCount() <= limit)
            return EngineSuccess;
        QImage compact;
        if (palette == PaletteChoice::Optimized && compactIndexed(*bitmap, limit, &compact)) {
            result = compact;
            break;
        }
        const QImage &source = bitmap->image();
        if (palette == PaletteChoice::Fixed) {
            const QVector<QRgb> &fixed = fixedPalette();
            result = mapToPalette(source, bitsPerPixel == 4 ? fixed.mid(0, 16) : fixed, diffuse);
        } else {
            const QImage sample = paletteSample(source);
            if (sample.isNull())
                return EngineErrorNoMemory;
            QVector<QRgb> chosen;
            if (const int rc = detail::optimizedPalette(sample, limit, &chosen);
                rc != EngineSuccess)
                return rc;
            result = mapToPalette(source, chosen, diffuse);
        }
        break;
    }
    default:
        return EngineErrorInvalidParameter;
    }
    if (result.isNull())
        return EngineErrorNoMemory;
    result.setDotsPerMeterX(bitmap->image().dotsPerMeterX());
    result.setDotsPerMeterY(bitmap->image().dotsPerMeterY());
    bitmap->adopt(std::move(result), bitsPerPixel);
    return EngineSuccess;
}

int shrinkTo24(const EngineBitmap &source, int width, int height, EngineBitmap *target)
{
    if (!target || target == &source)
        return EngineErrorInvalidParameter;
    if (!source.isAllocated())
        return EngineErrorNoBitmap;
    const int sw = source.width(), sh = source.height();
    if (width <= 0 || height <= 0 || width > sw || height > sh)
        return EngineErrorInvalidParameter;
    // Exact area weights in whole numbers: across, a source column is w units wide and a target
    // column sw units; down, a source row h units and a target row sh units. A source pixel
    // then falls into at most two target columns and two target rows.
    const qint64 w = width, h = height;
    std::vector<int> firstColumn(static_cast<size_t>(sw));
    std::vector<int> firstWeight(static_cast<size_t>(sw));
    for (int i = 0; i < sw; ++i) {
        const qint64 start = i * w;
        const int x = int(start / sw);
        firstColumn[size_t(i)] = x;
        firstWeight[size_t(i)] = int(std::min(start + w, (x + 1) * qint64(sw)) - start);
    }
    QImage out(width, height, QImage::Format_RGB888);
    if (out.isNull())
        return EngineErrorNoMemory;
    out.setDotsPerMeterX(source.image().dotsPerMeterX());
    out.setDotsPerMeterY(source.image().dotsPerMeterY());
    // Column sums of one source row (at most 255 × sw each), and the rows being gathered: the
    // current target row and the next.
    std::vector<quint32> across(size_t(width) * 3);
    std::vector<quint64> current(size_t(width) * 3, 0), next(size_t(width) * 3, 0);
    const quint64 total = quint64(sw) * quint64(sh);
    RgbRows rows(source.image());
    int y = 0;
    for (int j = 0; j < sh; ++j) {
        const uchar *s = rows.row(j);
        if (!s)
            return EngineErrorNoMemory;
        std::fill(across.begin(), across.end(), 0u);
        for (int i = 0; i < sw; ++i) {
            const int x = firstColumn[size_t(i)];
            const quint32 a = quint32(firstWeight[size_t(i)]), b = quint32(w) - a;
            for (int c = 0; c < 3; ++c) {
                across[size_t(x) * 3 + c] += a * s[3 * i + c];
                if (b)
                    across[size_t(x + 1) * 3 + c] += b * s[3 * i + c];
            }
        }
        const qint64 start = j * h;
        const quint64 a = quint64(std::min(start + h, (y + 1) * qint64(sh)) - start);
        const quint64 b = quint64(h) - a;
        for (size_t k = 0; k < across.size(); ++k) {
            current[k] += a * across[k];
            if (b)
                next[k] += b * across[k];
        }
        if (start + h >= (y + 1) * qint64(sh)) {
            uchar *d = out.scanLine(y);
            for (size_t k = 0; k < current.size(); ++k)
                d[k] = uchar((current[k] + total / 2) / total);
            current.swap(next);
            std::fill(next.begin(), next.end(), quint64(0));
            ++y;
        }
    }
    target->adopt(std::move(out), 24);
    return EngineSuccess;
}

} // namespace engine

} // namespace lumora
