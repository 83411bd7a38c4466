// Device-independent bitmaps: the packed form kept in memory and the Windows and OS/2 bitmap
// files built on it. Every depth is kept exactly (1, 4, 8, 16, 24, 32); RLE rows are read.
#include "imaging/engine_p.h"

#include <QtEndian>

#include <cstring>

namespace lumora::detail {

namespace {

quint16 rd16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 rd32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

void put16(QByteArray &b, quint16 v)
{
    const char c[2] = {char(v & 0xff), char(v >> 8)};
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    const char c[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                       char(v >> 24)};
    b.append(c, 4);
}

constexpr quint32 BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3;

int shiftOf(quint32 mask)
{
    if (!mask)
        return 0;
    int s = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int bitsOf(quint32 mask)
{
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// A channel value under a mask, widened to 8 bits.
int channel(quint32 v, quint32 mask, int shift, int bits)
{
    if (!mask)
        return 0;
    const quint32 c = (v & mask) >> shift;
    if (bits >= 8)
        return int(c >> (bits - 8));
    const quint32 max = (1u << bits) - 1;
    return int((c * 255 + max / 2) / max);
}

// RLE4/RLE8 rows into an indexed image (row 0 of the data is the bottom row).
bool decodeRle(const uchar *p, qsizetype n, QImage &img, int bits, bool bottomUp)
{
    const int w = img.width(), h = img.height();
    int x = 0, y = 0;
    qsizetype i = 0;
    auto put = [&](int v) {
        if (x < w && y < h)
            img.scanLine(bottomUp ? h - 1 - y : y)[x] = uchar(v);
        ++x;
    };
    while (i + 1 < n) {
        const uchar count = p[i], value = p[i + 1];
        i += 2;
        if (count) {
            for (int k = 0; k < count && x < w; ++k)
                put(bits == 8 ? value : ((k & 1) ? (value & 0x0f) : (value >> 4)));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            if (++y >= h)
                return true;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            if (i + 1 >= n)
                return false;
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (y >= h)
                return true;
        } else { // absolute run
            const int len = value;
            const qsizetype bytes = bits == 8 ? len : (len + 1) / 2;
            if (i + bytes > n)
                return false;
            for (int k = 0; k < len; ++k) {
                const uchar b = bits == 8 ? p[i + k] : p[i + k / 2];
                put(bits == 8 ? b : ((k & 1) ? (b & 0x0f) : (b >> 4)));
            }
            i += (bytes + 1) & ~qsizetype(1); // runs are word aligned
        }
    }
    return true; // data ended early: keep what was drawn
}

} // namespace

int readDib(const uchar *data, qsizetype size, EngineBitmap *bitmap, DibMode mode,
            qsizetype pixelOffset, FileInfo *infoOnly)
{
    if (size < 12)
        return EngineErrorFileRead;
    const quint32 headerSize = rd32(data);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = BiRgb, colorsUsed = 0;
    qint64 xppm = 0, yppm = 0;
    bool core = false;
    if (headerSize == 12) {
        core = true;
        width = rd16(data + 4);
        height = qint16(rd16(data + 6));
        bits = rd16(data + 10);
    } else if (headerSize >= 16 && headerSize <= 124 && qsizetype(headerSize) <= size) {
        width = qint32(rd32(data + 4));
        height = qint32(rd32(data + 8));
        bits = rd16(data + 14);
        if (headerSize >= 20)
            compression = rd32(data + 16);
        if (headerSize >= 32) {
            xppm = qint32(rd32(data + 24));
            yppm = qint32(rd32(data + 28));
        }
        if (headerSize >= 36)
            colorsUsed = rd32(data + 32);
    } else {
        return EngineErrorFileRead;
    }
    const bool bottomUp = height > 0;
    if (height < 0)
        height = -height;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return EngineErrorNotSupported;
    if (headerSize == 64 && compression > BiRle4)
        return EngineErrorNotSupported; // OS/2 2.x Huffman and 24-bit RLE
    if (compression == BiRle8 && bits != 8)
        return EngineErrorFileRead;
    if (compression == BiRle4 && bits != 4)
        return EngineErrorFileRead;
    if (compression == BiBitfields && bits != 16 && bits != 32)
        return EngineErrorFileRead;
    if (compression > BiBitfields)
        return EngineErrorNotSupported; // JPEG/PNG inside a bitmap
    if (const int rc = checkLimits(width, height); rc != EngineSuccess)
        return rc;

    if (infoOnly) {
        infoOnly->width = int(width);
        infoOnly->height = int(height);
        infoOnly->bitsPerPixel = bits;
        infoOnly->compression = (compression == BiRle4 || compression == BiRle8)
                                    ? QStringLiteral("RLE")
                                    : QStringLiteral("None");
        // Dots per metre to per inch; nonsense values from damaged headers become 0.
        auto dpi = [](qint64 ppm) {
            return ppm > 0 && ppm < 40'000'000 ? int((ppm * 254 + 5000) / 10000) : 0;
        };
        infoOnly->xResolution = dpi(xppm);
        infoOnly->yResolution = dpi(yppm);
        return EngineSuccess;
    }

    // Colour masks.
    quint32 masks[4] = {0, 0, 0, 0};
    qsizetype pos = headerSize;
    if (compression == BiBitfields) {
        if (headerSize >= 52) {
            for (int k = 0; k < 3; ++k)
                masks[k] = rd32(data + 40 + 4 * k);
            if (headerSize >= 56)
                masks[3] = rd32(data + 52);
        } else {
            if (pos + 12 > size)
                return EngineErrorFileRead;
            for (int k = 0; k < 3; ++k)
                masks[k] = rd32(data + pos + 4 * k);
            pos += 12;
        }
    } else if (bits == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    } else if (bits == 32) {
        masks[0] = 0x00ff0000;
        masks[1] = 0x0000ff00;
        masks[2] = 0x000000ff;
        masks[3] = 0xff000000;
    }

    // Colour table.
    QVector<QRgb> colours;
    if (bits <= 8) {
        const qsizetype entry = core ? 3 : 4;
        qsizetype count = colorsUsed ? qsizetype(colorsUsed) : (qsizetype(1) << bits);
        count = std::min<qsizetype>(count, qsizetype(1) << bits);
        if (pos + count * entry > size)
            return EngineErrorFileRead;
        colours.reserve(count);
        for (qsizetype k = 0; k < count; ++k) {
            const uchar *c = data + pos + k * entry;
            colours << qRgb(c[2], c[1], c[0]);
        }
        pos += count * entry;
    }
    if (mode == DibInFile && pixelOffset >= 0) {
        if (pixelOffset >= pos && pixelOffset < size)
            pos = pixelOffset;
    }
    const qsizetype stride = ((width * bits + 31) / 32) * 4;
    const bool rle = compression == BiRle4 || compression == BiRle8;
    if (!rle && pos + stride * height > size)
        return EngineErrorFileRead; // truncated: refuse before allocating
    if (rle && pos >= size)
        return EngineErrorFileRead;

    const int engineBits = bits;
    QImage::Format f = bits == 1    ? QImage::Format_Mono
                       : bits <= 8  ? QImage::Format_Indexed8
                       : bits == 16 ? QImage::Format_RGB555
                       : bits == 24 ? QImage::Format_RGB888
                                    : QImage::Format_ARGB32;
    QImage img(int(width), int(height), f);
    if (img.isNull())
        return EngineErrorNoMemory;
    if (bits <= 8) {
        if (colours.isEmpty())
            colours << qRgb(0, 0, 0);
        if (bits == 1 && colours.size() < 2)
            colours << qRgb(255, 255, 255);
        img.setColorTable(colours);
    }
    const int maxIndex = int(colours.size()) - 1;
    const int w = int(width), h = int(height);

    if (rle) {
        img.fill(0);
        decodeRle(data + pos, size - pos, img, bits, bottomUp);
        // Indices beyond the colour table would read past it when drawn.
        for (int y = 0; y < h; ++y) {
            uchar *row = img.scanLine(y);
            for (int x = 0; x < w; ++x)
                row[x] = uchar(std::min<int>(row[x], maxIndex));
        }
        bitmap->adopt(std::move(img), engineBits);
        return EngineSuccess;
    }

    const int rs = shiftOf(masks[0]), gs = shiftOf(masks[1]), bs = shiftOf(masks[2]),
              as = shiftOf(masks[3]);
    const int rb = bitsOf(masks[0]), gb = bitsOf(masks[1]), bb = bitsOf(masks[2]),
              ab = bitsOf(masks[3]);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const uchar *src = data + pos + stride * (bottomUp ? h - 1 - y : y);
        uchar *dst = img.scanLine(y);
        switch (bits) {
        case 1:
            std::memcpy(dst, src, size_t((w + 7) / 8));
            break;
        case 4:
            for (int x = 0; x < w; ++x) {
                const int v = (x & 1) ? (src[x / 2] & 0x0f) : (src[x / 2] >> 4);
                dst[x] = uchar(std::min(v, maxIndex));
            }
            break;
        case 8:
            for (int x = 0; x < w; ++x)
                dst[x] = uchar(std::min<int>(src[x], maxIndex));
            break;
        case 16: {
            auto *d = reinterpret_cast<quint16 *>(dst);
            const bool plain = masks[0] == 0x7c00 && masks[1] == 0x03e0 && masks[2] == 0x001f;
            for (int x = 0; x < w; ++x) {
                const quint32 v = rd16(src + 2 * x);
                if (plain) {
                    d[x] = quint16(v & 0x7fff);
                } else {
                    const int r = channel(v, masks[0], rs, rb), g = channel(v, masks[1], gs, gb),
                              b = channel(v, masks[2], bs, bb);
                    d[x] = quint16(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                }
            }
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
            break;
        case 32: {
            auto *d = reinterpret_cast<QRgb *>(dst);
            for (int x = 0; x < w; ++x) {
                const quint32 v = rd32(src + 4 * x);
                const int a = masks[3] ? channel(v, masks[3], as, ab) : 255;
                anyAlpha |= a != 0;
                d[x] = qRgba(channel(v, masks[0], rs, rb), channel(v, masks[1], gs, gb),
                             channel(v, masks[2], bs, bb), a);
            }
            break;
        }
        }
    }
    if (bits == 32 && !anyAlpha) {
        // Many writers leave the fourth byte 0: that means opaque, not invisible.
        for (int y = 0; y < h; ++y) {
            auto *d = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                d[x] |= 0xff000000u;
        }
    }
    bitmap->adopt(std::move(img), engineBits);
    return EngineSuccess;
}

int writeDib(const EngineBitmap &bitmap, QByteArray *out, bool os2)
{
    const QImage &img = bitmap.image();
    const int bits = bitmap.bitsPerPixel();
    const int w = img.width(), h = img.height();
    if (os2 && bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return EngineErrorBadOptions;
    const qsizetype stride = ((qsizetype(w) * bits + 31) / 32) * 4;
    QVector<QRgb> colours;
    if (bits <= 8) {
        colours = img.colorTable();
        const int limit = 1 << bits;
        if (colours.size() > limit)
            colours.resize(limit);
        if (os2)
            colours.resize(limit); // the core header has no colour count
    }
    QByteArray b;
    const qsizetype paletteBytes = colours.size() * (os2 ? 3 : 4);
    b.reserve((os2 ? 12 : 40) + paletteBytes + stride * h);
    if (os2) {
        put32(b, 12);
        put16(b, quint16(w));
        put16(b, quint16(h));
        put16(b, 1);
        put16(b, quint16(bits));
    } else {
        put32(b, 40);
        put32(b, quint32(w));
        put32(b, quint32(h));
        put16(b, 1);
        put16(b, quint16(bits));
        put32(b, BiRgb);
        put32(b, quint32(stride * h));
        put32(b, quint32(img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() : 2835));
        put32(b, quint32(img.dotsPerMeterY() > 0 ? img.dotsPerMeterY() : 2835));
        put32(b, quint32(colours.size()));
        put32(b, 0);
    }
    for (QRgb c : colours) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        if (!os2)
            b.append('\0');
    }
    const qsizetype start = b.size();
    b.resize(start + stride * h);
    uchar *base = reinterpret_cast<uchar *>(b.data()) + start;
    std::memset(base, 0, size_t(stride * h));
    for (int y = 0; y < h; ++y) {
        const uchar *src = img.constScanLine(y);
        uchar *dst = base + stride * (h - 1 - y);
        switch (bits) {
        case 1:
            std::memcpy(dst, src, size_t((w + 7) / 8));
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                dst[x / 2] |= (x & 1) ? (src[x] & 0x0f) : uchar((src[x] & 0x0f) << 4);
            break;
        case 8:
            std::memcpy(dst, src, size_t(w));
            break;
        case 16: {
            const auto *s = reinterpret_cast<const quint16 *>(src);
            for (int x = 0; x < w; ++x)
                qToLittleEndian<quint16>(s[x] & 0x7fff, dst + 2 * x);
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
            break;
        case 32: {
            const auto *s = reinterpret_cast<const QRgb *>(src);
            for (int x = 0; x < w; ++x)
                qToLittleEndian<quint32>(s[x], dst + 4 * x);
            break;
        }
        default:
            return EngineErrorInvalidParameter;
        }
    }
    *out = std::move(b);
    return EngineSuccess;
}

int bmpInfo(Span in, FileInfo *info)
{
    if (in.size < 14 + 12)
        return EngineErrorFileRead;
    qsizetype at = 0;
    if (in.data[0] == 'B' && in.data[1] == 'A') // OS/2 bitmap array: its first bitmap
        at = 14;
    if (in.size < at + 14 + 12)
        return EngineErrorFileRead;
    return readDib(in.data + at + 14, in.size - at - 14, nullptr, DibInFile, -1, info);
}

int bmpLoad(Span in, EngineBitmap *bitmap)
{
    if (in.size < 14 + 12)
        return EngineErrorFileRead;
    qsizetype at = 0;
    if (in.data[0] == 'B' && in.data[1] == 'A')
        at = 14;
    if (in.size < at + 14 + 12)
        return EngineErrorFileRead;
    const qsizetype offBits = qsizetype(rd32(in.data + at + 10)) - (at + 14);
    return readDib(in.data + at + 14, in.size - at - 14, bitmap, DibInFile, offBits);
}

int bmpSave(const EngineBitmap &bitmap, QByteArray *out, bool os2)
{
    QByteArray dib;
    if (const int rc = writeDib(bitmap, &dib, os2); rc != EngineSuccess)
        return rc;
    const quint32 headerAndPalette =
        os2 ? 12 + (bitmap.bitsPerPixel() <= 8 ? 3u << bitmap.bitsPerPixel() : 0u)
            : 40 + 4 * quint32(bitmap.bitsPerPixel() <= 8
                                   ? std::min<qsizetype>(bitmap.image().colorCount(),
                                                         qsizetype(1) << bitmap.bitsPerPixel())
                                   : 0);
    QByteArray b;
    b.reserve(14 + dib.size());
    b.append("BM", 2);
    put32(b, quint32(14 + dib.size()));
    put32(b, 0);
    put32(b, 14 + headerAndPalette);
    b.append(dib);
    *out = std::move(b);
    return EngineSuccess;
}

} // namespace lumora::detail
