// The long tail of formats, colour quantisation and filters through GraphicsMagick's Magick++,
// built as a module of its own that the engine loads when it first needs it (magickmodule.h).
#include "imaging/magick/magickmodule.h"
#include "imaging/engine.h"

#include <Magick++.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using namespace lumora;
using namespace lumora::magickmodule;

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

int checkLimits(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return EngineErrorFileRead;
    if (width > EngineMaxSide || height > EngineMaxSide || width * height > EngineMaxPixels)
        return EngineErrorTooLarge;
    return EngineSuccess;
}

int compressionOf(MagickLib::CompressionType c)
{
    switch (c) {
    case MagickLib::RLECompression:
        return CompressionRle;
    case MagickLib::JPEGCompression:
        return CompressionJpeg;
    case MagickLib::FaxCompression:
        return CompressionFax;
    case MagickLib::Group4Compression:
        return CompressionGroup4;
    case MagickLib::LZWCompression:
        return CompressionLzw;
    case MagickLib::ZipCompression:
        return CompressionDeflate;
    default:
        return CompressionNone;
    }
}

int depthForColours(unsigned colours)
{
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

// The decoded Magick image as a QImage and its engine depth.
int toImage(Magick::Image &image, QImage *out, int *bits)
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
        const int depth = depthForColours(n);
        if (depth == 1) {
            img = img.convertToFormat(QImage::Format_Mono, table, Qt::ThresholdDither);
            if (img.isNull())
                return EngineErrorNoMemory;
        }
        *out = std::move(img);
        *bits = depth;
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
    *out = std::move(img);
    *bits = matte ? 32 : 24;
    return EngineSuccess;
}

// An image of the engine's depth as a Magick image.
Magick::Image fromImage(const QImage &src, int bits)
{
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

int ping(const char *coder, const uchar *data, qint64 size, PingResult *out)
{
    initMagick();
    try {
        Magick::Blob blob(data, size_t(size));
        Magick::Image image;
        image.quiet(true);
        image.magick(coder);
        image.ping(blob);
        if (const int rc = checkLimits(image.columns(), image.rows()); rc != EngineSuccess)
            return rc;
        out->width = int(image.columns());
        out->height = int(image.rows());
        const bool pseudo = image.classType() == Magick::PseudoClass;
        out->bitsPerPixel = pseudo && image.colorMapSize() > 0 && image.colorMapSize() <= 256
                                ? depthForColours(image.colorMapSize())
                            : image.matte() ? 32
                                            : 24;
        out->compression = compressionOf(image.compressType());
        const Magick::Geometry density = image.density();
        out->xResolution = int(density.width());
        out->yResolution = int(density.height());
        return EngineSuccess;
    } catch (...) {
        return EngineErrorFileRead;
    }
}

int load(const char *coder, const uchar *data, qint64 size, const LoadRequest *request, QImage *out,
         int *bits)
{
    initMagick();
    try {
        Magick::Blob blob(data, size_t(size));
        Magick::Image image;
        image.quiet(true);
        image.magick(coder);
        if (request->subImage > 0) {
            image.subImage(unsigned(request->subImage));
            image.subRange(1);
        }
        if (request->densityDpi > 0)
            image.density(
                Magick::Geometry(unsigned(request->densityDpi), unsigned(request->densityDpi)));
        if (request->hintWidth > 0 && request->hintHeight > 0)
            image.size(
                Magick::Geometry(unsigned(request->hintWidth), unsigned(request->hintHeight)));
        image.read(blob);
        return toImage(image, out, bits);
    } catch (...) {
        return EngineErrorFileRead;
    }
}

int save(const char *coder, const QImage *source, int bits, int density, QByteArray *out)
{
    initMagick();
    try {
        Magick::Image image = fromImage(*source, bits);
        image.quiet(true);
        image.magick(coder);
        if (density > 0)
            image.density(Magick::Geometry(unsigned(density), unsigned(density)));
        Magick::Blob blob;
        image.write(&blob);
        if (blob.length() == 0)
            return EngineErrorFileWrite;
        *out = QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
        return EngineSuccess;
    } catch (...) {
        return EngineErrorFileWrite;
    }
}

int quantize(const QImage *rgb888, int colours, QVector<QRgb> *palette)
{
    initMagick();
    try {
        const int w = rgb888->width(), h = rgb888->height();
        std::vector<uchar> packed(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + size_t(y) * w * 3, rgb888->constScanLine(y), size_t(w) * 3);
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

const Api kApi{kAbiVersion, ping, load, save, quantize, filter};

} // namespace

extern "C" __attribute__((visibility("default"))) const lumora::magickmodule::Api *
lumoraMagickModule()
{
    return &kApi;
}
