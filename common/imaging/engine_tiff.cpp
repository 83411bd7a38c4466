// The TIFF family through libtiff: uncompressed, LZW, CCITT modified Huffman, Group 3 (1D and
// 2D), Group 4 and JPEG-in-TIFF; the engine's own 1-bit format (a marked Group 4 TIFF); and raw
// fax data, which is a Group 3/4 strip without any TIFF around it.
#include "imaging/engine_p.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace lumora::detail {

namespace {

// The engine's own 1-bit storage format is told apart from a plain Group 4 file by this.
const char MonochromeMarker[] = "Lumora Monochrome";
constexpr int RawFaxWidth = 1728;

struct MemoryFile
{
    const uchar *data = nullptr; // reading
    QByteArray *out = nullptr;   // writing
    qsizetype size = 0;
    qsizetype pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n)
{
    auto *m = static_cast<MemoryFile *>(h);
    const uchar *src = m->out ? reinterpret_cast<const uchar *>(m->out->constData()) : m->data;
    const qsizetype size = m->out ? m->out->size() : m->size;
    if (m->pos >= size || n <= 0)
        return 0;
    const qsizetype take = std::min<qsizetype>(n, size - m->pos);
    std::memcpy(buf, src + m->pos, size_t(take));
    m->pos += take;
    return tsize_t(take);
}

tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n)
{
    auto *m = static_cast<MemoryFile *>(h);
    if (!m->out || n < 0)
        return 0;
    if (m->pos + n > m->out->size())
        m->out->resize(m->pos + n);
    std::memcpy(m->out->data() + m->pos, buf, size_t(n));
    m->pos += n;
    return n;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<MemoryFile *>(h);
    const qsizetype size = m->out ? m->out->size() : m->size;
    qint64 p = whence == SEEK_SET   ? qint64(off)
               : whence == SEEK_CUR ? m->pos + qint64(off)
                                    : size + qint64(off);
    if (p < 0 || p > (qint64(1) << 40))
        return toff_t(-1);
    m->pos = qsizetype(p);
    return toff_t(p);
}

int memClose(thandle_t)
{
    return 0;
}

toff_t memSize(thandle_t h)
{
    auto *m = static_cast<MemoryFile *>(h);
    return toff_t(m->out ? m->out->size() : m->size);
}

int memMap(thandle_t h, tdata_t *base, toff_t *size)
{
    auto *m = static_cast<MemoryFile *>(h);
    if (m->out)
        return 0;
    *base = const_cast<uchar *>(m->data);
    *size = toff_t(m->size);
    return 1;
}

void memUnmap(thandle_t, tdata_t, toff_t) {}

// Messages stay with this handle: GraphicsMagick installs process-wide libtiff handlers of its
// own that must never see our files.
int silentHandler(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// A TIFF handle that closes itself.
class Tiff
{
public:
    Tiff(MemoryFile *file, const char *mode)
    {
        TIFFOpenOptions *o = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(o, silentHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(o, silentHandler, nullptr);
        // No single allocation above what the largest allowed picture needs.
        TIFFOpenOptionsSetMaxSingleMemAlloc(o, tmsize_t(EngineMaxPixels) * 4);
        m_tif = TIFFClientOpenExt("memory", mode, file, memRead, memWrite, memSeek, memClose,
                                  memSize, file->out ? nullptr : memMap, memUnmap, o);
        TIFFOpenOptionsFree(o);
    }
    ~Tiff()
    {
        if (m_tif)
            TIFFClose(m_tif);
    }
    Tiff(const Tiff &) = delete;
    Tiff &operator=(const Tiff &) = delete;
    TIFF *get() const { return m_tif; }
    // Closing flushes what was written.
    void close()
    {
        if (m_tif)
            TIFFClose(m_tif);
        m_tif = nullptr;
    }

private:
    TIFF *m_tif = nullptr;
};

QString compressionName(int c)
{
    switch (c) {
    case COMPRESSION_NONE:
        return QStringLiteral("None");
    case COMPRESSION_LZW:
        return QStringLiteral("LZW");
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        return QStringLiteral("CCITT");
    case COMPRESSION_CCITTFAX3:
        return QStringLiteral("CCITT Group 3 Fax");
    case COMPRESSION_CCITTFAX4:
        return QStringLiteral("CCITT Group 4 Fax");
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return QStringLiteral("JPEG");
    case COMPRESSION_PACKBITS:
        return QStringLiteral("PackBits");
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return QStringLiteral("Deflate");
    default:
        return QStringLiteral("Unknown");
    }
}

bool isMonochromeFormat(TIFF *tif, int compression)
{
    char *software = nullptr;
    return compression == COMPRESSION_CCITTFAX4 && TIFFGetField(tif, TIFFTAG_SOFTWARE, &software) &&
           software && std::strcmp(software, MonochromeMarker) == 0;
}

int resolution(TIFF *tif, ttag_t tag)
{
    float r = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, tag, &r) || !(r > 0) || r > 100000.0f)
        return 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER)
        return std::min(100000, int(r * 2.54f + 0.5f));
    return unit == RESUNIT_INCH ? int(r + 0.5f) : 0;
}

QVector<QRgb> ramp(int levels, bool whiteIsZero)
{
    QVector<QRgb> g(levels);
    for (int i = 0; i < levels; ++i) {
        int v = i * 255 / (levels - 1);
        if (whiteIsZero)
            v = 255 - v;
        g[i] = qRgb(v, v, v);
    }
    return g;
}

// The whole picture through libtiff's RGBA reader: every layout and compression it knows.
int readRgba(TIFF *tif, int w, int h, bool alpha, EngineBitmap *bitmap)
{
    QImage img(w, h, QImage::Format_ARGB32);
    if (img.isNull())
        return EngineErrorNoMemory;
    auto *raster = reinterpret_cast<uint32_t *>(img.bits());
    if (img.bytesPerLine() != qsizetype(w) * 4)
        return EngineErrorNoMemory;
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(w), uint32_t(h), raster, ORIENTATION_TOPLEFT, 0))
        return EngineErrorFileRead;
    // libtiff packs A, B, G, R from the high byte; Qt wants A, R, G, B.
    const qsizetype n = qsizetype(w) * h;
    for (qsizetype i = 0; i < n; ++i) {
        const uint32_t v = raster[i];
        raster[i] = qRgba(int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v)),
                          alpha ? int(TIFFGetA(v)) : 255);
    }
    if (alpha) {
        bitmap->adopt(std::move(img), 32);
        return EngineSuccess;
    }
    QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return EngineErrorNoMemory;
    bitmap->adopt(std::move(rgb), 24);
    return EngineSuccess;
}

int readDirectory(TIFF *tif, EngineBitmap *bitmap)
{
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG,
             compression = COMPRESSION_NONE, extra = 0;
    uint16_t *extraTypes = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return EngineErrorFileRead;
    if (const int rc = checkLimits(w, h); rc != EngineSuccess)
        return rc;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    const int width = int(w), height = int(h);
    const bool scanlines = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG;

    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool indexed = spp == 1 && (grey || photometric == PHOTOMETRIC_PALETTE) &&
                         (bps == 1 || bps == 2 || bps == 4 || bps == 8);
    const bool rgb = photometric == PHOTOMETRIC_RGB && spp == 3 && bps == 8 &&
                     compression != COMPRESSION_OJPEG && compression != COMPRESSION_JPEG;
    if (!scanlines || !(indexed || rgb))
        return readRgba(tif, width, height, extra > 0 && spp >= 2, bitmap);

    QVector<QRgb> table;
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
            return EngineErrorFileRead;
        const int n = 1 << bps;
        // Old writers stored 8-bit entries; real ones are 16-bit.
        bool eightBit = true;
        for (int i = 0; i < n; ++i)
            eightBit &= r[i] < 256 && g[i] < 256 && b[i] < 256;
        for (int i = 0; i < n; ++i)
            table << (eightBit ? qRgb(r[i], g[i], b[i]) : qRgb(r[i] >> 8, g[i] >> 8, b[i] >> 8));
    } else if (grey) {
        table = ramp(1 << bps, photometric == PHOTOMETRIC_MINISWHITE);
    }
    const int bits = rgb ? 24 : bps == 1 ? 1 : bps <= 4 ? 4 : 8;
    const QImage::Format format = rgb         ? QImage::Format_RGB888
                                  : bits == 1 ? QImage::Format_Mono
                                              : QImage::Format_Indexed8;
    QImage img(width, height, format);
    if (img.isNull())
        return EngineErrorNoMemory;
    if (!table.isEmpty())
        img.setColorTable(table);
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    const qsizetype needed = (qsizetype(width) * bps * spp + 7) / 8;
    if (lineBytes < needed)
        return EngineErrorFileRead;
    std::vector<uchar> line(static_cast<size_t>(lineBytes));
    for (int y = 0; y < height; ++y) {
        uchar *dst = img.scanLine(y);
        const bool direct = bits == 1 || bits == 24 || bps == 8;
        uchar *target = direct && lineBytes <= img.bytesPerLine() ? dst : line.data();
        if (TIFFReadScanline(tif, target, uint32_t(y), 0) < 0)
            return EngineErrorFileRead;
        if (target != dst)
            std::memcpy(dst, target, size_t(std::min<qsizetype>(needed, img.bytesPerLine())));
        if (bps == 2 || bps == 4) {
            // Unpack from the end so the row can be expanded in place.
            std::memcpy(line.data(), dst, size_t(needed));
            for (int x = 0; x < width; ++x) {
                const int v = bps == 4 ? ((x & 1) ? line[x / 2] & 0x0f : line[x / 2] >> 4)
                                       : (line[x / 4] >> (6 - 2 * (x & 3))) & 3;
                dst[x] = uchar(v);
            }
        }
    }
    const int xr = resolution(tif, TIFFTAG_XRESOLUTION), yr = resolution(tif, TIFFTAG_YRESOLUTION);
    if (xr > 0 && yr > 0) {
        img.setDotsPerMeterX(xr * 10000 / 254);
        img.setDotsPerMeterY(yr * 10000 / 254);
    }
    bitmap->adopt(std::move(img), bits);
    return EngineSuccess;
}

int luminance(QRgb c)
{
    return qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114;
}

struct Encoding
{
    int compression = COMPRESSION_NONE;
    int t4options = 0;
    bool marker = false;
    int quality = 75;
    bool greyJpeg = false;
};

Encoding encodingFor(int format, int quality)
{
    Encoding e;
    e.quality = quality;
    switch (format) {
    case FormatTifLzw:
        e.compression = COMPRESSION_LZW;
        break;
    case FormatCcittTif:
        e.compression = COMPRESSION_CCITTRLE;
        break;
    case FormatCcittG31D:
    case FormatRawG31D:
        e.compression = COMPRESSION_CCITTFAX3;
        break;
    case FormatCcittG32D:
    case FormatRawG32D:
        e.compression = COMPRESSION_CCITTFAX3;
        e.t4options = GROUP3OPT_2DENCODING;
        break;
    case FormatCcittG4:
    case FormatRawG4:
        e.compression = COMPRESSION_CCITTFAX4;
        break;
    case FormatMonochrome:
        e.compression = COMPRESSION_CCITTFAX4;
        e.marker = true;
        break;
    case FormatTifJpeg:
        e.compression = COMPRESSION_JPEG;
        break;
    case -FormatTifJpeg:
        e.compression = COMPRESSION_JPEG;
        e.greyJpeg = true;
        break;
    default:
        break;
    }
    return e;
}

// Writes one picture; rowsPerStrip 0 picks libtiff's default.
int writeTiff(const EngineBitmap &bitmap, QByteArray *out, const Encoding &e, int rowsPerStrip)
{
    const QImage &img = bitmap.image();
    const int w = img.width(), h = img.height();
    int bits = bitmap.bitsPerPixel();
    const bool ccitt = e.compression == COMPRESSION_CCITTRLE ||
                       e.compression == COMPRESSION_CCITTFAX3 ||
                       e.compression == COMPRESSION_CCITTFAX4;
    if (ccitt && bits != 1)
        return EngineErrorBadOptions;
    const bool jpeg = e.compression == COMPRESSION_JPEG;
    MemoryFile file;
    QByteArray bytes;
    file.out = &bytes;
    Tiff t(&file, "w");
    TIFF *tif = t.get();
    if (!tif)
        return EngineErrorFileWrite;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(e.compression));
    if (e.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(e.t4options));
    if (e.marker)
        TIFFSetField(tif, TIFFTAG_SOFTWARE, MonochromeMarker);
    if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(img.dotsPerMeterX() * 0.0254));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(img.dotsPerMeterY() * 0.0254));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    }
    const QVector<QRgb> table = img.colorTable();
    enum
    {
        Bilevel,
        Palette,
        Rgb,
        Grey
    } layout = Rgb;
    bool invert = false; // 1-bit: pixel bit 1 stored as 0
    if (jpeg) {
        layout = e.greyJpeg ? Grey : Rgb;
    } else if (bits == 1) {
        const QRgb c0 = table.value(0, qRgb(0, 0, 0)), c1 = table.value(1, qRgb(255, 255, 255));
        const bool blackWhite = c0 == qRgb(0, 0, 0) && c1 == qRgb(255, 255, 255);
        const bool whiteBlack = c0 == qRgb(255, 255, 255) && c1 == qRgb(0, 0, 0);
        if (ccitt || blackWhite || whiteBlack) {
            layout = Bilevel;
            // Fax data is white-is-zero; keep the bits and choose the interpretation.
            const bool firstDarker = luminance(c0) <= luminance(c1);
            if (ccitt) {
                invert = firstDarker; // index 0 dark -> stored as 1
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            } else {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                             blackWhite ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
            }
        } else {
            layout = Palette;
        }
    } else if (bits == 4 || bits == 8) {
        layout = Palette;
    }
    int storedBits = 8;
    if (layout == Bilevel) {
        storedBits = 1;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    } else if (layout == Palette) {
        storedBits = bits;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        const int n = 1 << bits;
        std::vector<uint16_t> r(size_t(n), 0), g(size_t(n), 0), b(size_t(n), 0);
        for (int i = 0; i < n && i < table.size(); ++i) {
            r[size_t(i)] = uint16_t(qRed(table[i]) * 257);
            g[size_t(i)] = uint16_t(qGreen(table[i]) * 257);
            b[size_t(i)] = uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    } else if (layout == Grey) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    }
    if (jpeg) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, e.quality);
        if (layout == Rgb)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (e.compression == COMPRESSION_LZW || e.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_NONE));
    uint32_t strip = rowsPerStrip > 0 ? uint32_t(rowsPerStrip) : TIFFDefaultStripSize(tif, 0);
    if (jpeg)
        strip = std::max<uint32_t>(16, (strip + 15) / 16 * 16);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, strip);

    const qsizetype rowBytes = (qsizetype(w) * storedBits * (layout == Rgb ? 3 : 1) + 7) / 8;
    std::vector<uchar> line(size_t(rowBytes) + 4);
    for (int y = 0; y < h; ++y) {
        const uchar *src = img.constScanLine(y);
        uchar *d = line.data();
        if (layout == Bilevel) {
            std::memcpy(d, src, size_t(rowBytes));
            if (invert) {
                for (qsizetype i = 0; i < rowBytes; ++i)
                    d[i] = uchar(~d[i]);
            }
        } else if (layout == Palette) {
            if (bits == 1) {
                std::memcpy(d, src, size_t(rowBytes));
            } else if (bits == 4) {
                std::memset(d, 0, size_t(rowBytes));
                for (int x = 0; x < w; ++x)
                    d[x / 2] |= (x & 1) ? (src[x] & 0x0f) : uchar((src[x] & 0x0f) << 4);
            } else {
                std::memcpy(d, src, size_t(w));
            }
        } else {
            for (int x = 0; x < w; ++x) {
                QRgb c;
                if (bits == 24) {
                    c = qRgb(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
                } else if (bits == 1 || bits > 8) {
                    c = img.pixel(x, y);
                } else {
                    c = table.value(src[x], 0);
                }
                if (layout == Grey) {
                    d[x] = uchar((luminance(c) + 500) / 1000);
                } else {
                    d[3 * x] = uchar(qRed(c));
                    d[3 * x + 1] = uchar(qGreen(c));
                    d[3 * x + 2] = uchar(qBlue(c));
                }
            }
        }
        if (TIFFWriteScanline(tif, d, uint32_t(y), 0) < 0)
            return EngineErrorFileWrite;
    }
    if (!TIFFWriteDirectory(tif))
        return EngineErrorFileWrite;
    t.close();
    *out = std::move(bytes);
    return EngineSuccess;
}

} // namespace

int tiffInfo(Span in, FileInfo *info)
{
    MemoryFile file{in.data, nullptr, in.size, 0};
    Tiff t(&file, "rm");
    TIFF *tif = t.get();
    if (!tif)
        return EngineErrorFileRead;
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, compression = COMPRESSION_NONE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return EngineErrorFileRead;
    if (const int rc = checkLimits(w, h); rc != EngineSuccess)
        return rc;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    info->width = int(w);
    info->height = int(h);
    const int bits = int(std::min(qint64(bps) * spp, qint64(64)));
    info->bitsPerPixel = bits == 2               ? 4
                         : bits == 3             ? 4
                         : bits > 8 && bits < 24 ? 24
                         : bits > 32             ? 32
                                                 : bits;
    info->compression = compressionName(compression);
    info->xResolution = resolution(tif, TIFFTAG_XRESOLUTION);
    info->yResolution = resolution(tif, TIFFTAG_YRESOLUTION);
    if (isMonochromeFormat(tif, compression)) {
        info->format = FormatMonochrome;
        info->compression = QStringLiteral("LEAD");
    } else if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) {
        info->format = FormatJpegTif;
    } else {
        info->format = FormatTif;
    }
    info->pageCount = std::max(1, int(TIFFNumberOfDirectories(tif)));
    return EngineSuccess;
}

namespace {

// The smallest reduced-resolution subfile after the first picture that still covers the box
// the picture is fitted in; -1 when there is none.
int reducedSubfileFor(TIFF *tif, uint32_t width, uint32_t height, const QSize &target)
{
    const QSize fit = fitSize(int(width), int(height), target);
    int best = -1;
    qint64 bestPixels = 0;
    for (tdir_t d = 1; TIFFSetDirectory(tif, d); ++d) {
        uint32_t type = 0, w = 0, h = 0;
        if (!TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type) || !(type & FILETYPE_REDUCEDIMAGE))
            break; // the next page: its own reductions follow it
        if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) ||
            !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
            continue;
        // The same picture smaller: its proportions are the picture's.
        if (qint64(w) < fit.width() || qint64(h) < fit.height() ||
            std::abs(qint64(w) * height - qint64(h) * width) > qint64(std::max(width, height)) * 2)
            continue;
        if (best < 0 || qint64(w) * h < bestPixels) {
            best = int(d);
            bestPixels = qint64(w) * h;
        }
    }
    TIFFSetDirectory(tif, 0);
    return best;
}

// A picture of 8-bit RGB scanlines shrunk by a whole factor as its rows are read, holding one
// row at full size. EngineErrorNotSupported when the picture is of another kind (it is then
// read whole).
int readScanlinesReduced(TIFF *tif, int factor, EngineBitmap *bitmap)
{
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
             compression = COMPRESSION_NONE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return EngineErrorNotSupported;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsTiled(tif) || planar != PLANARCONFIG_CONTIG || photometric != PHOTOMETRIC_RGB ||
        spp != 3 || bps != 8 || compression == COMPRESSION_OJPEG || compression == COMPRESSION_JPEG)
        return EngineErrorNotSupported;
    if (const int rc = checkLimits(w, h); rc != EngineSuccess)
        return rc;
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    if (lineBytes < tmsize_t(w) * 3)
        return EngineErrorFileRead;
    BoxShrink shrink(int(w), int(h), factor, 3, true);
    if (shrink.start(QImage::Format_RGB888) != EngineSuccess)
        return EngineErrorNoMemory;
    std::vector<uchar> line;
    try {
        line.resize(size_t(lineBytes));
    } catch (const std::bad_alloc &) {
        return EngineErrorNoMemory;
    }
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            return EngineErrorFileRead;
        shrink.addRow(int(y), line.data());
    }
    bitmap->adopt(shrink.finish(), 24);
    return EngineSuccess;
}

} // namespace

int tiffLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options)
{
    MemoryFile file{in.data, nullptr, in.size, 0};
    Tiff t(&file, "rm");
    TIFF *tif = t.get();
    if (!tif)
        return EngineErrorFileRead;
    if (options.page > 0 && !TIFFSetDirectory(tif, tdir_t(options.page)))
        return EngineErrorInvalidParameter;
    uint32_t w = 0, h = 0;
    if (options.targetSize.isValid() && !options.targetSize.isEmpty() &&
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) &&
        checkLimits(w, h) == EngineSuccess) {
        // A picture wanted smaller: a reduced-resolution copy stored with it, else its rows
        // shrunk as they are read.
        if (options.page == 0) {
            const int reduced = reducedSubfileFor(tif, w, h, options.targetSize);
            if (reduced > 0 && TIFFSetDirectory(tif, tdir_t(reduced))) {
                if (readDirectory(tif, bitmap) == EngineSuccess)
                    return EngineSuccess;
                TIFFSetDirectory(tif, 0);
            }
        }
        const int factor = reductionForTarget(int(w), int(h), options.targetSize);
        if (factor >= 2) {
            const int rc = readScanlinesReduced(tif, factor, bitmap);
            if (rc != EngineErrorNotSupported)
                return rc;
        }
    }
    return readDirectory(tif, bitmap);
}

int tiffSave(const EngineBitmap &bitmap, QByteArray *out, int format, int quality)
{
    return writeTiff(bitmap, out, encodingFor(format, quality), 0);
}

namespace {

int compressionForRaw(int format)
{
    return format == FormatRawG4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3;
}

// Decodes raw fax data by putting a TIFF around it; the height is what the data holds.
int decodeRaw(Span in, int compression, int t4options, EngineBitmap *bitmap, int *rows)
{
    *rows = 0;
    // The fewest bits a row can take: one code for Group 4, an end-of-line code for Group 3.
    const qint64 minBits = compression == COMPRESSION_CCITTFAX4 ? 1 : 12;
    const int maxRows = int(std::min<qint64>(EngineMaxSide, in.size * 8 / minBits + 1));
    QByteArray wrapper;
    {
        MemoryFile file;
        file.out = &wrapper;
        Tiff t(&file, "w");
        TIFF *tif = t.get();
        if (!tif)
            return EngineErrorNoMemory;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(RawFaxWidth));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(maxRows));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
        if (compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(t4options));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(maxRows));
        if (TIFFWriteRawStrip(tif, 0, const_cast<uchar *>(in.data), tmsize_t(in.size)) < 0)
            return EngineErrorFileRead;
        if (!TIFFWriteDirectory(tif))
            return EngineErrorFileRead;
    }
    MemoryFile file{reinterpret_cast<const uchar *>(wrapper.constData()), nullptr, wrapper.size(),
                    0};
    Tiff t(&file, "r");
    TIFF *tif = t.get();
    if (!tif)
        return EngineErrorFileRead;
    QImage img(RawFaxWidth, maxRows, QImage::Format_Mono);
    if (img.isNull())
        return EngineErrorNoMemory;
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    int y = 0;
    for (; y < maxRows; ++y) {
        if (TIFFReadScanline(tif, img.scanLine(y), uint32_t(y), 0) < 0)
            break;
    }
    if (compression == COMPRESSION_CCITTFAX4) {
        // Group 4 data holds no height, and the decoder answers white rows once the data is
        // used up: the picture ends with its last row that has black in it.
        const int bytes = (RawFaxWidth + 7) / 8;
        while (y > 0) {
            const uchar *row = img.constScanLine(y - 1);
            if (std::any_of(row, row + bytes, [](uchar b) { return b != 0; }))
                break;
            --y;
        }
    }
    *rows = y;
    if (y == 0)
        return EngineErrorFileRead;
    bitmap->adopt(img.copy(0, 0, RawFaxWidth, y), 1);
    return EngineSuccess;
}

int decodeRawAny(Span in, int format, EngineBitmap *bitmap)
{
    if (format == FormatRawG4) {
        int rows = 0;
        return decodeRaw(in, COMPRESSION_CCITTFAX4, 0, bitmap, &rows);
    }
    // One- or two-dimensional Group 3 cannot be told from the data: keep whichever decodes
    // more rows.
    EngineBitmap oneD, twoD;
    int rows1 = 0, rows2 = 0;
    const int first = format == FormatRawG32D ? GROUP3OPT_2DENCODING : 0;
    const int rc1 = decodeRaw(in, COMPRESSION_CCITTFAX3, first, &oneD, &rows1);
    const int rc2 =
        decodeRaw(in, COMPRESSION_CCITTFAX3, first ^ GROUP3OPT_2DENCODING, &twoD, &rows2);
    if (rc1 != EngineSuccess && rc2 != EngineSuccess)
        return rc1;
    *bitmap = rows2 > rows1 ? std::move(twoD) : std::move(oneD);
    return EngineSuccess;
}

} // namespace

int rawFaxInfo(Span in, int format, FileInfo *info)
{
    EngineBitmap b;
    const int rc = decodeRawAny(in, format, &b);
    if (rc != EngineSuccess)
        return rc;
    info->width = b.width();
    info->height = b.height();
    info->bitsPerPixel = 1;
    info->compression = compressionName(compressionForRaw(format));
    return EngineSuccess;
}

int rawFaxLoad(Span in, int format, EngineBitmap *bitmap)
{
    return decodeRawAny(in, format, bitmap);
}

int rawFaxSave(const EngineBitmap &bitmap, QByteArray *out, int format)
{
    if (bitmap.bitsPerPixel() != 1)
        return EngineErrorBadOptions;
    // Fax rows are 1728 pixels: narrower pictures are padded with white, wider ones cut.
    EngineBitmap page;
    if (const int rc = page.initialize(RawFaxWidth, bitmap.height(), 1); rc != EngineSuccess)
        return rc;
    page.image().setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const QVector<QRgb> table = bitmap.image().colorTable();
    const bool firstDarker =
        luminance(table.value(0, qRgb(0, 0, 0))) <= luminance(table.value(1, qRgb(255, 255, 255)));
    page.image().fill(0);
    const int w = std::min(RawFaxWidth, bitmap.width());
    for (int y = 0; y < bitmap.height(); ++y) {
        const uchar *s = bitmap.constScanLine(y);
        uchar *d = page.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool bit = (s[x >> 3] >> (7 - (x & 7))) & 1;
            const bool black = firstDarker ? !bit : bit;
            if (black)
                d[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    QByteArray tiff;
    const int rc = writeTiff(page, &tiff, encodingFor(format, 0), bitmap.height());
    if (rc != EngineSuccess)
        return rc;
    MemoryFile file{reinterpret_cast<const uchar *>(tiff.constData()), nullptr, tiff.size(), 0};
    Tiff t(&file, "r");
    if (!t.get())
        return EngineErrorFileWrite;
    const tmsize_t n = TIFFRawStripSize(t.get(), 0);
    if (n <= 0)
        return EngineErrorFileWrite;
    QByteArray raw(qsizetype(n), Qt::Uninitialized);
    if (TIFFReadRawStrip(t.get(), 0, raw.data(), n) != n)
        return EngineErrorFileWrite;
    *out = std::move(raw);
    return EngineSuccess;
}

} // namespace lumora::detail
