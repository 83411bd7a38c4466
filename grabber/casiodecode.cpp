#include "grabber/casiodecode.h"

#include "imaging/engine.h"
#include "imaging/usermessage.h"

#include <QFile>
#include <QIODevice>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace lumora {

namespace {

DecodeErrorReporter &reporter()
{
    static DecodeErrorReporter r;
    return r;
}

void reportCantOpen(const QString &path)
{
    const QString text = QStringLiteral("Can't open %1\n").arg(path);
    if (reporter())
        reporter()(text, QStringLiteral("JPEGDecompress"));
    else
        UserMessage::post(text, Severity::Error);
}

void putU16(QByteArray &b, quint32 v)
{
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}

void putU32(QByteArray &b, quint32 v)
{
    putU16(b, v & 0xffff);
    putU16(b, v >> 16);
}

// The 54 bytes before the pixels of a 24-bit bottom-up bitmap.
QByteArray bitmapHeader(int width, int height, int rowBytes, int pixelsPerMetre)
{
    const quint32 imageSize = quint32(rowBytes) * quint32(height);
    QByteArray h;
    h += "BM";
    putU32(h, imageSize + 54);
    putU16(h, 0);
    putU16(h, 0);
    putU32(h, 54);
    putU32(h, 40);
    putU32(h, quint32(width));
    putU32(h, quint32(height));
    putU16(h, 1);
    putU16(h, 24);
    putU32(h, 0);
    putU32(h, imageSize);
    putU32(h, quint32(pixelsPerMetre));
    putU32(h, quint32(pixelsPerMetre));
    putU32(h, 0);
    putU32(h, 0);
    return h;
}

int clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int beWord(const QByteArray &b, int at)
{
    return (quint8(b[at]) << 8) | quint8(b[at + 1]);
}

// ITU-T T.81 Annex K.3: the typical Huffman tables.
constexpr std::array<quint8, 16> kLumDcBits = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<quint8, 16> kChromDcBits = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr std::array<quint8, 12> kDcValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<quint8, 16> kLumAcBits = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr std::array<quint8, 162> kLumAcValues = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr std::array<quint8, 16> kChromAcBits = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr std::array<quint8, 162> kChromAcValues = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

template <std::size_t N>
void appendDht(QByteArray &out, int classAndId, const std::array<quint8, 16> &bits,
               const std::array<quint8, N> &values)
{
    const int length = 2 + 1 + 16 + int(N);
    out += char(0xFF);
    out += char(0xC4);
    out += char(length >> 8);
    out += char(length & 0xff);
    out += char(classAndId);
    out.append(reinterpret_cast<const char *>(bits.data()), 16);
    out.append(reinterpret_cast<const char *>(values.data()), qsizetype(N));
}

bool writeInPieces(QIODevice *out, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += 512) {
        const qsizetype n = qMin<qsizetype>(512, bytes.size() - at);
        if (out->write(bytes.constData() + at, n) != n)
            return false;
    }
    return true;
}

struct JpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "grabber: JPEG: %s\n", text);
    std::longjmp(e->jump, 1);
}

} // namespace

void setDecodeErrorReporter(DecodeErrorReporter r)
{
    reporter() = std::move(r);
}

void casioYCbCrToRgb(int y, int cb, int cr, int *r, int *g, int *b)
{
    const qint64 m = 100000LL * y;
    *r = clamp255(int((m + 140200LL * cr) / 100000));
    *g = clamp255(int((m - 71414LL * cr - 34414LL * cb) / 100000));
    *b = clamp255(int((m + 177200LL * cb) / 100000));
}

bool writeYCbCrPixels(const QByteArray &data, QIODevice *out, int width, int height, int hStep,
                      int vStep, bool header, bool bitmapOrder)
{
    if (width <= 0 || height <= 0 || hStep <= 0 || vStep <= 0)
        return false;
    const int chromaWidth = (width + hStep - 1) / hStep;
    const int chromaHeight = (height + vStep - 1) / vStep;
    const qsizetype lumaSize = qsizetype(width) * height;
    const qsizetype chromaSize = qsizetype(chromaWidth) * chromaHeight;
    if (data.size() < lumaSize + 2 * chromaSize)
        return false;
    const auto *y = reinterpret_cast<const quint8 *>(data.constData());
    const auto *cb = reinterpret_cast<const qint8 *>(data.constData() + lumaSize);
    const auto *cr = reinterpret_cast<const qint8 *>(data.constData() + lumaSize + chromaSize);
    if (header &&
        out->write(QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1()) < 0)
        return false;
    QByteArray row(qsizetype(width) * 3, Qt::Uninitialized);
    for (int i = 0; i < height; ++i) {
        const int line = bitmapOrder ? height - 1 - i : i;
        for (int x = 0; x < width; ++x) {
            const int c = (line / vStep) * chromaWidth + x / hStep;
            int r = 0, g = 0, b = 0;
            casioYCbCrToRgb(y[qsizetype(line) * width + x], cb[c], cr[c], &r, &g, &b);
            char *p = row.data() + 3 * x;
            p[0] = char(bitmapOrder ? b : r);
            p[1] = char(g);
            p[2] = char(bitmapOrder ? r : b);
        }
        if (out->write(row) != row.size())
            return false;
    }
    return true;
}

bool writeCasioThumbnail(const QByteArray &stream, QIODevice *out)
{
    if (stream.size() < kCasioThumbStreamSize)
        return false;
    const QByteArray header =
        bitmapHeader(kCasioThumbWidth, kCasioThumbHeight, kCasioThumbWidth * 3, 2925);
    if (out->write(header) != header.size())
        return false;
    return writeYCbCrPixels(stream, out, kCasioThumbWidth, kCasioThumbHeight, 2, 2, false, true);
}

bool writeCasioThumbnailFile(const QByteArray &stream, const QString &path)
{
    if (stream.size() < kCasioThumbStreamSize)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = writeCasioThumbnail(stream, &f);
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

qint64 writeCasioJpeg(const QByteArray &stream, QIODevice *out)
{
    if (stream.size() < kCasioStreamHeader)
        return -1;
    const int ly = beWord(stream, 2);
    const int lb = beWord(stream, 4);
    const int lr = beWord(stream, 6);
    const qint64 used = qint64(kCasioStreamHeader) + ly + lb + lr;
    if (used > stream.size())
        return -1;

    QByteArray jpeg;
    jpeg.reserve(qsizetype(used) + 700);
    jpeg += QByteArray::fromHex("FFD8");
    jpeg += QByteArray::fromHex("FFE000104A46494600010101012C012C0000");
    jpeg += QByteArray::fromHex("FFDB004300");
    jpeg += stream.mid(8, 64);
    jpeg += QByteArray::fromHex("FFDB004301");
    jpeg += stream.mid(72, 64);
    jpeg += QByteArray::fromHex("FFC0001108"
                                "00F0"
                                "01E0"
                                "03"
                                "013200"
                                "021101"
                                "031101");
    appendDht(jpeg, 0x00, kLumDcBits, kDcValues);
    appendDht(jpeg, 0x10, kLumAcBits, kLumAcValues);
    appendDht(jpeg, 0x01, kChromDcBits, kDcValues);
    appendDht(jpeg, 0x11, kChromAcBits, kChromAcValues);
    int at = kCasioStreamHeader;
    jpeg += QByteArray::fromHex("FFDA0008010100003F00");
    jpeg += stream.mid(at, ly);
    at += ly;
    jpeg += QByteArray::fromHex("FFDA0008010211003F00");
    jpeg += stream.mid(at, lb);
    at += lb;
    jpeg += QByteArray::fromHex("FFDA0008010311003F00");
    jpeg += stream.mid(at, lr);
    jpeg += QByteArray::fromHex("FFD9");
    if (!writeInPieces(out, jpeg))
        return -1;
    return used;
}

CasioDecodeResult decodeJpegToBitmap(const QString &sourcePath, const QString &targetPath)
{
    CasioDecodeResult result;
    FILE *in = std::fopen(QFile::encodeName(sourcePath).constData(), "rb");
    if (!in) {
        reportCantOpen(sourcePath);
        return result;
    }
    FILE *out = std::fopen(QFile::encodeName(targetPath).constData(), "wb");
    if (!out) {
        std::fclose(in);
        reportCantOpen(targetPath);
        return result;
    }

    // Kept outside the jump's reach: nothing with a destructor lives between setjmp and longjmp.
    std::vector<unsigned char> pixels;
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    volatile bool decoded = false;
    volatile bool clean = false;
    if (setjmp(err.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, in);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        const JDIMENSION width = cinfo.output_width;
        const JDIMENSION height = cinfo.output_height;
        const std::size_t rowBytes = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
        if (cinfo.output_components == 3 && width > 0 && height > 0 &&
            std::size_t(width) * height <= std::size_t(EngineMaxPixels)) {
            pixels.assign(rowBytes * height, 0);
            while (cinfo.output_scanline < height) {
                // Bottom-up rows, as a bitmap keeps them.
                JSAMPROW row = pixels.data() + rowBytes * (height - 1 - cinfo.output_scanline);
                jpeg_read_scanlines(&cinfo, &row, 1);
                for (JDIMENSION x = 0; x < width; ++x)
                    std::swap(row[3 * x], row[3 * x + 2]);
            }
            jpeg_finish_decompress(&cinfo);
            const QByteArray header = bitmapHeader(int(width), int(height), int(rowBytes), 2835);
            decoded = std::fwrite(header.constData(), 1, std::size_t(header.size()), out) ==
                          std::size_t(header.size()) &&
                      std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
        }
        clean = decoded && err.pub.num_warnings == 0;
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(in);
    const bool closed = std::fclose(out) == 0;
    // The file exists whatever the decoder made of the stream; whether the picture in it is
    // whole is what `clean` says.
    result.fileCreated = closed;
    result.clean = clean && decoded && closed;
    return result;
}

CasioDecodeResult casioJpegToBitmap(const QString &sourcePath, const QString &targetPath)
{
    CasioDecodeResult result = decodeJpegToBitmap(sourcePath, targetPath);
    if (!result.fileCreated)
        return result;
    EngineBitmap bitmap;
    if (engine::loadFile(targetPath, &bitmap) == EngineSuccess &&
        engine::resize(&bitmap, 320, 240) == EngineSuccess)
        engine::saveFile(bitmap, targetPath, FormatBmp, bitmap.bitsPerPixel());
    return result;
}

} // namespace lumora
