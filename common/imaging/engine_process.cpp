// Geometry, processing and drawing of engine bitmaps.
#include "imaging/engine_magick_p.h"
#include "imaging/engine_p.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <vector>

namespace lumora::engine {

namespace {

bool valid(const CEngineBitmap *b)
{
    return b && b->isAllocated();
}

// Runs a 24-bit operation on any bitmap: other depths go to 24 bits and back.
template <typename Op> int on24(CEngineBitmap *bitmap, Op op)
{
    const int bits = bitmap->bitsPerPixel();
    if (bits == 24)
        return op(bitmap->image());
    CEngineBitmap work;
    QImage rgb = bitmap->image().convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return EngineErrorNoMemory;
    QImage alpha;
    if (bits == 32)
        alpha = bitmap->image().convertToFormat(QImage::Format_Alpha8);
    if (const int rc = op(rgb); rc != EngineSuccess)
        return rc;
    work.adopt(std::move(rgb), 24);
    if (bits == 32) {
        QImage argb = work.image().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            auto *d = reinterpret_cast<QRgb *>(argb.scanLine(y));
            const uchar *a = alpha.constScanLine(y);
            for (int x = 0; x < argb.width(); ++x)
                d[x] = (d[x] & 0x00ffffffu) | (quint32(a[x]) << 24);
        }
        bitmap->adopt(std::move(argb), 32);
        return EngineSuccess;
    }
    if (bits != 24) {
        if (const int rc = changeBitsPerPixel(&work, bits, Dither::None, PaletteChoice::Optimized);
            rc != EngineSuccess)
            return rc;
    }
    *bitmap = std::move(work);
    return EngineSuccess;
}

// A per-channel table applied to the palette of indexed bitmaps and to every pixel otherwise.
int applyTable(CEngineBitmap *bitmap, const uchar (&table)[256])
{
    if (bitmap->bitsPerPixel() <= 8) {
        QVector<QRgb> p = bitmap->image().colorTable();
        for (QRgb &c : p)
            c = qRgba(table[qRed(c)], table[qGreen(c)], table[qBlue(c)], qAlpha(c));
        bitmap->image().setColorTable(p);
        return EngineSuccess;
    }
    return on24(bitmap, [&table](QImage &img) {
        for (int y = 0; y < img.height(); ++y) {
            uchar *d = img.scanLine(y);
            for (int x = 0; x < img.width() * 3; ++x)
                d[x] = table[d[x]];
        }
        return int(EngineSuccess);
    });
}

// Nearest-pixel scaling that keeps any depth.
QImage scaleNearest(const QImage &src, int w, int h)
{
    QImage out(w, h, src.format());
    if (out.isNull())
        return out;
    out.setColorTable(src.colorTable());
    out.setDotsPerMeterX(src.dotsPerMeterX());
    out.setDotsPerMeterY(src.dotsPerMeterY());
    std::vector<int> xs(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        xs[size_t(x)] = int((qint64(x) * src.width() + src.width() / (2 * w)) / w);
    const int depth = src.depth();
    for (int y = 0; y < h; ++y) {
        const int sy = int((qint64(y) * src.height()) / h);
        const uchar *s = src.constScanLine(sy);
        uchar *d = out.scanLine(y);
        if (depth == 1) {
            std::memset(d, 0, size_t(out.bytesPerLine()));
            for (int x = 0; x < w; ++x) {
                const int sx = xs[size_t(x)];
                if ((s[sx >> 3] >> (7 - (sx & 7))) & 1)
                    d[x >> 3] |= uchar(0x80 >> (x & 7));
            }
            continue;
        }
        const int bytes = depth / 8;
        for (int x = 0; x < w; ++x)
            std::memcpy(d + x * bytes, s + xs[size_t(x)] * bytes, size_t(bytes));
    }
    return out;
}

// Rotated picture, painted: for palette bitmaps without smoothing and mapped back to their
// own palette, so no new colours appear.
QImage rotateAny(const QImage &src, int bits, double degrees, bool resizeCanvas, QRgb fill)
{
    QTransform t;
    t.rotate(degrees);
    const QRect bounds = t.mapRect(QRectF(0, 0, src.width(), src.height())).toAlignedRect();
    const QSize size = resizeCanvas ? bounds.size() : src.size();
    if (detail::checkLimits(size.width(), size.height()) != EngineSuccess)
        return QImage();
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return canvas;
    canvas.fill(fill);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform, bits > 8);
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(degrees);
        p.translate(-src.width() / 2.0, -src.height() / 2.0);
        p.drawImage(0, 0, src);
    }
    switch (bits) {
    case 1:
        return canvas.convertToFormat(QImage::Format_Mono, src.colorTable(),
                                      Qt::ThresholdDither | Qt::AvoidDither);
    case 4:
    case 8:
        return canvas.convertToFormat(QImage::Format_Indexed8, src.colorTable(),
                                      Qt::ThresholdDither | Qt::AvoidDither);
    case 16:
        return canvas.convertToFormat(QImage::Format_RGB555);
    case 24:
        return canvas.convertToFormat(QImage::Format_RGB888);
    default:
        return canvas.convertToFormat(QImage::Format_ARGB32);
    }
}

} // namespace

int resize(CEngineBitmap *bitmap, int width, int height)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (width <= 0 || height <= 0)
        return EngineErrorInvalidParameter;
    if (const int rc = detail::checkLimits(width, height); rc != EngineSuccess)
        return rc;
    if (bitmap->size() == QSize(width, height))
        return EngineSuccess;
    QImage out = scaleNearest(bitmap->image(), width, height);
    if (out.isNull())
        return EngineErrorNoMemory;
    bitmap->adopt(std::move(out), bitmap->bitsPerPixel());
    return EngineSuccess;
}

int resample(CEngineBitmap *bitmap, int width, int height)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (bitmap->bitsPerPixel() != 24 && bitmap->bitsPerPixel() != 32)
        return EngineErrorWrongDepth;
    if (width <= 0 || height <= 0)
        return EngineErrorInvalidParameter;
    if (const int rc = detail::checkLimits(width, height); rc != EngineSuccess)
        return rc;
    if (bitmap->size() == QSize(width, height))
        return EngineSuccess;
    QImage out =
        bitmap->image().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.format() != bitmap->image().format())
        out = out.convertToFormat(bitmap->image().format());
    if (out.isNull())
        return EngineErrorNoMemory;
    bitmap->adopt(std::move(out), bitmap->bitsPerPixel());
    return EngineSuccess;
}

int rotate(CEngineBitmap *bitmap, double degrees, bool resizeCanvas, QRgb fill)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (!std::isfinite(degrees))
        return EngineErrorInvalidParameter;
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    if (a == 0.0)
        return EngineSuccess;
    const int bits = bitmap->bitsPerPixel();
    QImage out;
    const bool right = a == 90.0 || a == 180.0 || a == 270.0;
    if (right && (resizeCanvas || a == 180.0 || bitmap->width() == bitmap->height())) {
        // Exact: pixels are moved, never resampled.
        const QImage &src = bitmap->image();
        if (a == 180.0) {
            out = src.mirrored(true, true);
        } else {
            const QImage work = bits == 1 ? src.convertToFormat(QImage::Format_Indexed8) : src;
            out = work.transformed(QTransform().rotate(a));
            if (bits == 1)
                out =
                    out.convertToFormat(QImage::Format_Mono, src.colorTable(), Qt::ThresholdDither);
        }
    } else {
        out = rotateAny(bitmap->image(), bits, a, resizeCanvas, fill);
    }
    if (out.isNull())
        return EngineErrorNoMemory;
    out.setDotsPerMeterX(bitmap->image().dotsPerMeterX());
    out.setDotsPerMeterY(bitmap->image().dotsPerMeterY());
    bitmap->adopt(std::move(out), bits);
    return EngineSuccess;
}

int flip(CEngineBitmap *bitmap)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    bitmap->adopt(bitmap->image().mirrored(false, true), bitmap->bitsPerPixel());
    return EngineSuccess;
}

int reverse(CEngineBitmap *bitmap)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    bitmap->adopt(bitmap->image().mirrored(true, false), bitmap->bitsPerPixel());
    return EngineSuccess;
}

int copy(const CEngineBitmap &source, CEngineBitmap *target)
{
    if (!target)
        return EngineErrorInvalidParameter;
    if (!source.isAllocated())
        return EngineErrorNoBitmap;
    QImage img = source.image().copy(); // deep: the copy owns its pixels
    if (img.isNull())
        return EngineErrorNoMemory;
    target->adopt(std::move(img), source.bitsPerPixel());
    return EngineSuccess;
}

int copyRect(const CEngineBitmap &source, const QRect &rect, CEngineBitmap *target)
{
    if (!target)
        return EngineErrorInvalidParameter;
    if (!source.isAllocated())
        return EngineErrorNoBitmap;
    const QRect r = rect.normalized().intersected(source.image().rect());
    if (r.isEmpty())
        return EngineErrorInvalidParameter;
    QImage img = source.image().copy(r);
    if (img.isNull())
        return EngineErrorNoMemory;
    target->adopt(std::move(img), source.bitsPerPixel());
    return EngineSuccess;
}

int crop(CEngineBitmap *bitmap, const QRect &rect)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    CEngineBitmap out;
    if (const int rc = copyRect(*bitmap, rect, &out); rc != EngineSuccess)
        return rc;
    *bitmap = std::move(out);
    return EngineSuccess;
}

int brightness(CEngineBitmap *bitmap, int amount)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (amount < -1000 || amount > 1000)
        return EngineErrorInvalidParameter;
    uchar table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uchar(std::clamp(i + amount * 255 / 1000, 0, 255));
    return applyTable(bitmap, table);
}

int contrast(CEngineBitmap *bitmap, int amount)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (amount < -1000 || amount > 1000)
        return EngineErrorInvalidParameter;
    // -1000 flattens to mid grey, +1000 pushes every value to black or white.
    const double k = std::tan(M_PI / 4 * (1.0 + amount / 1000.0));
    uchar table[256];
    for (int i = 0; i < 256; ++i) {
        double v = (i - 127.5) * (amount >= 1000 ? 1e9 : k) + 127.5;
        table[i] = uchar(std::clamp(int(std::lround(v)), 0, 255));
    }
    return applyTable(bitmap, table);
}

int sharpen(CEngineBitmap *bitmap, int amount)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (amount < -1000 || amount > 1000)
        return EngineErrorInvalidParameter;
    if (amount == 0)
        return EngineSuccess;
    if (amount < 0)
        return blur(bitmap, -amount);
    const double sigma = 0.3 + 2.7 * amount / 1000.0;
    return on24(bitmap, [sigma](QImage &img) { return detail::magickSharpen(&img, sigma); });
}

int blur(CEngineBitmap *bitmap, int amount)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (amount < 0 || amount > 1000)
        return EngineErrorInvalidParameter;
    if (amount == 0)
        return EngineSuccess;
    const double sigma = 0.3 + 4.7 * amount / 1000.0;
    return on24(bitmap, [sigma](QImage &img) { return detail::magickBlur(&img, sigma); });
}

int mosaic(CEngineBitmap *bitmap, int tileSize)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (tileSize < 1)
        return EngineErrorInvalidParameter;
    if (tileSize == 1)
        return EngineSuccess;
    return on24(bitmap, [tileSize](QImage &img) {
        const int w = img.width(), h = img.height();
        for (int ty = 0; ty < h; ty += tileSize) {
            const int th = std::min(tileSize, h - ty);
            for (int tx = 0; tx < w; tx += tileSize) {
                const int tw = std::min(tileSize, w - tx);
                qint64 sum[3] = {0, 0, 0};
                for (int y = ty; y < ty + th; ++y) {
                    const uchar *s = img.constScanLine(y) + 3 * tx;
                    for (int x = 0; x < tw; ++x)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += s[3 * x + c];
                }
                const qint64 n = qint64(tw) * th;
                uchar avg[3];
                for (int c = 0; c < 3; ++c)
                    avg[c] = uchar((sum[c] + n / 2) / n);
                for (int y = ty; y < ty + th; ++y) {
                    uchar *d = img.scanLine(y) + 3 * tx;
                    for (int x = 0; x < tw; ++x)
                        std::memcpy(d + 3 * x, avg, 3);
                }
            }
        }
        return int(EngineSuccess);
    });
}

int emboss(CEngineBitmap *bitmap, int direction, int depth)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (direction < 0 || direction > 7 || depth < 0 || depth > 1000)
        return EngineErrorInvalidParameter;
    // The neighbour on the side the light comes from: N, NE, E, SE, S, SW, W, NW.
    static const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    const int ox = dx[direction], oy = dy[direction];
    return on24(bitmap, [ox, oy, depth](QImage &img) {
        const int w = img.width(), h = img.height();
        QImage src = img.copy();
        if (src.isNull())
            return int(EngineErrorNoMemory);
        auto lum = [&src](int x, int y) {
            const uchar *p = src.constScanLine(y) + 3 * x;
            return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
        };
        for (int y = 0; y < h; ++y) {
            uchar *d = img.scanLine(y);
            const int ny = std::clamp(y + oy, 0, h - 1), py = std::clamp(y - oy, 0, h - 1);
            for (int x = 0; x < w; ++x) {
                const int nx = std::clamp(x + ox, 0, w - 1), px = std::clamp(x - ox, 0, w - 1);
                const int diff = lum(nx, ny) - lum(px, py);
                const uchar v = uchar(std::clamp(128 + diff * depth / 100, 0, 255));
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
            }
        }
        return int(EngineSuccess);
    });
}

int posterize(CEngineBitmap *bitmap, int levels)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (levels < 2 || levels > 64)
        return EngineErrorInvalidParameter;
    uchar table[256];
    for (int i = 0; i < 256; ++i) {
        const int step = (i * (levels - 1) + 127) / 255;
        table[i] = uchar(step * 255 / (levels - 1));
    }
    return applyTable(bitmap, table);
}

int invert(CEngineBitmap *bitmap)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    if (bitmap->bitsPerPixel() == 1) {
        // Invert the pixels so that black stays black in the palette.
        QImage &img = bitmap->image();
        const int bytes = (img.width() + 7) / 8;
        for (int y = 0; y < img.height(); ++y) {
            uchar *d = img.scanLine(y);
            for (int x = 0; x < bytes; ++x)
                d[x] = uchar(~d[x]);
        }
        return EngineSuccess;
    }
    uchar table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uchar(255 - i);
    return applyTable(bitmap, table);
}

int paint(QPainter *painter, const CEngineBitmap &bitmap, const QRect &source, const QRect &target,
          bool smooth)
{
    if (!painter)
        return EngineErrorInvalidParameter;
    if (!bitmap.isAllocated())
        return EngineErrorNoBitmap;
    const QRect src = source.isNull() ? bitmap.image().rect() : source;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->drawImage(target, bitmap.image(), src);
    painter->restore();
    return EngineSuccess;
}

QPixmap toPixmap(const CEngineBitmap &bitmap)
{
    return QPixmap::fromImage(bitmap.image());
}

} // namespace lumora::engine
