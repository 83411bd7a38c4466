// PhotoShop files, flat: the merged picture is read (bitmap, grey, indexed, RGB and CMYK modes
// at 1, 8 or 16 bits a channel) and written (1 bit as bitmap mode, 8 bits indexed, 24 bits RGB;
// PackBits rows). Layers are neither read nor written.
#include "imaging/engine_p.h"

#include <cstring>
#include <vector>

namespace lumora::detail {

namespace {

enum Mode
{
    ModeBitmap = 0,
    ModeGrey = 1,
    ModeIndexed = 2,
    ModeRgb = 3,
    ModeCmyk = 4
};

struct Cursor
{
    Span in;
    qsizetype pos = 0;
    bool ok = true;

    bool has(qsizetype n) const { return ok && n >= 0 && pos + n <= in.size; }
    quint32 u32()
    {
        if (!has(4)) {
            ok = false;
            return 0;
        }
        const uchar *p = in.data + pos;
        pos += 4;
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    }
    quint16 u16()
    {
        if (!has(2)) {
            ok = false;
            return 0;
        }
        const uchar *p = in.data + pos;
        pos += 2;
        return quint16((p[0] << 8) | p[1]);
    }
    void skip(qsizetype n)
    {
        if (!has(n))
            ok = false;
        else
            pos += n;
    }
};

struct Header
{
    int channels = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int mode = 0;
};

int readHeader(Cursor &c, Header *h)
{
    if (!c.has(26) || std::memcmp(c.in.data, "8BPS", 4) != 0)
        return EngineErrorFileRead;
    c.pos = 4;
    if (c.u16() != 1)
        return EngineErrorNotSupported; // large-document variant
    c.skip(6);
    h->channels = c.u16();
    const quint32 height = c.u32(), width = c.u32();
    h->depth = c.u16();
    h->mode = c.u16();
    if (!c.ok || h->channels < 1 || h->channels > 56)
        return EngineErrorFileRead;
    if (const int rc = checkLimits(width, height); rc != EngineSuccess)
        return rc;
    h->width = int(width);
    h->height = int(height);
    if (h->depth != 1 && h->depth != 8 && h->depth != 16)
        return EngineErrorNotSupported;
    switch (h->mode) {
    case ModeBitmap:
        if (h->depth != 1)
            return EngineErrorFileRead;
        break;
    case ModeGrey:
    case ModeIndexed:
        if (h->depth == 1 || (h->mode == ModeIndexed && h->depth != 8))
            return EngineErrorFileRead;
        break;
    case ModeRgb:
        if (h->channels < 3 || h->depth == 1)
            return EngineErrorFileRead;
        break;
    case ModeCmyk:
        if (h->channels < 4 || h->depth == 1)
            return EngineErrorFileRead;
        break;
    default:
        return EngineErrorNotSupported;
    }
    return EngineSuccess;
}

int bitsFor(const Header &h)
{
    switch (h.mode) {
    case ModeBitmap:
        return 1;
    case ModeGrey:
    case ModeIndexed:
        return 8;
    case ModeRgb:
        return h.channels >= 4 ? 32 : 24;
    default:
        return 24;
    }
}

// PackBits: n >= 0 copies n + 1 bytes, n < 0 repeats the next byte 1 - n times (-128 is a no-op).
bool unpackBits(const uchar *src, qsizetype srcLen, uchar *dst, qsizetype dstLen)
{
    qsizetype i = 0, o = 0;
    while (o < dstLen && i < srcLen) {
        const int n = qint8(src[i++]);
        if (n >= 0) {
            const qsizetype count = n + 1;
            if (i + count > srcLen || o + count > dstLen)
                return false;
            std::memcpy(dst + o, src + i, size_t(count));
            i += count;
            o += count;
        } else if (n != -128) {
            const qsizetype count = 1 - n;
            if (i >= srcLen || o + count > dstLen)
                return false;
            std::memset(dst + o, src[i++], size_t(count));
            o += count;
        }
    }
    return o == dstLen;
}

void packBits(const uchar *src, int len, QByteArray *out)
{
    int i = 0;
    while (i < len) {
        int run = 1;
        while (i + run < len && run < 128 && src[i + run] == src[i])
            ++run;
        if (run >= 2) {
            out->append(char(1 - run));
            out->append(char(src[i]));
            i += run;
            continue;
        }
        int lit = 1;
        while (i + lit < len && lit < 128 &&
               !(i + lit + 1 < len && src[i + lit] == src[i + lit + 1]))
            ++lit;
        out->append(char(lit - 1));
        out->append(reinterpret_cast<const char *>(src + i), lit);
        i += lit;
    }
}

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xffff));
}

} // namespace

int psdInfo(Span in, FileInfo *info)
{
    Cursor c{in};
    Header h;
    if (const int rc = readHeader(c, &h); rc != EngineSuccess)
        return rc;
    info->width = h.width;
    info->height = h.height;
    info->bitsPerPixel = bitsFor(h);
    // The compression word follows three sections of stated length.
    for (int s = 0; s < 3 && c.ok; ++s)
        c.skip(c.u32());
    const int compression = c.u16();
    if (!c.ok)
        return EngineErrorFileRead;
    info->compression = compression == 1 ? QStringLiteral("PackBits") : QStringLiteral("None");
    return EngineSuccess;
}

int psdLoad(Span in, EngineBitmap *bitmap)
{
    Cursor c{in};
    Header h;
    if (const int rc = readHeader(c, &h); rc != EngineSuccess)
        return rc;
    const quint32 modeLength = c.u32();
    QVector<QRgb> palette;
    if (h.mode == ModeIndexed) {
        if (modeLength < 768 || !c.has(768))
            return EngineErrorFileRead;
        const uchar *p = in.data + c.pos;
        for (int i = 0; i < 256; ++i)
            palette << qRgb(p[i], p[256 + i], p[512 + i]);
    }
    c.skip(modeLength);
    c.skip(c.u32()); // image resources
    c.skip(c.u32()); // layers and masks
    const int compression = c.u16();
    if (!c.ok)
        return EngineErrorFileRead;
    if (compression != 0 && compression != 1)
        return EngineErrorNotSupported; // ZIP-compressed data

    const int w = h.width, ht = h.height;
    const qsizetype rowBytes = (qsizetype(w) * h.depth + 7) / 8;
    // Only the channels the picture uses are decoded.
    const int used = h.mode == ModeRgb ? std::min(h.channels, 4) : h.mode == ModeCmyk ? 4 : 1;
    const qint64 planeBytes = rowBytes * ht;
    std::vector<quint32> lengths;
    if (compression == 1) {
        const qint64 count = qint64(h.channels) * ht;
        if (!c.has(count * 2))
            return EngineErrorFileRead;
        lengths.resize(size_t(count));
        qint64 total = 0;
        for (qint64 i = 0; i < count; ++i) {
            lengths[size_t(i)] = c.u16();
            total += lengths[size_t(i)];
        }
        if (!c.has(total))
            return EngineErrorFileRead; // truncated: refuse before allocating
    } else if (!c.has(planeBytes * used)) {
        return EngineErrorFileRead;
    }
    std::vector<uchar> planes;
    try {
        planes.resize(size_t(planeBytes) * size_t(used));
    } catch (const std::bad_alloc &) {
        return EngineErrorNoMemory;
    }
    for (int ch = 0; ch < used; ++ch) {
        uchar *plane = planes.data() + size_t(planeBytes) * size_t(ch);
        if (compression == 0) {
            std::memcpy(plane, in.data + c.pos, size_t(planeBytes));
            c.pos += planeBytes;
            continue;
        }
        for (int y = 0; y < ht; ++y) {
            const quint32 n = lengths[size_t(qint64(ch) * ht + y)];
            if (!unpackBits(in.data + c.pos, n, plane + rowBytes * y, rowBytes))
                return EngineErrorFileRead;
            c.pos += n;
        }
    }
    const int bits = bitsFor(h);
    QImage img(w, ht,
               bits == 1    ? QImage::Format_Mono
               : bits == 8  ? QImage::Format_Indexed8
               : bits == 24 ? QImage::Format_RGB888
                            : QImage::Format_ARGB32);
    if (img.isNull())
        return EngineErrorNoMemory;
    auto sample = [&](int ch, int y, int x) -> int {
        const uchar *row = planes.data() + size_t(planeBytes) * size_t(ch) + size_t(rowBytes) * y;
        return h.depth == 16 ? row[2 * x] : row[x];
    };
    if (bits == 1) {
        // Bitmap mode: 1 is black.
        img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < ht; ++y)
            std::memcpy(img.scanLine(y), planes.data() + rowBytes * y, size_t(rowBytes));
    } else if (bits == 8) {
        if (h.mode == ModeGrey) {
            for (int i = 0; i < 256; ++i)
                palette << qRgb(i, i, i);
        }
        img.setColorTable(palette);
        for (int y = 0; y < ht; ++y) {
            uchar *d = img.scanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = uchar(sample(0, y, x));
        }
    } else {
        for (int y = 0; y < ht; ++y) {
            uchar *d = img.scanLine(y);
            for (int x = 0; x < w; ++x) {
                int r, g, b, a = 255;
                if (h.mode == ModeCmyk) {
                    // Stored inverted: 255 is no ink.
                    const int k = sample(3, y, x);
                    r = sample(0, y, x) * k / 255;
                    g = sample(1, y, x) * k / 255;
                    b = sample(2, y, x) * k / 255;
                } else {
                    r = sample(0, y, x);
                    g = sample(1, y, x);
                    b = sample(2, y, x);
                    if (bits == 32)
                        a = sample(3, y, x);
                }
                if (bits == 32) {
                    reinterpret_cast<QRgb *>(d)[x] = qRgba(r, g, b, a);
                } else {
                    d[3 * x] = uchar(r);
                    d[3 * x + 1] = uchar(g);
                    d[3 * x + 2] = uchar(b);
                }
            }
        }
    }
    bitmap->adopt(std::move(img), bits);
    return EngineSuccess;
}

int psdSave(const EngineBitmap &bitmap, QByteArray *out)
{
    const int bits = bitmap.bitsPerPixel();
    if (bits != 1 && bits != 8 && bits != 24)
        return EngineErrorBadOptions;
    const QImage &img = bitmap.image();
    const int w = img.width(), h = img.height();
    const int channels = bits == 24 ? 3 : 1;
    QByteArray b;
    b.append("8BPS", 4);
    put16(b, 1);
    b.append(6, '\0');
    put16(b, quint16(channels));
    put32(b, quint32(h));
    put32(b, quint32(w));
    put16(b, quint16(bits == 1 ? 1 : 8));
    put16(b, quint16(bits == 1 ? ModeBitmap : bits == 8 ? ModeIndexed : ModeRgb));
    const QVector<QRgb> table = img.colorTable();
    if (bits == 8) {
        put32(b, 768);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) {
                const QRgb v = table.value(i, 0);
                b.append(char(c == 0 ? qRed(v) : c == 1 ? qGreen(v) : qBlue(v)));
            }
    } else {
        put32(b, 0);
    }
    put32(b, 0); // image resources
    put32(b, 0); // layers and masks
    put16(b, 1); // PackBits

    // Bitmap mode is black-is-one; turn the bitmap's two colours into that.
    const bool invert1 = bits == 1 && qGray(table.value(0, qRgb(0, 0, 0))) <
                                          qGray(table.value(1, qRgb(255, 255, 255)));
    const int rowBytes = bits == 1 ? (w + 7) / 8 : w;
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    QByteArray data;
    std::vector<quint16> lengths;
    lengths.reserve(size_t(channels) * h);
    for (int ch = 0; ch < channels; ++ch) {
        for (int y = 0; y < h; ++y) {
            const uchar *s = img.constScanLine(y);
            if (bits == 1) {
                for (int i = 0; i < rowBytes; ++i)
                    row[size_t(i)] = invert1 ? uchar(~s[i]) : s[i];
                if (w % 8)
                    row[size_t(rowBytes - 1)] &= uchar(0xff << (8 - w % 8));
            } else if (bits == 8) {
                std::memcpy(row.data(), s, size_t(w));
            } else {
                for (int x = 0; x < w; ++x)
                    row[size_t(x)] = s[3 * x + ch];
            }
            const qsizetype before = data.size();
            packBits(row.data(), rowBytes, &data);
            const qsizetype n = data.size() - before;
            if (n > 0xffff)
                return EngineErrorFileWrite;
            lengths.push_back(quint16(n));
        }
    }
    for (quint16 n : lengths)
        put16(b, n);
    b.append(data);
    *out = std::move(b);
    return EngineSuccess;
}

} // namespace lumora::detail
