// Geometry, processing and drawing of engine bitmaps.
#include "imaging/engine_magick_p.h"
#include "imaging/engine_p.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora::engine {

namespace {

bool valid(const EngineBitmap *b)
{
    return b && b->isAllocated();
}

// Runs a 24-bit operation on any bitmap: other depths go to 24 bits and back.
template <typename Op> int on24(EngineBitmap *bitmap, Op op)
{
    const int bits = bitmap->bitsPerPixel();
    if (bits == 24)
        return op(bitmap->image());
    EngineBitmap work;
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
int applyTable(EngineBitmap *bitmap, const uchar (&table)[256])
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

// Area-averaging shrink of 24-bit pictures: every target pixel is the mean of the source area
// it covers, partly covered pixels counted by their share. It works on the RGB888 rows as they
// are, in 8-bit fixed point (weights in 1/256 that add up to exactly 256): one pass down into a
// row of 16-bit lanes, one pass across into the target row. Each pass rounds, so a result is
// within a level or two of the exact mean, and flat areas stay exact.
namespace area {

// Larger factors would leave too little weight per source pixel for 8-bit weights.
constexpr int kMaxFactor = 4;

bool handles(const QImage &src, int w, int h)
{
    return src.format() == QImage::Format_RGB888 && w > 0 && h > 0 && w <= src.width() &&
           h <= src.height() && qint64(w) * kMaxFactor >= src.width() &&
           qint64(h) * kMaxFactor >= src.height();
}

// Target pixel i covers the source span [i·from, (i+1)·from) measured in 1/to of a source
// pixel. Every target pixel has `count` weights starting at source pixel first[i] (zeros where
// it covers fewer pixels).
struct Taps
{
    int count = 1;
    std::vector<int> first;
    std::vector<quint16> weight; // count per target pixel
};

Taps taps(int from, int to)
{
    Taps t;
    t.first.resize(size_t(to));
    // Target pixel i covers [a, b) = [i·from, (i+1)·from); its first source pixel is a / to,
    // kept as quotient and remainder while a grows, so that no division is needed per pixel.
    const qint64 f = from;
    const qint64 n = to;
    const qint64 step = f / n;
    const qint64 stepRest = f % n;
    auto forEach = [&](auto &&visit) {
        qint64 lo = 0;
        qint64 rest = 0; // a = lo·n + rest
        for (qint64 i = 0; i < n; ++i) {
            qint64 hiLo = lo + step;
            qint64 hiRest = rest + stepRest;
            if (hiRest >= n) {
                ++hiLo;
                hiRest -= n;
            }
            // One past the last source pixel touched.
            const int hi = int(hiLo) + (hiRest > 0 ? 1 : 0);
            visit(int(i), int(lo), rest, hi);
            lo = hiLo;
            rest = hiRest;
        }
    };
    forEach([&](int, int lo, qint64, int hi) { t.count = std::max(t.count, hi - lo); });
    t.weight.assign(size_t(to) * size_t(t.count), 0);
    // A source pixel is n units wide; weights are cover / f in 1/256, by a multiplication.
    const quint64 scale = (quint64(256) << 32) / quint64(f);
    auto weightOf = [scale](qint64 cover) {
        return int((quint64(cover) * scale + (quint64(1) << 31)) >> 32);
    };
    forEach([&](int i, int lo, qint64 rest, int hi) {
        // Moved left near the end, so that all `count` pixels exist.
        const int first = std::min(lo, from - t.count);
        t.first[size_t(i)] = first;
        quint16 *w = &t.weight[size_t(i) * size_t(t.count)];
        qint64 left = f; // of the span still to cover
        int total = 0;
        int heaviest = lo - first;
        for (int j = lo; j < hi; ++j) {
            const qint64 cover = std::min(left, j == lo ? n - rest : n);
            left -= cover;
            const int v = weightOf(cover);
            w[j - first] = quint16(v);
            total += v;
            if (v > w[heaviest])
                heaviest = j - first;
        }
        // The rounding error goes to the heaviest pixel, so the weights add up exactly.
        w[heaviest] = quint16(w[heaviest] + 256 - total);
    });
    return t;
}

#if defined(__SSE2__)
template <int Count>
void downBlocks(const uchar *const *rows, const quint16 *w, int bytes, quint16 *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    __m128i weight[Count];
    for (int k = 0; k < Count; ++k)
        weight[k] = _mm_set1_epi16(short(w[k]));
    // Blocks of 16 bytes; the last one overlaps its neighbour where the row is not a multiple
    // of 16 (it writes the same values again).
    for (int start = 0; start < bytes; start += 16) {
        const int i = std::min(start, bytes - 16);
        __m128i low = half;
        __m128i high = half;
#pragma GCC unroll 8
        for (int k = 0; k < Count; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k] + i));
            low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight[k]));
            high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight[k]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_srli_epi16(low, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_srli_epi16(high, 8));
    }
}
#endif

// One row averaged down from `count` source rows with the weights w: the bytes of the rows as
// 16-bit values 0..255.
void down(const uchar *const *rows, const quint16 *w, int count, int bytes, quint16 *out)
{
#if defined(__SSE2__)
    if (bytes >= 16) {
        switch (count) {
        case 1:
            return downBlocks<1>(rows, w, bytes, out);
        case 2:
            return downBlocks<2>(rows, w, bytes, out);
        case 3:
            return downBlocks<3>(rows, w, bytes, out);
        case 4:
            return downBlocks<4>(rows, w, bytes, out);
        case 5:
            return downBlocks<5>(rows, w, bytes, out);
        default:
            break;
        }
    }
#endif
    for (int i = 0; i < bytes; ++i) {
        unsigned sum = 128;
        for (int k = 0; k < count; ++k)
            sum += unsigned(w[k]) * rows[k][i];
        out[i] = quint16(sum >> 8);
    }
}

// A target row across from the averaged-down row c: target pixels two at a time, each from
// `count` source pixels starting at its offset. Pixel pair p writes bytes 6p .. 6p + 6.
template <int Count>
void across(const quint16 *c, const int *offsets, const quint16 *weights, int pairs, int count,
            uchar *d)
{
    const int n = Count > 0 ? Count : count;
    for (int p = 0; p < pairs; ++p, d += 6, offsets += 2) {
        const quint16 *pa = c + offsets[0];
        const quint16 *pb = c + offsets[1];
#if defined(__SSE2__)
        __m128i sum = _mm_set1_epi16(128);
#pragma GCC unroll 8
        for (int k = 0; k < n; ++k, pa += 3, pb += 3, weights += 8) {
            // Three channels and one more value of each pixel; the fourth lane is not used.
            const __m128i v =
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pa)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pb)));
            sum = _mm_add_epi16(
                sum,
                _mm_mullo_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights))));
        }
        const __m128i r = _mm_packus_epi16(_mm_srli_epi16(sum, 8), _mm_setzero_si128());
        const quint32 ra = quint32(_mm_cvtsi128_si32(r));
        const quint32 rb = quint32(_mm_cvtsi128_si32(_mm_srli_si128(r, 4)));
        std::memcpy(d, &ra, 4);
        std::memcpy(d + 3, &rb, 4);
#else
        unsigned sum[6] = {128, 128, 128, 128, 128, 128};
        for (int k = 0; k < n; ++k, pa += 3, pb += 3, weights += 8) {
            for (int ch = 0; ch < 3; ++ch) {
                sum[ch] += unsigned(weights[0]) * pa[ch];
                sum[3 + ch] += unsigned(weights[4]) * pb[ch];
            }
        }
        for (int ch = 0; ch < 6; ++ch)
            d[ch] = uchar(sum[ch] >> 8);
#endif
    }
}

// What a shrink from one size to another needs besides the pixels: the rows' weights, and the
// target pixels in pairs with their offsets and their weights side by side (four lanes each).
struct Plan
{
    QSize from;
    QSize to;
    Taps down;
    int count = 1; // weights of a target pixel across
    int pairs = 0;
    std::vector<int> offsets;
    std::vector<quint16> weights;
};

void makePlan(const QSize &from, const QSize &to, Plan *plan)
{
    plan->from = from;
    plan->to = to;
    plan->down = taps(from.height(), to.height());
    const Taps across = taps(from.width(), to.width());
    const int w = to.width();
    const int count = across.count;
    plan->count = count;
    plan->pairs = (w + 1) / 2;
    plan->offsets.assign(size_t(plan->pairs) * 2, 0);
    plan->weights.assign(size_t(plan->pairs) * size_t(count) * 8, 0);
    for (int p = 0; p < plan->pairs; ++p) {
        const int a = 2 * p;
        const int b = std::min(a + 1, w - 1);
        plan->offsets[size_t(2 * p)] = 3 * across.first[size_t(a)];
        plan->offsets[size_t(2 * p + 1)] = 3 * across.first[size_t(b)];
        for (int k = 0; k < count; ++k) {
            const quint16 wa = across.weight[size_t(a) * size_t(count) + size_t(k)];
            const quint16 wb = b == a ? 0 : across.weight[size_t(b) * size_t(count) + size_t(k)];
            quint16 *lanes = &plan->weights[(size_t(p) * size_t(count) + size_t(k)) * 8];
            std::fill(lanes, lanes + 4, wa);
            std::fill(lanes + 4, lanes + 8, wb);
        }
    }
}

// The pictures of an album mostly share a few sizes, so the plans of the last few display-size
// shrinks are kept (per thread); the reference is good until the next call on the thread.
const Plan &planFor(const QSize &from, const QSize &to)
{
    constexpr int kKept = 4;
    constexpr int kLargestKept = 2048;
    thread_local std::vector<Plan> recent;
    thread_local Plan single;
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (recent[i].from == from && recent[i].to == to) {
            if (i != 0)
                std::rotate(recent.begin(), recent.begin() + qsizetype(i),
                            recent.begin() + qsizetype(i) + 1);
            return recent.front();
        }
    }
    if (to.width() > kLargestKept || to.height() > kLargestKept) {
        makePlan(from, to, &single);
        return single;
    }
    if (recent.size() < std::size_t(kKept))
        recent.emplace_back();
    std::rotate(recent.begin(), recent.end() - 1, recent.end());
    makePlan(from, to, &recent.front());
    return recent.front();
}

QImage run(const QImage &src, int w, int h)
{
    QImage out(w, h, QImage::Format_RGB888);
    if (out.isNull())
        return out;
    out.setDotsPerMeterX(src.dotsPerMeterX());
    out.setDotsPerMeterY(src.dotsPerMeterY());
    const Plan &plan = planFor(src.size(), out.size());
    const Taps &rowsDown = plan.down;
    const int bytes = src.width() * 3;
    const int count = plan.count;
    // The averaged-down row, with room for the last pixel's fourth value, and the target row,
    // with room for the byte the last pair writes past its pixels.
    thread_local std::vector<quint16> column;
    thread_local std::vector<uchar> line;
    column.resize(size_t(bytes) + 4);
    line.resize(size_t(plan.pairs) * 6 + 1);
    const uchar *rows[kMaxFactor + 2];
    const uchar *const srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    uchar *const outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        // Only the rows that count for this target row.
        const quint16 *wy = &rowsDown.weight[size_t(y) * size_t(rowsDown.count)];
        int lo = 0;
        int hi = rowsDown.count;
        while (hi - lo > 1 && wy[lo] == 0)
            ++lo;
        while (hi - lo > 1 && wy[hi - 1] == 0)
            --hi;
        for (int k = lo; k < hi; ++k)
            rows[k - lo] = srcBits + (rowsDown.first[size_t(y)] + k) * srcStride;
        down(rows, wy + lo, hi - lo, bytes, column.data());
        const quint16 *c = column.data();
        const int *offsets = plan.offsets.data();
        const quint16 *weights = plan.weights.data();
        switch (count) {
        case 1:
            across<1>(c, offsets, weights, plan.pairs, count, line.data());
            break;
        case 2:
            across<2>(c, offsets, weights, plan.pairs, count, line.data());
            break;
        case 3:
            across<3>(c, offsets, weights, plan.pairs, count, line.data());
            break;
        case 4:
            across<4>(c, offsets, weights, plan.pairs, count, line.data());
            break;
        default:
            across<0>(c, offsets, weights, plan.pairs, count, line.data());
            break;
        }
        std::memcpy(outBits + y * outStride, line.data(), size_t(w) * 3);
    }
    return out;
}

} // namespace area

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

int resize(EngineBitmap *bitmap, int width, int height)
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

int resample(EngineBitmap *bitmap, int width, int height)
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
    QImage out;
    if (area::handles(bitmap->image(), width, height)) {
        out = area::run(bitmap->image(), width, height);
    } else {
        out =
            bitmap->image().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (out.format() != bitmap->image().format())
            out = out.convertToFormat(bitmap->image().format());
    }
    if (out.isNull())
        return EngineErrorNoMemory;
    bitmap->adopt(std::move(out), bitmap->bitsPerPixel());
    return EngineSuccess;
}

int rotate(EngineBitmap *bitmap, double degrees, bool resizeCanvas, QRgb fill)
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

int flip(EngineBitmap *bitmap)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    bitmap->adopt(bitmap->image().mirrored(false, true), bitmap->bitsPerPixel());
    return EngineSuccess;
}

int reverse(EngineBitmap *bitmap)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    bitmap->adopt(bitmap->image().mirrored(true, false), bitmap->bitsPerPixel());
    return EngineSuccess;
}

int copy(const EngineBitmap &source, EngineBitmap *target)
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

int copyRect(const EngineBitmap &source, const QRect &rect, EngineBitmap *target)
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

int crop(EngineBitmap *bitmap, const QRect &rect)
{
    if (!valid(bitmap))
        return EngineErrorNoBitmap;
    EngineBitmap out;
    if (const int rc = copyRect(*bitmap, rect, &out); rc != EngineSuccess)
        return rc;
    *bitmap = std::move(out);
    return EngineSuccess;
}

int brightness(EngineBitmap *bitmap, int amount)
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

int contrast(EngineBitmap *bitmap, int amount)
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

int sharpen(EngineBitmap *bitmap, int amount)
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

int blur(EngineBitmap *bitmap, int amount)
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

int mosaic(EngineBitmap *bitmap, int tileSize)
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

int emboss(EngineBitmap *bitmap, int direction, int depth)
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

int posterize(EngineBitmap *bitmap, int levels)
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

int invert(EngineBitmap *bitmap)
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

int paint(QPainter *painter, const EngineBitmap &bitmap, const QRect &source, const QRect &target,
          bool smooth)
{
    if (!painter)
        return EngineErrorInvalidParameter;
    if (!bitmap.isAllocated())
        return EngineErrorNoBitmap;
    const QRect src = source.isNull() ? bitmap.image().rect() : source;
    // Only the hint is changed and put back: saving and restoring the whole painter would cost
    // more than drawing a thumbnail.
    const bool hint = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    if (hint != smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->drawImage(target, bitmap.image(), src);
    if (hint != smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, hint);
    return EngineSuccess;
}

QPixmap toPixmap(const EngineBitmap &bitmap)
{
    return QPixmap::fromImage(bitmap.image());
}

} // namespace lumora::engine
