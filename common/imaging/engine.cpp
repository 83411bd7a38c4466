// File information, loading and saving: which coder handles which format, where the bytes
// come from, and the limits every decode obeys.
#include "imaging/engine.h"
#include "imaging/engine_p.h"
#include "imaging/formats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <new>

namespace lumora {

namespace detail {

int checkLimits(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return EngineErrorFileRead;
    if (width > EngineMaxSide || height > EngineMaxSide || width * height > EngineMaxPixels)
        return EngineErrorTooLarge;
    return EngineSuccess;
}

namespace {

bool startsWith(Span s, const char *magic, qsizetype n, qsizetype at = 0)
{
    return s.size >= at + n && std::memcmp(s.data + at, magic, size_t(n)) == 0;
}

quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint16 be16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

bool looksLikePcx(Span s)
{
    if (s.size < 128 || s.data[0] != 0x0A)
        return false;
    const uchar version = s.data[1], encoding = s.data[2], bits = s.data[3];
    return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) &&
           encoding <= 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
           le16(s.data + 8) >= le16(s.data + 4) && le16(s.data + 10) >= le16(s.data + 6);
}

bool looksLikeTga(Span s)
{
    if (s.size < 18)
        return false;
    const uchar mapType = s.data[1], type = s.data[2], depth = s.data[16];
    if (mapType > 1)
        return false;
    if (!(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11))
        return false;
    if (!(depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32))
        return false;
    if ((type == 1 || type == 9) && mapType != 1)
        return false;
    return le16(s.data + 12) > 0 && le16(s.data + 14) > 0;
}

bool looksLikeGem(Span s)
{
    if (s.size < 16)
        return false;
    const int version = be16(s.data), headerWords = be16(s.data + 2), planes = be16(s.data + 4),
              pattern = be16(s.data + 6), width = be16(s.data + 12), height = be16(s.data + 14);
    return version >= 1 && version <= 3 && headerWords >= 8 && headerWords <= 64 &&
           qsizetype(headerWords) * 2 <= s.size && planes >= 1 && planes <= 8 && pattern >= 1 &&
           pattern <= 8 && width > 0 && height > 0;
}

bool looksLikePict(Span s)
{
    // A 512-byte application header, the picture size, its frame, then a version opcode.
    for (qsizetype at : {qsizetype(512), qsizetype(0)}) {
        if (s.size < at + 14)
            continue;
        const uchar *p = s.data + at + 10;
        if ((p[0] == 0x11 && p[1] == 0x01) ||
            (p[0] == 0x00 && p[1] == 0x11 && p[2] == 0x02 && p[3] == 0xFF))
            return true;
    }
    return false;
}

bool looksLikeMacPaint(Span s)
{
    if (startsWith(s, "PNTG", 4, 65))
        return true; // MacBinary wrapper
    return s.size >= 512 + 2 && s.data[0] == 0 && s.data[1] == 0 && s.data[2] == 0 &&
           (s.data[3] == 0 || s.data[3] == 2 || s.data[3] == 3);
}

} // namespace

int sniffFormat(Span s, const QString &extension)
{
    const QString ext = extension.toLower();
    if (s.size >= 3 && s.data[0] == 0xFF && s.data[1] == 0xD8 && s.data[2] == 0xFF)
        return FormatJpeg;
    if (startsWith(s, "\x89PNG\r\n\x1a\n", 8))
        return FormatPng;
    if (startsWith(s, "GIF87a", 6) || startsWith(s, "GIF89a", 6))
        return FormatGif;
    if (startsWith(s, "BM", 2) && s.size >= 18) {
        const quint32 header = quint32(le16(s.data + 14)) | (quint32(le16(s.data + 16)) << 16);
        return (header == 12 || header == 64) ? FormatOs2Bmp : FormatBmp;
    }
    if (startsWith(s, "BA", 2) && s.size >= 14 + 18 && startsWith(s, "BM", 2, 14))
        return FormatOs2Bmp;
    if (startsWith(s, "II*\0", 4) || startsWith(s, "MM\0*", 4))
        return FormatTif;
    if (startsWith(s, "8BPS", 4))
        return FormatPsd;
    if (startsWith(s, "DanM", 4) || startsWith(s, "LinS", 4))
        return FormatMsp;
    if (startsWith(s, "\xFFWPC", 4))
        return FormatWpg;
    if (startsWith(s, "\x59\xA6\x6A\x95", 4))
        return FormatSunRaster;
    if (startsWith(s, "\xD7\xCD\xC6\x9A", 4) || startsWith(s, "\x01\x00\x09\x00\x00\x03", 6) ||
        startsWith(s, "\x02\x00\x09\x00\x00\x03", 6))
        return FormatWmf;
    if (startsWith(s, "%!PS", 4) || startsWith(s, "\xC5\xD0\xD3\xC6", 4))
        return FormatEps;
    if (startsWith(s, "PCD_IPI", 7, 2048) || startsWith(s, "PCD_OPA", 7))
        return FormatPhotoCd;
    if (startsWith(s, "srcdocid:", 9) || startsWith(s, "rtype: 1", 8) ||
        startsWith(s, "version: MIL-STD-1840", 21))
        return FormatCals;
    if (looksLikePcx(s))
        return FormatPcx;
    // Formats without a signature: the extension decides, checked against the header.
    if (ext == QLatin1String("img") && looksLikeGem(s))
        return FormatGemImg;
    if (ext == QLatin1String("tga") && looksLikeTga(s))
        return FormatTga;
    if ((ext == QLatin1String("pct") || ext == QLatin1String("pict")) && looksLikePict(s))
        return FormatPict;
    if ((ext == QLatin1String("mac") || ext == QLatin1String("pntg")) && looksLikeMacPaint(s))
        return FormatMacPaint;
    if (ext == QLatin1String("raw") && s.size > 0) {
        // Group 3 data starts with an end-of-line code (after fill bits); Group 4 never.
        qsizetype i = 0;
        while (i < s.size && s.data[i] == 0)
            ++i;
        if (i >= 1 && i < s.size && s.data[i] <= 0x1f)
            return FormatRawG31D;
        return FormatRawG4;
    }
    if (extension.isEmpty()) {
        // Memory blocks carry no name: accept the header checks of the formats we write.
        if (looksLikeGem(s))
            return FormatGemImg;
        if (looksLikeTga(s))
            return FormatTga;
    }
    return FormatUnknown;
}

QSize fitSize(int width, int height, const QSize &box)
{
    if (width <= 0 || height <= 0 || box.width() <= 0 || box.height() <= 0)
        return box;
    const qint64 w = box.width(), h = box.height();
    if (qint64(height) * w < qint64(width) * h) {
        const qint64 fh = (w * height + width / 2) / width;
        return QSize(int(w), int(std::max<qint64>(1, fh)));
    }
    const qint64 fw = (h * width + height / 2) / height;
    return QSize(int(std::max<qint64>(1, fw)), int(h));
}

int scaleForTarget(int width, int height, const QSize &target)
{
    if (!target.isValid() || target.isEmpty() || width <= 0 || height <= 0)
        return 8;
    const QSize fit = fitSize(width, height, target);
    for (int m = 1; m < 8; ++m) {
        const qint64 sw = (qint64(width) * m + 7) / 8, sh = (qint64(height) * m + 7) / 8;
        if (sw >= fit.width() && sh >= fit.height())
            return m;
    }
    return 8;
}

bool engineWrites(int format)
{
    switch (format) {
    case FormatBmp:
    case FormatOs2Bmp:
    case FormatJpeg:
    case FormatJpeg422:
    case FormatJpeg420:
    case FormatPng:
    case FormatGif:
    case FormatTif:
    case FormatTifLzw:
    case FormatTifJpeg:
    case FormatCcittTif:
    case FormatCcittG31D:
    case FormatCcittG32D:
    case FormatCcittG4:
    case FormatMonochrome:
    case FormatRawG31D:
    case FormatRawG32D:
    case FormatRawG4:
    case FormatPsd:
    case FormatGemImg:
    case FormatMsp:
    case FormatTga:
    case FormatPcx:
        return true;
    default:
        return magickWrites(format);
    }
}

} // namespace detail

using namespace detail;

namespace {

// The bytes of a file, read into memory. Not mapped: a mapped file that another program
// shortens meanwhile faults (SIGBUS) on the first read past its new end; a read just comes
// back short, which is the file's read error.
class FileBytes
{
public:
    int open(const QString &path, qsizetype prefix = -1)
    {
        if (path.isEmpty())
            return EngineErrorInvalidFileName;
        QFile file(path);
        const QFileInfo fi(path);
        if (!fi.exists())
            return EngineErrorFileNotFound;
        if (!fi.isFile())
            return EngineErrorFileOpen;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return EngineErrorFileOpen;
        qint64 size = file.size();
        if (size <= 0)
            return EngineErrorFileRead;
        if (prefix >= 0)
            size = std::min<qint64>(size, prefix);
        try {
            m_bytes.resize(qsizetype(size));
        } catch (const std::bad_alloc &) {
            return EngineErrorNoMemory;
        }
        qint64 done = 0;
        while (done < size) {
            const qint64 got = file.read(m_bytes.data() + done, size - done);
            if (got <= 0)
                break;
            done += got;
        }
        // Shorter than it was a moment ago: the file changed while it was read.
        if (done != size)
            return EngineErrorFileRead;
        m_span = {reinterpret_cast<const uchar *>(m_bytes.constData()), m_bytes.size()};
        return EngineSuccess;
    }
    Span span() const { return m_span; }

private:
    QByteArray m_bytes;
    Span m_span;
};

bool allowedFromOutside(int format)
{
    switch (format) {
    case FormatJpeg:
    case FormatPng:
    case FormatGif:
    case FormatBmp:
    case FormatOs2Bmp:
    case FormatTif:
        return true;
    default:
        return false;
    }
}

// A file the engine cannot identify but whose name says it is one of the formats nobody
// provides is reported as unsupported rather than unknown.
int unidentified(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("cmp") || e == QLatin1String("fxs") || e == QLatin1String("ica"))
        return EngineErrorNotSupported;
    return EngineErrorUnknownFormat;
}

int identify(Span in, const QString &extension, DataSource source, int *format)
{
    if (in.size <= 0)
        return EngineErrorFileRead;
    const int f = sniffFormat(in, extension);
    if (f == FormatUnknown)
        return unidentified(extension);
    if (source == DataSource::Outside && !allowedFromOutside(f))
        return EngineErrorNotSupported;
    *format = f;
    return EngineSuccess;
}

int infoSpan(Span in, const QString &extension, DataSource source, FileInfo *info)
{
    if (!info)
        return EngineErrorInvalidParameter;
    *info = FileInfo();
    int format = 0;
    if (const int rc = identify(in, extension, source, &format); rc != EngineSuccess)
        return rc;
    FileInfo out;
    out.format = format;
    int rc = EngineErrorUnknownFormat;
    switch (format) {
    case FormatJpeg:
        rc = jpegInfo(in, &out);
        break;
    case FormatPng:
        rc = pngInfo(in, &out);
        break;
    case FormatGif:
        rc = gifInfo(in, &out);
        break;
    case FormatBmp:
    case FormatOs2Bmp:
        rc = bmpInfo(in, &out);
        break;
    case FormatTif:
        rc = tiffInfo(in, &out);
        break;
    case FormatPsd:
        rc = psdInfo(in, &out);
        break;
    case FormatGemImg:
        rc = gemInfo(in, &out);
        break;
    case FormatMsp:
        rc = mspInfo(in, &out);
        break;
    case FormatRawG31D:
    case FormatRawG32D:
    case FormatRawG4:
        rc = rawFaxInfo(in, format, &out);
        break;
    case FormatEps:
        rc = epsInfo(in, &out);
        break;
    default:
        rc = magickReads(format) ? magickInfo(in, format, &out) : EngineErrorNotSupported;
        break;
    }
    if (rc != EngineSuccess)
        return rc;
    if (out.format == FormatUnknown)
        out.format = format;
    out.sizeOnDisk = in.size;
    *info = out;
    return EngineSuccess;
}

int loadSpan(Span in, const QString &extension, EngineBitmap *bitmap, const LoadOptions &options)
{
    if (!bitmap)
        return EngineErrorInvalidParameter;
    const int wanted = options.bitsPerPixel;
    if (wanted != 0 && wanted != 1 && wanted != 4 && wanted != 8 && wanted != 16 && wanted != 24 &&
        wanted != 32)
        return EngineErrorInvalidParameter;
    int format = 0;
    if (const int rc = identify(in, extension, options.source, &format); rc != EngineSuccess)
        return rc;
    EngineBitmap result;
    int rc = EngineErrorUnknownFormat;
    switch (format) {
    case FormatJpeg:
        rc = jpegLoad(in, &result, options);
        break;
    case FormatPng:
        rc = pngLoad(in, &result, options);
        break;
    case FormatGif:
        rc = gifLoad(in, &result);
        break;
    case FormatBmp:
    case FormatOs2Bmp:
        rc = bmpLoad(in, &result);
        break;
    case FormatTif:
        rc = tiffLoad(in, &result, options);
        break;
    case FormatPsd:
        rc = psdLoad(in, &result);
        break;
    case FormatGemImg:
        rc = gemLoad(in, &result);
        break;
    case FormatMsp:
        rc = mspLoad(in, &result);
        break;
    case FormatRawG31D:
    case FormatRawG32D:
    case FormatRawG4:
        rc = rawFaxLoad(in, format, &result);
        break;
    case FormatEps:
        rc = epsLoad(in, &result, options);
        break;
    default:
        rc = magickReads(format) ? magickLoad(in, format, &result, options)
                                 : EngineErrorNotSupported;
        break;
    }
    if (rc != EngineSuccess)
        return rc;
    if (wanted != 0 && wanted != result.bitsPerPixel()) {
        rc = engine::changeBitsPerPixel(&result, wanted, engine::Dither::None,
                                        engine::PaletteChoice::Optimized);
        if (rc != EngineSuccess)
            return rc;
    }
    *bitmap = std::move(result);
    return EngineSuccess;
}

QString extensionOf(const QString &path)
{
    return QFileInfo(path).suffix();
}

bool isJpegVariant(int format)
{
    return format == FormatJpeg || format == FormatJpeg422 || format == FormatJpeg420;
}

} // namespace

namespace engine {

int fileInfo(const QString &path, FileInfo *info, DataSource source)
{
    if (!info)
        return EngineErrorInvalidParameter;
    *info = FileInfo();
    // JPEG and PNG say everything file information needs before their image data, so a
    // photograph's first bytes are enough; whatever does not answer from them is read whole.
    constexpr qsizetype kHeaderBytes = 256 * 1024;
    const QString extension = extensionOf(path);
    const qint64 size = QFileInfo(path).size();
    if (size > kHeaderBytes) {
        FileBytes head;
        if (head.open(path, kHeaderBytes) == EngineSuccess) {
            const int format = sniffFormat(head.span(), extension);
            if ((format == FormatJpeg || format == FormatPng) &&
                infoSpan(head.span(), extension, source, info) == EngineSuccess) {
                info->sizeOnDisk = size;
                return EngineSuccess;
            }
        }
    }
    FileBytes bytes;
    if (const int rc = bytes.open(path); rc != EngineSuccess)
        return rc;
    return infoSpan(bytes.span(), extension, source, info);
}

int fileFormat(const QString &path)
{
    // Enough for every signature sniffFormat looks at (Photo CD's lies after 2 KB).
    constexpr qsizetype kSignatureBytes = 4096;
    FileBytes bytes;
    if (bytes.open(path, kSignatureBytes) != EngineSuccess)
        return FormatUnknown;
    return sniffFormat(bytes.span(), extensionOf(path));
}

int fileInfo(const QByteArray &data, FileInfo *info, DataSource source)
{
    const Span in{reinterpret_cast<const uchar *>(data.constData()), data.size()};
    return infoSpan(in, QString(), source, info);
}

int defaultPhotoCdResolution(const FileInfo &info)
{
    for (int r : {3, 2, 4, 1, 5}) {
        if (info.photoCdResolutions.contains(r))
            return r;
    }
    return info.photoCdResolutions.contains(0) ? 0 : 3;
}

int loadFile(const QString &path, EngineBitmap *bitmap, const LoadOptions &options)
{
    FileBytes bytes;
    if (const int rc = bytes.open(path); rc != EngineSuccess)
        return rc;
    return loadSpan(bytes.span(), extensionOf(path), bitmap, options);
}

int loadMemory(const QByteArray &data, EngineBitmap *bitmap, const LoadOptions &options)
{
    const Span in{reinterpret_cast<const uchar *>(data.constData()), data.size()};
    return loadSpan(in, QString(), bitmap, options);
}

int fileInfo(const QByteArray &data, const QString &extension, FileInfo *info, DataSource source)
{
    const Span in{reinterpret_cast<const uchar *>(data.constData()), data.size()};
    return infoSpan(in, extension, source, info);
}

int loadMemory(const QByteArray &data, const QString &extension, EngineBitmap *bitmap,
               const LoadOptions &options)
{
    const Span in{reinterpret_cast<const uchar *>(data.constData()), data.size()};
    return loadSpan(in, extension, bitmap, options);
}

int loadUntrustedMemory(const QByteArray &data, EngineBitmap *bitmap, const LoadOptions &options)
{
    LoadOptions o = options;
    o.source = DataSource::Outside;
    return loadMemory(data, bitmap, o);
}

int saveMemory(const EngineBitmap &bitmap, QByteArray *data, int format, int bitsPerPixel,
               int qualityFactor)
{
    if (!data)
        return EngineErrorInvalidParameter;
    if (!bitmap.isAllocated())
        return EngineErrorNoBitmap;
    if (qualityFactor != 0 && (qualityFactor < 2 || qualityFactor > 255))
        return EngineErrorBadOptions;
    // The plain and 4:2:2 JPEG variants are engine formats without a row of their own.
    const int row = (format == FormatJpeg || format == FormatJpeg422) ? FormatJpeg420 : format;
    const FormatRow *r = findFormat(row);
    if (!r)
        return EngineErrorUnknownFormat;
    if (!r->available || !engineWrites(format))
        return EngineErrorNotSupported;
    if (!r->canSave(bitsPerPixel))
        return EngineErrorBadOptions;

    QByteArray out;
    int rc = EngineErrorNotSupported;
    if (isJpegVariant(format)) {
        const int sub = format == FormatJpeg ? 444 : format == FormatJpeg422 ? 422 : 420;
        rc = jpegSave(bitmap, &out, bitsPerPixel == 8 ? 400 : sub,
                      jpegQualityForFactor(qualityFactor));
    } else if (format == FormatTifJpeg) {
        rc = tiffSave(bitmap, &out, bitsPerPixel == 8 ? -FormatTifJpeg : FormatTifJpeg,
                      jpegQualityForFactor(qualityFactor));
    } else {
        const EngineBitmap *source = &bitmap;
        EngineBitmap converted;
        if (bitmap.bitsPerPixel() != bitsPerPixel) {
            converted = bitmap;
            rc = changeBitsPerPixel(&converted, bitsPerPixel, Dither::None,
                                    PaletteChoice::Optimized);
            if (rc != EngineSuccess)
                return rc;
            source = &converted;
        }
        switch (format) {
        case FormatBmp:
            rc = bmpSave(*source, &out);
            break;
        case FormatOs2Bmp:
            rc = bmpSave(*source, &out, true);
            break;
        case FormatPng:
            rc = pngSave(*source, &out);
            break;
        case FormatGif:
            rc = gifSave(*source, &out);
            break;
        case FormatTif:
        case FormatTifLzw:
        case FormatCcittTif:
        case FormatCcittG31D:
        case FormatCcittG32D:
        case FormatCcittG4:
        case FormatMonochrome:
            rc = tiffSave(*source, &out, format, 0);
            break;
        case FormatRawG31D:
        case FormatRawG32D:
        case FormatRawG4:
            rc = rawFaxSave(*source, &out, format);
            break;
        case FormatPsd:
            rc = psdSave(*source, &out);
            break;
        case FormatGemImg:
            rc = gemSave(*source, &out);
            break;
        case FormatMsp:
            rc = mspSave(*source, &out);
            break;
        case FormatTga:
            rc = tgaSave(*source, &out);
            break;
        case FormatPcx:
            rc = pcxSave(*source, &out);
            break;
        default:
            rc = magickSave(*source, &out, format);
            break;
        }
    }
    if (rc != EngineSuccess)
        return rc;
    *data = std::move(out);
    return EngineSuccess;
}

int saveFile(const EngineBitmap &bitmap, const QString &path, int format, int bitsPerPixel,
             int qualityFactor)
{
    if (path.isEmpty())
        return EngineErrorInvalidFileName;
    QByteArray bytes;
    if (const int rc = saveMemory(bitmap, &bytes, format, bitsPerPixel, qualityFactor);
        rc != EngineSuccess)
        return rc;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QFileInfo(path).absoluteDir().exists() ? EngineErrorFileWrite
                                                      : EngineErrorInvalidFileName;
    if (file.write(bytes) != bytes.size() || !file.commit())
        return EngineErrorFileWrite;
    return EngineSuccess;
}

int jpegQualityForFactor(int qualityFactor)
{
    if (qualityFactor == 0)
        qualityFactor = 20;
    qualityFactor = std::clamp(qualityFactor, 2, 255);
    // 2 -> 100 down to 255 -> 1, linear and strictly falling in libjpeg's steps.
    return 100 - ((qualityFactor - 2) * 99 + 126) / 253;
}

} // namespace engine

} // namespace lumora
