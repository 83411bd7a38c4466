// The long tail of formats, colour quantisation and filters through GraphicsMagick. The
// library lives in a module of its own (magick/magickmodule.h), loaded the first time one of
// these coders is needed, so that no program pays for its start-up before then. Only files a
// user chose on disk reach these coders; outside data never does. EPS is only written here:
// reading it runs a program, which engine_postscript.cpp keeps in a child process.
#include "imaging/engine_magick_p.h"
#include "imaging/engine_p.h"
#include "imaging/magick/magickmodule.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace lumora::detail {

namespace {

using magickmodule::Api;

// The module beside the programs: <prefix>/lib/lumora/ for <prefix>/bin/ and for
// <prefix>/libexec/lumora/ (lumora-db's verbs), in the build tree as installed.
const Api *module()
{
    static const Api *api = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        const QString folder = QFileInfo(exe).absolutePath();
        const QString prefix = folder.endsWith(QLatin1String("/libexec/lumora"))
                                   ? folder + QStringLiteral("/../..")
                                   : folder + QStringLiteral("/..");
        const QString path = prefix + QStringLiteral("/lib/lumora/liblumora_magick.so");
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "lumora: the GraphicsMagick coders are missing: %s\n", dlerror());
            return;
        }
        auto entry =
            reinterpret_cast<LumoraMagickModuleEntry>(dlsym(handle, kLumoraMagickModuleEntry));
        const Api *found = entry ? entry() : nullptr;
        if (!found || found->abiVersion != magickmodule::kAbiVersion) {
            std::fprintf(stderr, "lumora: %s is not the coder module of this version\n",
                         qPrintable(path));
            return;
        }
        api = found; // the module stays loaded for the life of the process
    });
    return api;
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

QString compressionName(int compression)
{
    switch (compression) {
    case magickmodule::CompressionRle:
        return QStringLiteral("RLE");
    case magickmodule::CompressionJpeg:
        return QStringLiteral("JPEG");
    case magickmodule::CompressionFax:
        return QStringLiteral("CCITT Group 3 Fax");
    case magickmodule::CompressionGroup4:
        return QStringLiteral("CCITT Group 4 Fax");
    case magickmodule::CompressionLzw:
        return QStringLiteral("LZW");
    case magickmodule::CompressionDeflate:
        return QStringLiteral("Deflate");
    default:
        return QStringLiteral("None");
    }
}

// Photo CD: resolution index -> the library's sub-image (1 = 192 × 128 ... 5 = 3072 × 2048).
int photoCdSubImage(int resolution)
{
    return std::clamp(resolution, 1, 5);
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
    const Api *api = coder ? module() : nullptr;
    if (!api)
        return EngineErrorNotSupported;
    magickmodule::PingResult ping;
    if (const int rc = api->ping(coder, in.data, in.size, &ping); rc != EngineSuccess)
        return rc;
    info->width = ping.width;
    info->height = ping.height;
    info->bitsPerPixel = ping.bitsPerPixel;
    if (format == FormatCals || format == FormatMacPaint)
        info->bitsPerPixel = 1;
    info->compression = compressionName(ping.compression);
    if (format == FormatPhotoCd) {
        info->photoCdResolutions = {1, 2, 3};
        // The larger resolutions follow the base image when the file holds them.
        if (in.size > 800 * 1024)
            info->photoCdResolutions << 4;
        if (in.size > 3 * 1024 * 1024)
            info->photoCdResolutions << 5;
        info->compression = QStringLiteral("None");
    }
    info->xResolution = ping.xResolution;
    info->yResolution = ping.yResolution;
    return EngineSuccess;
}

int magickLoad(Span in, int format, EngineBitmap *bitmap, const LoadOptions &options)
{
    const char *coder = coderName(format);
    const Api *api = coder ? module() : nullptr;
    if (!api)
        return EngineErrorNotSupported;
    // Ask first: nothing is decoded for a picture above the limits.
    magickmodule::PingResult ping;
    if (const int rc = api->ping(coder, in.data, in.size, &ping); rc != EngineSuccess)
        return rc;
    magickmodule::LoadRequest request;
    if (format == FormatPhotoCd) {
        int r = options.photoCdResolution;
        if (r < 0) {
            FileInfo offered;
            magickInfo(in, format, &offered);
            r = engine::defaultPhotoCdResolution(offered);
        }
        request.subImage = photoCdSubImage(r);
        if (options.targetSize.isValid()) {
            // The smallest stored resolution that still covers the box.
            int sub = 1;
            for (int w = 192, h = 128; sub < photoCdSubImage(r); ++sub, w *= 2, h *= 2) {
                if (w >= options.targetSize.width() && h >= options.targetSize.height())
                    break;
            }
            request.subImage = sub;
        }
    } else if (options.targetSize.isValid() && !options.targetSize.isEmpty()) {
        if (format == FormatWmf) {
            // Vector pictures are rendered small: a lower density is their size hint (the
            // sizes a ping reports are at 72 dots per inch).
            const QSize fit = fitSize(ping.width, ping.height, options.targetSize);
            const double scale = std::min(1.0, double(fit.width()) / std::max(1, ping.width));
            const double dpi = std::max(4.0, 72.0 * scale);
            request.densityDpi = int(dpi + 0.5);
        } else {
            // A size hint lets coders that can decode reduced do so.
            request.hintWidth = options.targetSize.width();
            request.hintHeight = options.targetSize.height();
        }
    }
    QImage image;
    int bits = 0;
    if (const int rc = api->load(coder, in.data, in.size, &request, &image, &bits);
        rc != EngineSuccess)
        return rc;
    bitmap->adopt(std::move(image), bits);
    if ((format == FormatCals || format == FormatMacPaint) && bitmap->bitsPerPixel() != 1) {
        // Black-and-white formats come back as full colour from the library.
        return engine::changeBitsPerPixel(bitmap, 1, engine::Dither::None,
                                          engine::PaletteChoice::Fixed);
    }
    return EngineSuccess;
}

int magickSave(const EngineBitmap &bitmap, QByteArray *out, int format)
{
    const char *coder = coderName(format);
    const Api *api = coder && magickWrites(format) ? module() : nullptr;
    if (!api)
        return EngineErrorNotSupported;
    const QImage &image = bitmap.image();
    return api->save(coder, &image, bitmap.bitsPerPixel(), format == FormatEps ? 72 : 0, out);
}

int optimizedPalette(const QImage &rgb888, int colours, QVector<QRgb> *palette)
{
    const Api *api = module();
    if (!api)
        return EngineErrorNotSupported;
    return api->quantize(&rgb888, colours, palette);
}

int magickSharpen(QImage *rgb888, double sigma)
{
    const Api *api = module();
    return api ? api->filter(rgb888, sigma, true) : EngineErrorNotSupported;
}

int magickBlur(QImage *rgb888, double sigma)
{
    const Api *api = module();
    return api ? api->filter(rgb888, sigma, false) : EngineErrorNotSupported;
}

} // namespace lumora::detail
