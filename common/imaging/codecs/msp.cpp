// Microsoft Paint files (.MSP): version 1 (plain rows) and version 2 (run-length rows with a
// row-length map) are read; version 2 is written. Set bits are white.
#include "imaging/engine_p.h"

#include <cstring>
#include <vector>

namespace lumora::detail {

namespace {

quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

constexpr int HeaderBytes = 32;

int readHeader(Span in, int *version, int *width, int *height)
{
    if (in.size < HeaderBytes)
        return EngineErrorFileRead;
    if (std::memcmp(in.data, "DanM", 4) == 0)
        *version = 1;
    else if (std::memcmp(in.data, "LinS", 4) == 0)
        *version = 2;
    else
        return EngineErrorFileRead;
    // The checksum makes the header's first 13 words XOR to zero.
    quint16 x = 0;
    for (int i = 0; i < 13; ++i)
        x ^= le16(in.data + 2 * i);
    if (x != 0)
        return EngineErrorFileRead;
    *width = le16(in.data + 4);
    *height = le16(in.data + 6);
    return checkLimits(*width, *height);
}

// Run-length row: 0, count, value repeats; n > 0 copies n bytes.
bool decodeRow(const uchar *p, qsizetype n, uchar *out, int rowBytes)
{
    int o = 0;
    qsizetype i = 0;
    while (i < n && o < rowBytes) {
        const uchar type = p[i++];
        if (type == 0) {
            if (i + 2 > n)
                return false;
            const int count = p[i];
            const uchar value = p[i + 1];
            i += 2;
            for (int k = 0; k < count && o < rowBytes; ++k)
                out[o++] = value;
        } else {
            if (i + type > n)
                return false;
            for (int k = 0; k < type && o < rowBytes; ++k)
                out[o++] = p[i + k];
            i += type;
        }
    }
    return true;
}

} // namespace

int mspInfo(Span in, FileInfo *info)
{
    int version = 0, w = 0, h = 0;
    if (const int rc = readHeader(in, &version, &w, &h); rc != EngineSuccess)
        return rc;
    info->width = w;
    info->height = h;
    info->bitsPerPixel = 1;
    info->compression = version == 2 ? QStringLiteral("RLE") : QStringLiteral("None");
    return EngineSuccess;
}

int mspLoad(Span in, EngineBitmap *bitmap)
{
    int version = 0, w = 0, h = 0;
    if (const int rc = readHeader(in, &version, &w, &h); rc != EngineSuccess)
        return rc;
    const int rowBytes = (w + 7) / 8;
    qsizetype pos = HeaderBytes;
    std::vector<quint16> lengths;
    if (version == 1) {
        if (pos + qsizetype(rowBytes) * h > in.size)
            return EngineErrorFileRead;
    } else {
        if (pos + qsizetype(h) * 2 > in.size)
            return EngineErrorFileRead;
        lengths.resize(size_t(h));
        qint64 total = 0;
        for (int y = 0; y < h; ++y) {
            lengths[size_t(y)] = le16(in.data + pos + 2 * y);
            total += lengths[size_t(y)];
        }
        pos += qsizetype(h) * 2;
        if (pos + total > in.size)
            return EngineErrorFileRead;
    }
    QImage img(w, h, QImage::Format_Mono);
    if (img.isNull())
        return EngineErrorNoMemory;
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < h; ++y) {
        uchar *d = img.scanLine(y);
        if (version == 1) {
            std::memcpy(d, in.data + pos, size_t(rowBytes));
            pos += rowBytes;
            continue;
        }
        const quint16 n = lengths[size_t(y)];
        if (n == 0) { // an empty row is white
            std::memset(d, 0xff, size_t(rowBytes));
            continue;
        }
        std::memset(d, 0xff, size_t(rowBytes));
        if (!decodeRow(in.data + pos, n, d, rowBytes))
            return EngineErrorFileRead;
        pos += n;
    }
    bitmap->adopt(std::move(img), 1);
    return EngineSuccess;
}

int mspSave(const EngineBitmap &bitmap, QByteArray *out)
{
    if (bitmap.bitsPerPixel() != 1)
        return EngineErrorBadOptions;
    const QImage &img = bitmap.image();
    const int w = img.width(), h = img.height();
    if (w > 0xffff || h > 0xffff)
        return EngineErrorBadOptions;
    const QVector<QRgb> table = img.colorTable();
    // Set bits are white in the file.
    const bool invert =
        qGray(table.value(0, qRgb(0, 0, 0))) > qGray(table.value(1, qRgb(255, 255, 255)));
    const int rowBytes = (w + 7) / 8;
    quint16 header[16] = {0x694C,     0x536E,     quint16(w), quint16(h), 1, 1, 1, 1,
                          quint16(w), quint16(h), 0,          0,          0, 0, 0, 0};
    quint16 sum = 0;
    for (int i = 0; i < 12; ++i)
        sum ^= header[i];
    header[12] = sum;
    QByteArray b;
    for (quint16 v : header)
        put16(b, v);
    std::vector<QByteArray> rows(static_cast<size_t>(h));
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < h; ++y) {
        const uchar *s = img.constScanLine(y);
        for (int i = 0; i < rowBytes; ++i)
            row[size_t(i)] = invert ? uchar(~s[i]) : s[i];
        if (w % 8) // padding bits white
            row[size_t(rowBytes - 1)] |= uchar(0xff >> (w % 8));
        QByteArray &r = rows[size_t(y)];
        int i = 0;
        while (i < rowBytes) {
            int run = 1;
            while (i + run < rowBytes && run < 255 && row[size_t(i + run)] == row[size_t(i)])
                ++run;
            if (run >= 3) {
                r.append('\0');
                r.append(char(run));
                r.append(char(row[size_t(i)]));
                i += run;
                continue;
            }
            int lit = 1;
            while (i + lit < rowBytes && lit < 255 &&
                   !(i + lit + 2 < rowBytes && row[size_t(i + lit)] == row[size_t(i + lit + 1)] &&
                     row[size_t(i + lit)] == row[size_t(i + lit + 2)]))
                ++lit;
            r.append(char(lit));
            r.append(reinterpret_cast<const char *>(row.data() + i), lit);
            i += lit;
        }
        if (r.size() > 0xffff)
            return EngineErrorFileWrite;
    }
    for (const QByteArray &r : rows)
        put16(b, quint16(r.size()));
    for (const QByteArray &r : rows)
        b.append(r);
    *out = std::move(b);
    return EngineSuccess;
}

} // namespace lumora::detail
