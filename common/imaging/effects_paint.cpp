// The picture editor's painterly effects and the channel shift, as written out for the editor.

#include "imaging/effects_p.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace lumora::effects {

using detail::clampByte;

int channelShift(EngineBitmap *bitmap, int channel, int amount, Progress *progress)
{
    if (!bitmap || !bitmap->isAllocated())
        return EngineErrorNoBitmap;
    if (channel < 0 || channel > 2 || amount < -100 || amount > 100)
        return EngineErrorInvalidParameter;
    if (bitmap->bitsPerPixel() == 1)
        return EngineErrorWrongDepth;
    // The channel's index within a QRgb's red, green, blue order.
    auto component = [](QRgb c, int k) {
        return k == 0 ? qRed(c) : (k == 1 ? qGreen(c) : qBlue(c));
    };
    if (bitmap->image().format() == QImage::Format_Indexed8) {
        QVector<QRgb> palette = bitmap->image().colorTable();
        for (QRgb &entry : palette) {
            const int x = component(entry, channel);
            const int delta = std::clamp(amount * x / 100, -255, 255);
            int rgb[3] = {qRed(entry), qGreen(entry), qBlue(entry)};
            for (int k = 0; k < 3; ++k)
                rgb[k] = clampByte(k == channel ? rgb[k] + delta : rgb[k] - delta / 2);
            entry = qRgba(rgb[0], rgb[1], rgb[2], qAlpha(entry));
        }
        bitmap->image().setColorTable(palette);
        return EngineSuccess;
    }
    if (bitmap->bitsPerPixel() != 24) {
        if (const int rc = engine::changeBitsPerPixel(bitmap, 24); rc != EngineSuccess)
            return rc;
    }
    std::array<uchar, 256> up{}, down{};
    for (int i = 0; i < 256; ++i) {
        const int b = std::clamp(i * amount / 100, -255, 255);
        up[size_t(i)] = uchar(clampByte(i + b));
        down[size_t(i)] = uchar(clampByte(i - b / 2));
    }
    QImage &img = bitmap->image();
    const int w = img.width();
    // Rows are written from several threads: the pixels must be this image's own first.
    if (!img.bits())
        return EngineErrorNoMemory;
    if (progress)
        progress->start(img.height());
    forEachRowBand(
        img.height(),
        [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                uchar *p = img.scanLine(y);
                for (int x = 0; x < w; ++x, p += 3) {
                    for (int k = 0; k < 3; ++k)
                        p[k] = k == channel ? up[p[k]] : down[p[k]];
                }
            }
        },
        progress);
    return EngineSuccess;
}

int impressionist(EngineBitmap *bitmap, int radius, const std::function<int()> &random,
                  Progress *progress)
{
    if (!bitmap || !bitmap->isAllocated())
        return EngineErrorNoBitmap;
    if (radius < 0)
        return EngineErrorInvalidParameter;
    if (radius == 0)
        return EngineSuccess;
    const QImage src = bitmap->image().copy();
    if (src.isNull())
        return EngineErrorNoMemory;
    QImage out = bitmap->image().copy();
    if (out.isNull())
        return EngineErrorNoMemory;
    const int w = src.width(), h = src.height();
    const bool mono = src.depth() == 1;
    const int bytes = mono ? 0 : src.depth() / 8;
    const unsigned seed = random ? 0u : std::random_device{}();
    auto band = [&](int first, int last, const std::function<int()> &next) {
        for (int y = first; y < last; ++y) {
            uchar *d = out.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const int rx = next() * 2 * radius / 32767 - radius;
                const int ry = next() * 2 * radius / 32767 - radius;
                const int sx = std::clamp(x + rx, 0, w - 1);
                const int sy = std::clamp(y + ry, 0, h - 1);
                const uchar *s = src.constScanLine(sy);
                if (mono) {
                    // Bits are packed from the high bit down.
                    const bool set = s[sx >> 3] & (0x80 >> (sx & 7));
                    if (set)
                        d[x >> 3] = uchar(d[x >> 3] | (0x80 >> (x & 7)));
                    else
                        d[x >> 3] = uchar(d[x >> 3] & ~(0x80 >> (x & 7)));
                } else {
                    std::memcpy(d + bytes * x, s + bytes * sx, size_t(bytes));
                }
            }
        }
    };
    if (progress)
        progress->start(h);
    if (random) {
        // The caller's generator need not be safe on several threads: one pass in order.
        band(0, h, random);
        if (progress)
            progress->advance(h);
    } else {
        forEachRowBand(
            h,
            [&](int first, int last) {
                std::minstd_rand generator(seed + unsigned(first) * 2654435761u);
                band(first, last, [&generator] { return int(generator() % 32768u); });
            },
            progress);
    }
    bitmap->image() = std::move(out);
    return EngineSuccess;
}

namespace {

// The mode filter on 8-bit indices, rows in parallel.
void modeFilter(const QImage &src, QImage &out, int n, Progress *progress)
{
    const int w = src.width(), h = src.height();
    const int lo = -(n - n / 2 - 1), hi = n / 2;
    forEachRowBand(
        h,
        [&](int first, int last) {
            std::vector<const uchar *> rows(static_cast<size_t>(n));
            std::array<int, 256> count{};
            for (int y = first; y < last; ++y) {
                for (int k = 0; k < n; ++k)
                    rows[size_t(k)] = src.constScanLine(std::clamp(y + lo + k, 0, h - 1));
                count.fill(0);
                int best = 0, bestCount = 0;
                bool stale = false;
                auto add = [&](int column) {
                    for (const uchar *r : rows) {
                        const int i = r[column];
                        const int c = ++count[size_t(i)];
                        if (!stale && (c > bestCount || (c == bestCount && i < best))) {
                            best = i;
                            bestCount = c;
                        }
                    }
                };
                auto remove = [&](int column) {
                    for (const uchar *r : rows) {
                        const int i = r[column];
                        --count[size_t(i)];
                        if (i == best)
                            stale = true; // another index may lead now: counted again below
                    }
                };
                auto settle = [&] {
                    if (!stale)
                        return;
                    best = 0;
                    bestCount = count[0];
                    for (int i = 1; i < 256; ++i) {
                        if (count[size_t(i)] > bestCount) {
                            best = i;
                            bestCount = count[size_t(i)];
                        }
                    }
                    stale = false;
                };
                for (int dx = lo; dx <= hi; ++dx)
                    add(std::clamp(dx, 0, w - 1));
                uchar *d = out.scanLine(y);
                for (int x = 0; x < w; ++x) {
                    if (x > 0) {
                        remove(std::clamp(x - 1 + lo, 0, w - 1));
                        // What is added while the lead is unknown is found by the count.
                        add(std::clamp(x + hi, 0, w - 1));
                    }
                    settle();
                    d[x] = uchar(best);
                }
            }
        },
        progress);
}

} // namespace

int watercolor(EngineBitmap *bitmap, int windowSize, Progress *progress)
{
    if (!bitmap || !bitmap->isAllocated())
        return EngineErrorNoBitmap;
    if (windowSize < 1 || windowSize > 256)
        return EngineErrorInvalidParameter;
    if (windowSize == 1)
        return EngineSuccess;
    const int bits = bitmap->bitsPerPixel();
    if (bitmap->image().format() == QImage::Format_Indexed8) {
        QImage out = bitmap->image().copy();
        if (out.isNull())
            return EngineErrorNoMemory;
        if (progress)
            progress->start(out.height());
        modeFilter(bitmap->image(), out, windowSize, progress);
        bitmap->adopt(std::move(out), bits);
        return EngineSuccess;
    }
    // Other pictures are reduced to 256 colours of their own for the filter. (The engine's
    // optimised reduction chooses its palette far more slowly, and its fixed palette turns the
    // greens of a photograph brown.)
    EngineBitmap work;
    if (const int rc = engine::copy(*bitmap, &work); rc != EngineSuccess)
        return rc;
    if (bits != 24) {
        if (const int rc = engine::changeBitsPerPixel(&work, 24); rc != EngineSuccess)
            return rc;
    }
    if (progress)
        progress->start(qint64(work.height()) * 3);
    const QVector<QRgb> palette = detail::medianCutPalette(work.image(), 256);
    const QImage indices = detail::mapToPaletteNearest(work.image(), palette, progress);
    if (indices.isNull())
        return EngineErrorNoMemory;
    QImage filtered = indices.copy();
    if (filtered.isNull())
        return EngineErrorNoMemory;
    modeFilter(indices, filtered, windowSize, progress);
    QImage &rgb = work.image();
    const int w = rgb.width();
    forEachRowBand(
        rgb.height(),
        [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const uchar *s = filtered.constScanLine(y);
                uchar *d = rgb.scanLine(y);
                for (int x = 0; x < w; ++x) {
                    const QRgb c = palette[s[x]];
                    d[3 * x] = uchar(qRed(c));
                    d[3 * x + 1] = uchar(qGreen(c));
                    d[3 * x + 2] = uchar(qBlue(c));
                }
            }
        },
        progress);
    if (bits != 24) {
        if (const int rc = engine::changeBitsPerPixel(&work, bits, engine::Dither::None,
                                                      engine::PaletteChoice::Optimized);
            rc != EngineSuccess)
            return rc;
    }
    *bitmap = std::move(work);
    return EngineSuccess;
}

} // namespace lumora::effects
