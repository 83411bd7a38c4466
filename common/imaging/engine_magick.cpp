// The long tail of formats, colour quantisation and filters through GraphicsMagick's Magick++.
// Only files a user chose on disk reach these coders; outside data never does. EPS is only
// written here: reading it runs a program, which engine_postscript.cpp keeps in a child
// process.
#include "imaging/engine_magick_p.h"
#include "imaging/engine_p.h"

#include <Magick++.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace lumora::detail {

namespace {

void initMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The same limits as every other coder, enforced inside the library too.
        MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, EngineMaxSide);
        MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, EngineMaxSide);
        MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, EngineMaxPixels);
    });
}

const char *coderName(int format)
{
    switch (format) {
    case FormatPcx:
        return "PCX";
    case FormatTga:
        return "TGA";
    case FormatWmf:
        return "WMF";
    case FormatEps:
        return "EPS";
    case FormatCals:
        return "CALS";
    case FormatMacPaint:
        return "MAC";
    case FormatWpg:
        return "WPG";
    case FormatSunRaster:
        return "SUN";
    case FormatPict:
        return "PICT";
    case FormatPhotoCd:
        return "PCD";
    default:
        return nullptr;
    }
}

QString compressionOf(MagickLib::CompressionType c)
{
    switch (c) {
    case MagickLib::RLECompression:
        return QStringLiteral("RLE");
    case MagickLib::JPEGCompression:
        return QStringLiteral("JPEG");
    case MagickLib::FaxCompression:
        return QStringLiteral("CCITT Group 3 Fax");
    case MagickLib::Group4Compression:
        return QStringLiteral("CCITT Group 4 Fax");
    case MagickLib::LZWCompression:
        return QStringLiteral("LZW");
    case MagickLib::ZipCompression:
        return QStringLiteral("Deflate");
    default:
        return QStringLiteral("None");
    }
}

int depthForColours(unsigned colours)
{
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

// Photo CD: resolution index -> the library's sub-image (1 = 192 × 128 ... 5 = 3072 × 2048).
int photoCdSubImage(int resolution)
{
    return std::clamp(resolution, 1, 5);
}

// The decoded Magick image as an engine bitmap.
int toBitmap(Magick::Image &image, EngineBitmap *bitmap)
{
    const int w = int(image.columns()), h = int(image.rows());
    if (const int rc = checkLimits(w, h); rc != EngineSuccess)
        return rc;
    const bool matte = image.matte();
    if (image.classType() == Magick::PseudoClass && image.colorMapSize() > 0 &&
        image.colorMapSize() <= 256 && !matte) {
        const unsigned n = image.colorMapSize();
        QVector<QRgb> table;
        for (unsigned i = 0; i < n; ++i) {
            const Magick::Color c = image.colorMap(i);
            table << qRgb(int(c.redQuantum() * 255 / MaxRGB), int(c.greenQuantum() * 255 / MaxRGB),
                          int(c.blueQuantum() * 255 / MaxRGB));
        }
        QImage img(w, h, QImage::Format_Indexed8);
        if (img.isNull())
            return EngineErrorNoMemory;
        img.setColorTable(table);
        for (int y = 0; y < h; ++y) {
            image.getConstPixels(0, y, unsigned(w), 1);
            const Magick::IndexPacket *idx = image.getConstIndexes();
            if (!idx)
                return EngineErrorFileRead;
            uchar *d = img.scanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = uchar(std::min<unsigned>(idx[x], n - 1));
        }
        const int bits = depthForColours(n);
        if (bits == 1) {
            img = img.convertToFormat(QImage::Format_Mono, table, Qt::ThresholdDither);
            if (img.isNull())
                return EngineErrorNoMemory;
        }
        bitmap->adopt(std::move(img), bits);
        return EngineSuccess;
    }
    QImage img(w, h, matte ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (img.isNull())
        return EngineErrorNoMemory;
    for (int y = 0; y < h; ++y) {
        if (matte)
            image.write(0, y, unsigned(w), 1, Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRA" : "ARGB",
                        Magick::CharPixel, img.scanLine(y));
        else
            image.write(0, y, unsigned(w), 1, "RGB", Magick::CharPixel, img.scanLine(y));
    }
    bitmap->adopt(std::move(img), matte ? 32 : 24);
    return EngineSuccess;
}

// An engine bitmap as a Magick image.
Magick::Image fromBitmap(const EngineBitmap &bitmap)
{
    const int bits = bitmap.bitsPerPixel();
    const QImage &src = bitmap.image();
    const int w = src.width(), h = src.height();
    if (bits == 32) {
        std::vector<uchar> rgba(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            uchar *d = rgba.data() + size_t(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                d[4 * x] = uchar(qRed(s[x]));
                d[4 * x + 1] = uchar(qGreen(s[x]));
                d[4 * x + 2] = uchar(qBlue(s[x]));
                d[4 * x + 3] = uchar(qAlpha(s[x]));
            }
        }
        Magick::Image image(unsigned(w), unsigned(h), "RGBA", Magick::CharPixel, rgba.data());
        image.matte(true);
        return image;
    }
    const QImage rgb = src.convertToFormat(QImage::Format_RGB888);
    std::vector<uchar> packed(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + size_t(y) * w * 3, rgb.constScanLine(y), size_t(w) * 3);
    Magick::Image image(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, packed.data());
    if (bits == 1)
        image.type(Magick::BilevelType);
    else if (bits <= 8)
        image.type(Magick::PaletteType);
    return image;
}

} // namespace

bool magickReads(int format)
{
    return coderName(format) != nullptr;
}

bool magickWrites(int format)
{
    switch (format) {
    case FormatPcx:
    case FormatTga:
    case FormatEps:
    case FormatCals:
    case FormatSunRaster:
    case FormatPict:
        return true;
    default:
        return false;
    }
}

int magickInfo(Span in, int format, FileInfo *info)
{
    const char *coder = coderName(format);
    if (!coder)
        return EngineErrorNotSupported;
    initMagick();
    try {
        Magick::Blob blob(in.data, size_t(in.size));
        Magick::Image image;
        image.quiet(true);
        image.magick(coder);
        image.ping(blob);
        if (const int rc = checkLimits(image.columns(), image.rows()); rc != EngineSuccess)
            return rc;
        info->width = int(image.columns());
        info->height = int(image.rows());
        const bool pseudo = image.classType() == Magick::PseudoClass;
        info->bitsPerPixel = pseudo && image.colorMapSize() > 0 && image.colorMapSize() <= 256
                                 ? depthForColours(image.colorMapSize())
                             : image.matte() ? 32
                                             : 24;
        if (format == FormatCals || format == FormatMacPaint)
            info->bitsPerPixel = 1;
        info->compression = compressionOf(image.compressType());
        if (format == FormatPhotoCd) {
            info->photoCdResolutions = {1, 2, 3};
            // The larger resolutions follow the base image when the file holds them.
            if (in.size > 800 * 1024)
                info->photoCdResolutions << 4;
            if (in.size > 3 * 1024 * 1024)
                info->photoCdResolutions << 5;
            info->compression = QStringLiteral("None");
        }
        const Magick::Geometry density = image.density();
        info->xResolution = int(density.width());
        info->yResolution = int(density.height());
        return EngineSuccess;
    } catch (const std::exception &) {
        return EngineErrorFileRead;
    } catch (...) {
        return EngineErrorFileRead;
    }
}

int magickLoad(Span in, int format, EngineBitmap *bitmap, const LoadOptions &options)
{
    const char *coder = coderName(format);
    if (!coder)
        return EngineErrorNotSupported;
    initMagick();
    try {
        Magick::Blob blob(in.data, size_t(in.size));
        // Ask first: nothing is decoded for a picture above the limits.
        unsigned pingWidth = 0, pingHeight = 0;
        {
            Magick::Image probe;
            probe.quiet(true);
            probe.magick(coder);
            probe.ping(blob);
            if (const int rc = checkLimits(probe.columns(), probe.rows()); rc != EngineSuccess)
                return rc;
            pingWidth = probe.columns();
            pingHeight = probe.rows();
        }
        Magick::Image image;
        image.quiet(true);
        image.magick(coder);
        if (format == FormatPhotoCd) {
            int r = options.photoCdResolution;
            if (r < 0) {
                FileInfo offered;
                magickInfo(in, format, &offered);
                r = engine::defaultPhotoCdResolution(offered);
            }
            image.subImage(unsigned(photoCdSubImage(r)));
            image.subRange(1);
            if (options.targetSize.isValid()) {
                // The smallest stored resolution that still covers the box.
                int sub = 1;
                for (int w = 192, h = 128; sub < photoCdSubImage(r); ++sub, w *= 2, h *= 2) {
                    if (w >= options.targetSize.width() && h >= options.targetSize.height())
                        break;
                }
                image.subImage(unsigned(sub));
            }
        } else if (options.targetSize.isValid() && !options.targetSize.isEmpty()) {
            if (format == FormatWmf) {
                // Vector pictures are rendered small: a lower density is their size hint
                // (the sizes a ping reports are at 72 dots per inch).
                const QSize fit = fitSize(int(pingWidth), int(pingHeight), options.targetSize);
                const double scale = std::min(1.0, double(fit.width()) / std::max(1u, pingWidth));
                const double dpi = std::max(4.0, 72.0 * scale);
                image.density(Magick::Geometry(unsigned(dpi + 0.5), unsigned(dpi + 0.5)));
            } else {
                // A size hint lets coders that can decode reduced do so.
                image.size(Magick::Geometry(unsigned(options.targetSize.width()),
                                            unsigned(options.targetSize.height())));
            }
        }
        image.read(blob);
        const int rc = toBitmap(image, bitmap);
        if (rc == EngineSuccess && (format == FormatCals || format == FormatMacPaint) &&
            bitmap->bitsPerPixel() != 1) {
            // Black-and-white formats come back as full colour from the library.
            return engine::changeBitsPerPixel(bitmap, 1, engine::Dither::None,
                                              engine::PaletteChoice::Fixed);
        }
        return rc;
    } catch (const std::exception &) {
        return EngineErrorFileRead;
    } catch (...) {
        return EngineErrorFileRead;
    }
}

int magickSave(const EngineBitmap &bitmap, QByteArray *out, int format)
{
    const char *coder = coderName(format);
    if (!coder || !magickWrites(format))
        return EngineErrorNotSupported;
    initMagick();
    try {
        Magick::Image image = fromBitmap(bitmap);
        image.quiet(true);
        image.magick(coder);
        if (format == FormatEps)
            image.density(Magick::Geometry(72, 72));
        Magick::Blob blob;
        image.write(&blob);
        if (blob.length() == 0)
            return EngineErrorFileWrite;
        *out = QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
        return EngineSuccess;
    } catch (const std::exception &) {
        return EngineErrorFileWrite;
    } catch (...) {
        return EngineErrorFileWrite;
    }
}

int optimizedPalette(const QImage &rgb888, int colours, QVector<QRgb> *palette)
{
    initMagick();
    try {
        const int w = rgb888.width(), h = rgb888.height();
        std::vector<uchar> packed(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + size_t(y) * w * 3, rgb888.constScanLine(y), size_t(w) * 3);
        Magick::Image image(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, packed.data());
        image.quiet(true);
        image.quantizeColors(unsigned(colours));
        image.quantizeDither(false);
        image.quantize();
        palette->clear();
        for (unsigned i = 0; i < image.colorMapSize(); ++i) {
            const Magick::Color c = image.colorMap(i);
            *palette << qRgb(int(c.redQuantum() * 255 / MaxRGB),
                             int(c.greenQuantum() * 255 / MaxRGB),
                             int(c.blueQuantum() * 255 / MaxRGB));
        }
        if (palette->isEmpty())
            *palette << qRgb(0, 0, 0);
        return EngineSuccess;
    } catch (...) {
        return EngineErrorNoMemory;
    }
}

namespace {

int filter(QImage *rgb888, double sigma, bool sharpen)
{
    initMagick();
    try {
        const int w = rgb888->width(), h = rgb888->height();
        std::vector<uchar> packed(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + size_t(y) * w * 3, rgb888->constScanLine(y), size_t(w) * 3);
        Magick::Image image(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, packed.data());
        image.quiet(true);
        if (sharpen)
            image.unsharpmask(0.0, sigma, 1.0, 0.0);
        else
            image.blur(0.0, sigma);
        for (int y = 0; y < h; ++y)
            image.write(0, y, unsigned(w), 1, "RGB", Magick::CharPixel, rgb888->scanLine(y));
        return EngineSuccess;
    } catch (...) {
        return EngineErrorNoMemory;
    }
}

} // namespace

int magickSharpen(QImage *rgb888, double sigma)
{
    return filter(rgb888, sigma, true);
}

int magickBlur(QImage *rgb888, double sigma)
{
    return filter(rgb888, sigma, false);
}

} // namespace lumora::detail
