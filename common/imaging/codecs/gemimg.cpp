// GEM raster images (.IMG): read with 1 to 8 bit planes (XIMG palettes honoured), written as
// one plane with solid, literal and repeated-line runs.
#include "imaging/engine_p.h"

#include <cstring>
#include <vector>

namespace lumora::detail {

namespace {

quint16 be16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
}

struct Header
{
    int headerWords = 0;
    int planes = 0;
    int patternLength = 0;
    int micronsX = 0;
    int micronsY = 0;
    int width = 0;
    int height = 0;
};

int readHeader(Span in, Header *h)
{
    if (in.size < 16)
        return EngineErrorFileRead;
    h->headerWords = be16(in.data + 2);
    h->planes = be16(in.data + 4);
    h->patternLength = be16(in.data + 6);
    h->micronsX = be16(in.data + 8);
    h->micronsY = be16(in.data + 10);
    h->width = be16(in.data + 12);
    h->height = be16(in.data + 14);
    if (h->headerWords < 8 || qsizetype(h->headerWords) * 2 > in.size)
        return EngineErrorFileRead;
    if (h->planes < 1 || h->planes > 8 || h->patternLength < 1 || h->patternLength > 8)
        return EngineErrorNotSupported;
    return checkLimits(h->width, h->height);
}

QVector<QRgb> paletteFor(Span in, const Header &h)
{
    const int colours = 1 << h.planes;
    QVector<QRgb> p;
    // "XIMG", colour model 0 (RGB), then 0..1000 per component.
    if (h.headerWords >= 11 + 3 * colours && std::memcmp(in.data + 16, "XIMG", 4) == 0 &&
        be16(in.data + 20) == 0) {
        for (int i = 0; i < colours; ++i) {
            const uchar *c = in.data + 22 + 6 * i;
            auto v = [](int x) { return std::clamp(x, 0, 1000) * 255 / 1000; };
            p << qRgb(v(be16(c)), v(be16(c + 2)), v(be16(c + 4)));
        }
        return p;
    }
    if (h.planes == 1)
        return {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    if (h.planes == 4) {
        // The desktop's standard colour order.
        return {qRgb(255, 255, 255), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(192, 192, 192),
                qRgb(128, 128, 128), qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(0, 0, 0)};
    }
    for (int i = 0; i < colours; ++i) {
        const int v = 255 - i * 255 / (colours - 1);
        p << qRgb(v, v, v);
    }
    return p;
}

// One plane of one line; returns false on damaged data. A vertical-repeat code found at the
// start of a line is reported through repeat.
bool decodePlaneLine(Span in, qsizetype *pos, int patternLength, uchar *out, int rowBytes,
                     int *repeat, bool lineStart)
{
    int o = 0;
    qsizetype i = *pos;
    while (o < rowBytes) {
        if (i >= in.size)
            return false;
        const uchar b = in.data[i++];
        if (b == 0x00) {
            if (i >= in.size)
                return false;
            const uchar n = in.data[i++];
            if (n == 0x00) { // 00 00 FF count: the next line repeats
                if (i + 1 >= in.size || in.data[i] != 0xFF || !lineStart || o != 0)
                    return false;
                *repeat = in.data[i + 1];
                i += 2;
                continue;
            }
            if (i + patternLength > in.size)
                return false;
            for (int k = 0; k < n; ++k)
                for (int p = 0; p < patternLength && o < rowBytes; ++p)
                    out[o++] = in.data[i + p];
            i += patternLength;
        } else if (b == 0x80) {
            if (i >= in.size)
                return false;
            const int n = in.data[i++];
            if (i + n > in.size)
                return false;
            for (int k = 0; k < n && o < rowBytes; ++k)
                out[o++] = in.data[i + k];
            i += n;
        } else {
            const uchar fill = (b & 0x80) ? 0xFF : 0x00;
            for (int k = 0; k < (b & 0x7F) && o < rowBytes; ++k)
                out[o++] = fill;
        }
        lineStart = false;
    }
    *pos = i;
    return true;
}

} // namespace

int gemInfo(Span in, FileInfo *info)
{
    Header h;
    if (const int rc = readHeader(in, &h); rc != EngineSuccess)
        return rc;
    info->width = h.width;
    info->height = h.height;
    info->bitsPerPixel = h.planes == 1 ? 1 : h.planes <= 4 ? 4 : 8;
    info->compression = QStringLiteral("RLE");
    if (h.micronsX > 0 && h.micronsY > 0) {
        info->xResolution = 25400 / h.micronsX;
        info->yResolution = 25400 / h.micronsY;
    }
    return EngineSuccess;
}

int gemLoad(Span in, EngineBitmap *bitmap)
{
    Header h;
    if (const int rc = readHeader(in, &h); rc != EngineSuccess)
        return rc;
    const int rowBytes = (h.width + 7) / 8;
    // The most a byte of data can stand for is one pattern run of 255 × 8 bytes repeated over
    // 255 lines: data shorter than that bound cannot hold the picture, so nothing is allocated.
    const qint64 groups = (qint64(h.height) + 254) / 255;
    const qint64 runsPerLine = (qint64(rowBytes) + 255 * 8 - 1) / (255 * 8);
    if (qint64(in.size) - qint64(h.headerWords) * 2 < groups * h.planes * runsPerLine * 3)
        return EngineErrorFileRead;
    const int bits = h.planes == 1 ? 1 : h.planes <= 4 ? 4 : 8;
    QImage img(h.width, h.height, bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (img.isNull())
        return EngineErrorNoMemory;
    img.setColorTable(paletteFor(in, h));
    std::vector<uchar> planes(size_t(rowBytes) * size_t(h.planes));
    qsizetype pos = qsizetype(h.headerWords) * 2;
    int y = 0;
    while (y < h.height) {
        int repeat = 1;
        for (int p = 0; p < h.planes; ++p) {
            if (!decodePlaneLine(in, &pos, h.patternLength, planes.data() + size_t(rowBytes) * p,
                                 rowBytes, &repeat, p == 0))
                return EngineErrorFileRead;
        }
        for (int r = 0; r < std::max(1, repeat) && y < h.height; ++r, ++y) {
            uchar *d = img.scanLine(y);
            if (bits == 1) {
                std::memcpy(d, planes.data(), size_t(rowBytes));
                continue;
            }
            for (int x = 0; x < h.width; ++x) {
                int v = 0;
                for (int p = 0; p < h.planes; ++p)
                    v |= ((planes[size_t(rowBytes) * p + size_t(x >> 3)] >> (7 - (x & 7))) & 1)
                         << p;
                d[x] = uchar(v);
            }
        }
    }
    if (h.micronsX > 0 && h.micronsY > 0) {
        img.setDotsPerMeterX(1000000 / h.micronsX);
        img.setDotsPerMeterY(1000000 / h.micronsY);
    }
    bitmap->adopt(std::move(img), bits);
    return EngineSuccess;
}

int gemSave(const EngineBitmap &bitmap, QByteArray *out)
{
    if (bitmap.bitsPerPixel() != 1)
        return EngineErrorBadOptions;
    const QImage &img = bitmap.image();
    const int w = img.width(), h = img.height();
    if (w > 0xffff || h > 0xffff)
        return EngineErrorBadOptions;
    // GEM planes are black-is-one.
    const QVector<QRgb> table = img.colorTable();
    const bool invert =
        qGray(table.value(0, qRgb(0, 0, 0))) < qGray(table.value(1, qRgb(255, 255, 255)));
    const int rowBytes = (w + 7) / 8;
    const int dpmX = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() : 11811; // 300 dpi
    const int dpmY = img.dotsPerMeterY() > 0 ? img.dotsPerMeterY() : 11811;
    QByteArray b;
    put16(b, 1);
    put16(b, 8);
    put16(b, 1);
    put16(b, 1);
    put16(b, quint16(std::clamp(1000000 / dpmX, 1, 0xffff)));
    put16(b, quint16(std::clamp(1000000 / dpmY, 1, 0xffff)));
    put16(b, quint16(w));
    put16(b, quint16(h));
    std::vector<uchar> row(static_cast<size_t>(rowBytes)), next(static_cast<size_t>(rowBytes));
    auto lineOf = [&](int y, std::vector<uchar> &dst) {
        const uchar *s = img.constScanLine(y);
        for (int i = 0; i < rowBytes; ++i)
            dst[size_t(i)] = invert ? uchar(~s[i]) : s[i];
        if (w % 8) // padding bits are white
            dst[size_t(rowBytes - 1)] &= uchar(0xff << (8 - w % 8));
    };
    int y = 0;
    while (y < h) {
        lineOf(y, row);
        int repeat = 1;
        while (y + repeat < h && repeat < 255) {
            lineOf(y + repeat, next);
            if (next != row)
                break;
            ++repeat;
        }
        if (repeat > 1) {
            b.append('\0');
            b.append('\0');
            b.append(char(0xFF));
            b.append(char(repeat));
        }
        int i = 0;
        while (i < rowBytes) {
            const uchar v = row[size_t(i)];
            if (v == 0x00 || v == 0xFF) {
                int n = 1;
                while (i + n < rowBytes && n < 127 && row[size_t(i + n)] == v)
                    ++n;
                b.append(char((v == 0xFF ? 0x80 : 0x00) | n));
                i += n;
                continue;
            }
            int n = 1;
            while (i + n < rowBytes && n < 255 && row[size_t(i + n)] != 0x00 &&
                   row[size_t(i + n)] != 0xFF)
                ++n;
            b.append(char(0x80));
            b.append(char(n));
            b.append(reinterpret_cast<const char *>(row.data() + i), n);
            i += n;
        }
        y += repeat;
    }
    *out = std::move(b);
    return EngineSuccess;
}

} // namespace lumora::detail
