// Writers for Targa and PCX files. They write straight from the bitmap's rows into the output,
// so that saving a large picture needs little more than the picture and the file's bytes (the
// long-tail library would first copy the picture into its own 16-bit-a-channel image).
// Reading these formats stays with the long-tail coders.
#include "imaging/engine_p.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora::detail {

namespace {

void putLe16(uchar *p, int v)
{
    p[0] = uchar(v & 0xff);
    p[1] = uchar((v >> 8) & 0xff);
}

// Appends one PCX run-length coded plane row: runs of up to 63 equal bytes; a single byte
// with both top bits set needs a count in front as well.
void pcxRow(const uchar *row, int bytes, QByteArray *out)
{
    for (int i = 0; i < bytes;) {
        const uchar b = row[i];
        int run = 1;
        while (i + run < bytes && run < 63 && row[i + run] == b)
            ++run;
        if (run > 1 || (b & 0xC0) == 0xC0)
            out->append(char(0xC0 | run));
        out->append(char(b));
        i += run;
    }
}

} // namespace

int tgaSave(const EngineBitmap &bitmap, QByteArray *out)
{
    const int bits = bitmap.bitsPerPixel();
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return EngineErrorBadOptions;
    const QImage &img = bitmap.image();
    const int w = img.width(), h = img.height();
    if (w > 0xffff || h > 0xffff)
        return EngineErrorTooLarge;
    const QVector<QRgb> table = bits == 8 ? img.colorTable() : QVector<QRgb>();
    const int mapEntries = bits == 8 ? int(std::max<qsizetype>(1, table.size())) : 0;
    const qsizetype pixelBytes = bits / 8;
    const qsizetype rowBytes = qsizetype(w) * pixelBytes;
    const qsizetype total = 18 + qsizetype(mapEntries) * 3 + rowBytes * h;
    QByteArray bytes(total, Qt::Uninitialized);
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    std::memset(p, 0, 18);
    p[1] = bits == 8 ? 1 : 0; // colour map
    p[2] = bits == 8 ? 1 : 2; // uncompressed, colour-mapped or true colour
    putLe16(p + 5, mapEntries);
    p[7] = bits == 8 ? 24 : 0;
    putLe16(p + 12, w);
    putLe16(p + 14, h);
    p[16] = uchar(bits);
    p[17] = bits == 32 ? 8 : 0; // alpha bits; rows bottom-up (the format's usual order)
    uchar *d = p + 18;
    for (int i = 0; i < mapEntries; ++i) {
        const QRgb c = table.value(i, qRgb(0, 0, 0));
        *d++ = uchar(qBlue(c));
        *d++ = uchar(qGreen(c));
        *d++ = uchar(qRed(c));
    }
    for (int y = 0; y < h; ++y) {
        const uchar *s = img.constScanLine(h - 1 - y);
        uchar *row = d + rowBytes * y;
        switch (bits) {
        case 8:
            std::memcpy(row, s, size_t(w));
            break;
        case 16: {
            // RGB555 as the format keeps it: little-endian, the top bit set (opaque).
            const auto *px = reinterpret_cast<const quint16 *>(s);
            for (int x = 0; x < w; ++x)
                putLe16(row + 2 * x, (px[x] & 0x7fff) | 0x8000);
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x) {
                row[3 * x] = s[3 * x + 2];
                row[3 * x + 1] = s[3 * x + 1];
                row[3 * x + 2] = s[3 * x];
            }
            break;
        default: {
            const auto *px = reinterpret_cast<const QRgb *>(s);
            for (int x = 0; x < w; ++x) {
                row[4 * x] = uchar(qBlue(px[x]));
                row[4 * x + 1] = uchar(qGreen(px[x]));
                row[4 * x + 2] = uchar(qRed(px[x]));
                row[4 * x + 3] = uchar(qAlpha(px[x]));
            }
            break;
        }
        }
    }
    *out = std::move(bytes);
    return EngineSuccess;
}

int pcxSave(const EngineBitmap &bitmap, QByteArray *out)
{
    const int bits = bitmap.bitsPerPixel();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return EngineErrorBadOptions;
    const QImage &img = bitmap.image();
    const int w = img.width(), h = img.height();
    if (w > 0xffff || h > 0xffff)
        return EngineErrorTooLarge;
    // 1 bit: one plane of 1 bit; 4 bits: four planes of 1 bit; 8 bits: one plane of bytes with
    // the palette after the rows; 24 bits: red, green and blue planes of bytes.
    const int planes = bits == 4 ? 4 : bits == 24 ? 3 : 1;
    const int planeBits = bits == 8 || bits == 24 ? 8 : 1;
    int planeBytes = (w * planeBits + 7) / 8;
    planeBytes += planeBytes & 1; // even, as the format wants
    const QVector<QRgb> table = img.colorTable();

    QByteArray file(128, '\0');
    auto *hd = reinterpret_cast<uchar *>(file.data());
    hd[0] = 10; // manufacturer
    hd[1] = 5;  // version 3.0 and later
    hd[2] = 1;  // run-length coded
    hd[3] = uchar(planeBits);
    putLe16(hd + 8, w - 1);
    putLe16(hd + 10, h - 1);
    const int dpiX = int(img.dotsPerMeterX() * 0.0254 + 0.5),
              dpiY = int(img.dotsPerMeterY() * 0.0254 + 0.5);
    putLe16(hd + 12, std::clamp(dpiX, 0, 0xffff));
    putLe16(hd + 14, std::clamp(dpiY, 0, 0xffff));
    if (bits == 1 || bits == 4) {
        for (int i = 0; i < 16; ++i) {
            const QRgb c =
                table.value(i, i == 1 && bits == 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            hd[16 + 3 * i] = uchar(qRed(c));
            hd[16 + 3 * i + 1] = uchar(qGreen(c));
            hd[16 + 3 * i + 2] = uchar(qBlue(c));
        }
    }
    hd[65] = uchar(planes);
    putLe16(hd + 66, planeBytes);
    putLe16(hd + 68, 1); // colour palette
    // Room for the rows as they are: coding rarely makes them longer, and the bytes then grow
    // in place instead of being copied on the way.
    file.reserve(128 + qsizetype(planeBytes) * planes * h + 769);

    std::vector<uchar> plane(size_t(planeBytes), 0);
    for (int y = 0; y < h; ++y) {
        const uchar *s = img.constScanLine(y);
        for (int k = 0; k < planes; ++k) {
            std::fill(plane.begin(), plane.end(), uchar(0));
            switch (bits) {
            case 1:
                std::memcpy(plane.data(), s, size_t((w + 7) / 8));
                break;
            case 4:
                for (int x = 0; x < w; ++x) {
                    if ((s[x] >> k) & 1)
                        plane[size_t(x >> 3)] |= uchar(0x80 >> (x & 7));
                }
                break;
            case 8:
                std::memcpy(plane.data(), s, size_t(w));
                break;
            default:
                for (int x = 0; x < w; ++x)
                    plane[size_t(x)] = s[3 * x + k];
                break;
            }
            pcxRow(plane.data(), planeBytes, &file);
        }
    }
    if (bits == 8) {
        file.append(char(12));
        for (int i = 0; i < 256; ++i) {
            const QRgb c = table.value(i, qRgb(0, 0, 0));
            file.append(char(qRed(c)));
            file.append(char(qGreen(c)));
            file.append(char(qBlue(c)));
        }
    }
    *out = std::move(file);
    return EngineSuccess;
}

} // namespace lumora::detail
